// Pictures of the whole window at three scales, in the default state and with every switch on
// and the LED lit, written as PNGs into the build tree for a person to look at.

#include "EditorTestFixture.h"

#ifndef VELTMOOR_EDITOR_PICTURES_DIR
 #error "VELTMOOR_EDITOR_PICTURES_DIR must name the folder for the pictures"
#endif

namespace
{
// Averages the absolute red, green and blue differences over every pixel of the area, dividing by
// three channels times the pixel count, so the result stays on the 0 to 255 scale of one channel
// and alpha is ignored. For example, a one-pixel area differing by 30 in red alone gives 10. The
// max with 1 makes an empty area return 0 instead of dividing by zero.
double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                   + std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * std::max (1, area.getWidth() * area.getHeight()));
}

// Samples every third pixel in both directions, a ninth of the image, and counts the different
// ARGB values. The test requires more than 200, which a blank or flat picture cannot reach.
int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

// Worked example: TypeA's design rectangle {404, 300, 60, 59} at scale 0.5 becomes {202, 150, 30,
// 29.5}. Reduced by 2 that is {204, 152, 26, 25.5}, and its integer container is {204, 152, 26,
// 26}.
juce::Rectangle<int> shown (juce::Rectangle<int> design, double scale)
{
    // The inner part only: edges are resampled differently at each scale.
    return (design.toDouble() * scale).reduced (2.0).getSmallestIntegerContainer();
}

void writePng (const juce::Image& image, const juce::File& file)
{
    // JUCE's FileOutputStream appends to an existing file, so without the delete a rerun would
    // write the new PNG after the old one's bytes. The ASSERTs below return from this helper only,
    // not from the test.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
} // namespace

class EditorPictureTest : public EditorTest
{
protected:
    // Each scale's plain picture must start from the defaults, but the previous iteration left
    // every switch on and the meter full.
    void resetParameters()
    {
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (p->getDefaultValue());
        processor.gainReductionMeter.store (0.0f);
    }

    void switchEverythingOn()
    {
        // The seven power switches go to their "on" value 1. setParameter converts each value into
        // the 0 to 1 range before notifying the host.
        for (const char* id : { ParameterIds::attackPower, ParameterIds::mainPower, ParameterIds::phasePower,
                                ParameterIds::typeAPower, ParameterIds::typeBPower, ParameterIds::typeCPower,
                                ParameterIds::typeDPower })
            setParameter (id, 1.0f);

        // The type switches are one radio group: opening the window leaves the last one on.
        setParameter (ParameterIds::oversampling, 3.0f);
        // A full reading, so that the LED area differs from the plain picture.
        processor.gainReductionMeter.store (1.0f);
    }

    juce::Image picture (double scale)
    {
        // The editor reads the stored ratio when it opens, so it must be written before
        // openEditor. The snapshot is taken at scale factor 1, so the image's pixels match the
        // editor's own size.
        storeSizeRatio (juce::String (scale));
        auto editor = openEditor();
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }
};

TEST_F (EditorPictureTest, WholeWindowAtThreeScales)
{
    const juce::File folder (VELTMOOR_EDITOR_PICTURES_DIR);
    ASSERT_TRUE (folder.createDirectory());

    for (const double scale : { 0.5, 0.75, 1.5 })
    {
        SCOPED_TRACE (scale);

        resetParameters();
        const auto plain = picture (scale);

        switchEverythingOn();
        const auto lit = picture (scale);

        writePng (plain, folder.getChildFile ("editor-default-" + juce::String (scale) + ".png"));
        writePng (lit, folder.getChildFile ("editor-all-on-" + juce::String (scale) + ".png"));

        // The design is 1100 x 444. At 0.75, for example, that gives 825 x 333.
        EXPECT_EQ (plain.getWidth(), juce::roundToInt (1100 * scale));
        EXPECT_EQ (plain.getHeight(), juce::roundToInt (444 * scale));
        EXPECT_GT (distinctColours (plain), 200);

        // What the switches and the LED change shows; the knobs, left alone, do not move.
        struct Area { const char* name; juce::Rectangle<int> design; bool changes; };

        // A changing area must differ by more than 4 on average. A knob, whose parameter is never
        // touched, must stay under 0.5. Both thresholds are compared only inside the reduced,
        // scaled rectangle that shown() returns.
        for (const auto& [name, design, changes] : { Area { "phasE", { 534, 243, 30, 19 }, true },
                                                     Area { "TypeA", { 404, 300, 60, 59 }, true },
                                                     Area { "TypeD", { 636, 298, 62, 62 }, true },
                                                     Area { "LED", { 521, 22, 56, 56 }, true },
                                                     Area { "Knob1", { 260, 97, 182, 175 }, false },
                                                     Area { "Knob7", { 463, 231, 54, 55 }, false } })
        {
            SCOPED_TRACE (name);
            const auto difference = meanDifference (plain, lit, shown (design, scale));
            if (changes)
                EXPECT_GT (difference, 4.0);
            else
                EXPECT_LT (difference, 0.5);
        }
    }
}
