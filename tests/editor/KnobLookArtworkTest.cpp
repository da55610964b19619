/*
 * Checks that each knob look-and-feel draws frames cut from its own embedded film strip. A case
 * table pairs each look type with its artwork bytes, its frame size and whether its value mapping
 * is skewed. For each case the strip is decoded and its size checked against the look's frame
 * constants. A slider is then set to the minimum, a value just above it and the maximum, and each
 * render must match the expected strip frame pixel for pixel.
 */
#include "editor/lookandfeel/KnobLookAndFeels.h"
#include "PaintTestSupport.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// One row per look: a factory for the look, the embedded strip bytes, the frame size taken from
// the look's static constants, and whether the look uses the skewed mapping that sends 40 to frame
// 26 instead of frame 1.
struct ArtworkCase
{
    const char* name;
    std::function<std::unique_ptr<FilmStripKnobLook>()> make;
    const char* data;
    int size;
    int frameWidth, frameHeight;
    bool skewed;
};

template <typename Look>
ArtworkCase makeCase (const char* name, const char* data, int size, bool skewed)
{
    // The lambda captures nothing and only names Look, so looks of different types can all sit in
    // one ArtworkCase array behind the FilmStripKnobLook pointer.
    return { name, [] { return std::make_unique<Look>(); }, data, size, Look::frameWidth, Look::frameHeight, skewed };
}
} // namespace

// Each look draws its own strip with its own frame size and proportion rule: what it draws at
// 40 on 20..20000 is exactly one frame of the embedded artwork (26 when skewed, 1 when linear).
TEST (KnobLookAndFeels, EachLookDrawsFramesOfItsOwnStrip)
{
    const ArtworkCase cases[] = {
        makeCase<CustomLookAndFeel> ("CustomLookAndFeel", BinaryData::KnobL1_png, BinaryData::KnobL1_pngSize, false),
        makeCase<CustomLookAndFeelb> ("CustomLookAndFeelb", BinaryData::KnobL2_png, BinaryData::KnobL2_pngSize, false),
        makeCase<CustomLookAndFeel2> ("CustomLookAndFeel2", BinaryData::KnobM1_png, BinaryData::KnobM1_pngSize, false),
        makeCase<CustomLookAndFeel2b> ("CustomLookAndFeel2b", BinaryData::KnobM2_png, BinaryData::KnobM2_pngSize, false),
        makeCase<CustomLookAndFeel2c> ("CustomLookAndFeel2c", BinaryData::KnobM3_png, BinaryData::KnobM3_pngSize, true),
        makeCase<CustomLookAndFeel2d> ("CustomLookAndFeel2d", BinaryData::KnobM4_png, BinaryData::KnobM4_pngSize, true),
        makeCase<CustomLookAndFeel3> ("CustomLookAndFeel3", BinaryData::KnobS1_png, BinaryData::KnobS1_pngSize, false),
    };

    for (const auto& c : cases)
    {
        // Tags every failure inside this iteration with the look's name, because all seven looks
        // run through the same assertions.
        SCOPED_TRACE (c.name);

        const auto strip = juce::ImageCache::getFromMemory (c.data, c.size);
        ASSERT_EQ (strip.getWidth(), c.frameWidth);
        // The strip must be exactly numFrames frames stacked vertically with no leftover rows, or
        // frameOfStrip would cut frames at the wrong offsets.
        ASSERT_EQ (strip.getHeight(), FilmStripKnobLook::numFrames * c.frameHeight);

        auto look = c.make();
        juce::Slider slider;
        // An interval of 0 leaves setValue unsnapped, so 40 stays exactly 40.
        slider.setRange (20.0, 20000.0, 0.0);

        // Frame k is the band of rows starting at k * frameHeight; with frameHeight 175, frame 26
        // starts at row 4550.
        const auto frameOfStrip = [&] (int k) {
            return strip.getClippedImage ({ 0, k * c.frameHeight, c.frameWidth, c.frameHeight });
        };

        // 40 sits just above the minimum of 20, so a linear and a skewed mapping land on clearly
        // different frames; 128 is the last frame index checked.
        const std::pair<double, int> values[] = { { 20.0, 0 }, { 40.0, c.skewed ? 26 : 1 }, { 20000.0, 128 } };

        for (const auto& [value, frame] : values)
        {
            slider.setValue (value, juce::dontSendNotification);
            const auto drawn = painttest::render (c.frameWidth, c.frameHeight, [&] (juce::Graphics& g) {
                // All three float arguments are passed as zero, so the test expects the drawn
                // frame to follow the slider's value alone.
                look->drawRotarySlider (g, 0, 0, c.frameWidth, c.frameHeight, 0.0f, 0.0f, 0.0f, slider);
            });

            EXPECT_TRUE (painttest::samePixels (drawn, frameOfStrip (frame))) << "value " << value << ", frame " << frame;
        }

        // Without this check, a strip whose frames were all identical would pass every comparison
        // above.
        EXPECT_FALSE (painttest::samePixels (frameOfStrip (0), frameOfStrip (128))) << "a strip that does not move";
    }
}
