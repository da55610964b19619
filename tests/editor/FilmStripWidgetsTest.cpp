/*
 * Tests the three film-strip drawing classes by painting frame-coded strips and reading the frame
 * index back from pixels. In these tests, frameAt's −1 marks a pixel that no frame coloured.
 * FilmStripComponent holds a pointer to an atomic float and reads it again at each paint. It maps
 * 0 to 1 onto the nearest frame, draws at its own opacity and starts a 33 ms timer once it has a
 * strip. FilmStripDisplay maps its Value through its NormalisableRange. FilmStrip draws either by
 * value, with the same rule, or by frame index, and draws nothing for an index outside the strip.
 */
#include "editor/widgets/FilmStrip.h"
#include "editor/widgets/FilmStripComponent.h"
#include "editor/widgets/FilmStripDisplay.h"
#include "PaintTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr int frameW = 4;
constexpr int frameH = 3;

int shownFrame (FilmStripComponent& component)
{
    // The frame is read at the centre, then checked at two opposite corners to prove it covers the
    // component.
    const auto image = painttest::snapshot (component);
    const auto frame = painttest::frameAt (image, component.getWidth() / 2, component.getHeight() / 2);
    EXPECT_EQ (painttest::frameAt (image, 0, 0), frame) << "the frame must fill the component";
    EXPECT_EQ (painttest::frameAt (image, component.getWidth() - 1, component.getHeight() - 1), frame);
    return frame;
}
} // namespace

TEST (FilmStripComponent, RoundsTheValueToTheNearestFrameHalvesToEven)
{
    std::atomic<float> value { 0.0f };
    FilmStripComponent component (&value, 1.0f);
    component.setFilmStrip (painttest::makeFrameCodedStrip (frameW, frameH, 129), 129);
    component.setSize (frameW, frameH);

    constexpr auto inf = std::numeric_limits<float>::infinity();
    // The value times 128, rounded half to even and clamped to 0 to 128. For example, 3/256 × 128
    // = 1.5 becomes 2, but 129/256 × 128 = 64.5 becomes 64. NaN shows frame 0, and the infinities
    // clamp to the ends.
    const std::pair<float, int> cases[] = {
        { 0.0f, 0 }, { 0.25f, 32 }, { 0.5f, 64 }, { 1.0f, 128 },
        { 3.0f / 256.0f, 2 },   // 1.5 goes to 2
        { 1.0f / 256.0f, 0 },   // 0.5 goes to 0
        { 129.0f / 256.0f, 64 }, // 64.5 goes to 64
        { 1.2f, 128 }, { -0.1f, 0 },
        { 1.0e12f, 128 }, { inf, 128 }, { -inf, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0 },
    };

    // One component throughout: every paint reads the value afresh.
    for (const auto& [v, frame] : cases)
    {
        value.store (v);
        EXPECT_EQ (shownFrame (component), frame) << "value " << v;
    }
}

TEST (FilmStripComponent, FrameHeightDropsTheRemainderRows)
{
    // 56 x 7230 in 129 frames: frames of 56 rows, the six rows below frame 128 never shown.
    std::atomic<float> value { 1.0f };
    FilmStripComponent component (&value, 1.0f);
    // 7230 rows divided by 129 frames is 56.04, so frames are 56 rows tall. 129 × 56 = 7224 leaves
    // 6 rows at the bottom that no frame reaches.
    component.setFilmStrip (painttest::makeFrameCodedStrip (56, 56, 129, 6), 129);
    component.setSize (56, 56);

    const auto image = painttest::snapshot (component);
    // Frame 128's colour must cover the component exactly, with none of the 6 leftover rows
    // stretched into view.
    EXPECT_EQ (painttest::boundsOf (image, [] (juce::Colour c) { return c == painttest::frameColour (128); }),
               component.getLocalBounds());

    // 0.5 × 128 = 64, and 64 × 56 rows = 3584.
    value.store (0.5f); // source rectangle (0, 3584, 56, 56)
    EXPECT_EQ (shownFrame (component), 64);
}

TEST (FilmStripComponent, SingleFrameStripShowsTheWholeImageStretched)
{
    std::atomic<float> value { 0.7f };
    FilmStripComponent component (&value, 1.0f);
    // With one frame, the whole image, both coloured bands, is the frame. Stretched to 20 x 30,
    // its top shows colour 0 and its bottom colour 1 whatever the value.
    component.setFilmStrip (painttest::makeFrameCodedStrip (frameW, frameH, 2), 1); // two colours, one frame
    component.setSize (20, 30);

    const auto image = painttest::snapshot (component);
    EXPECT_EQ (painttest::frameAt (image, 10, 2), 0);
    EXPECT_EQ (painttest::frameAt (image, 10, 27), 1);
}

TEST (FilmStripComponent, DrawsAtItsOpacity)
{
    struct Case { float opacity; juce::uint8 stripAlpha; int expectedAlpha; };
    // The component's opacity multiplies the strip's own alpha. For example, 0.5 × 255 = 127.5,
    // accepted as 128 within a tolerance of 1.
    const Case cases[] = { { 0.5f, 255, 128 }, { 1.0f, 255, 255 }, { 1.0f, 0x80, 0x80 } };

    for (const auto& c : cases)
    {
        auto strip = painttest::render (2, 2, [&] (juce::Graphics& g) { g.fillAll (juce::Colours::white.withAlpha (c.stripAlpha)); });

        std::atomic<float> value { 0.0f };
        FilmStripComponent component (&value, c.opacity);
        component.setFilmStrip (strip, 1);
        component.setSize (2, 2);

        EXPECT_NEAR (painttest::snapshot (component).getPixelAt (1, 1).getAlpha(), c.expectedAlpha, 1)
            << "opacity " << c.opacity << ", strip alpha " << (int) c.stripAlpha;
    }
}

TEST (FilmStripComponent, TimerRunsOnlyOnceItHasAStripAndTheLastStripWins)
{
    std::atomic<float> value { 1.0f };
    FilmStripComponent component (&value, 1.0f);
    component.setSize (frameW, frameH);

    EXPECT_FALSE (component.isTimerRunning());
    // With no strip, the component neither ticks nor paints.
    EXPECT_TRUE (painttest::boundsOf (painttest::snapshot (component), painttest::isVisible).isEmpty());

    component.setFilmStrip (painttest::makeFrameCodedStrip (frameW, frameH, 129), 129);
    component.setFilmStrip (painttest::makeFrameCodedStrip (frameW, frameH, 5), 5);

    EXPECT_TRUE (component.isTimerRunning());
    EXPECT_EQ (component.getTimerInterval(), 33);
    // Only the 5-frame strip counts. A value of 1 maps to its last frame, 4.
    EXPECT_EQ (shownFrame (component), 4);
}

TEST (FilmStripComponent, NullStripOrNoFramesDrawNothing)
{
    std::atomic<float> value { 0.5f };

    const std::pair<juce::Image, int> cases[] = {
        { juce::Image(), 129 },
        { painttest::makeFrameCodedStrip (frameW, frameH, 129), 0 },
        { painttest::makeFrameCodedStrip (frameW, frameH, 129), -3 },
        { painttest::makeFrameCodedStrip (frameW, 1, 4), 5 }, // fewer rows than frames
    };

    for (const auto& [strip, frames] : cases)
    {
        FilmStripComponent component (&value, 1.0f);
        component.setFilmStrip (strip, frames);
        component.setSize (frameW, frameH);
        EXPECT_TRUE (painttest::boundsOf (painttest::snapshot (component), painttest::isVisible).isEmpty())
            << frames << " frames";
    }
}

TEST (FilmStripDisplay, MapsItsValueThroughItsRange)
{
    FilmStripDisplay display (painttest::makeFrameCodedStrip (frameW, frameH, 5), 5);
    display.setSize (frameW, frameH);

    const auto frame = [&] { return painttest::frameAt (painttest::snapshot (display), 1, 1); };

    // The first frame is 0 before anything is assigned.
    EXPECT_EQ (frame(), 0); // a Value that holds nothing reads as 0

    // With the default range, 0.75 × 4 = 3. Values outside the range clamp to the end frames.
    const std::pair<float, int> cases[] = { { 0.75f, 3 }, { 1.0f, 4 }, { 7.0f, 4 }, { -2.0f, 0 } };

    for (const auto& [v, expected] : cases)
    {
        display.value = v;
        EXPECT_EQ (frame(), expected) << "value " << v;
    }

    display.range = juce::NormalisableRange<float> (0.0f, 100.0f);
    display.value = 50.0f;
    // The new 0 to 100 range puts 50 at 0.5, and 0.5 × 4 = 2.
    EXPECT_EQ (frame(), 2);
}

TEST (FilmStrip, DrawsValuesByTheSharedRuleAndFramesUnclamped)
{
    FilmStrip strip;
    const juce::Rectangle<int> area (0, 0, frameW, frameH);

    const auto drawn = [&] (const std::function<void (juce::Graphics&)>& paint) {
        const auto image = painttest::render (frameW, frameH, paint);
        return painttest::frameAt (image, 1, 1);
    };

    EXPECT_EQ (strip.getNumFrames(), 0);
    // A strip with no frames leaves the pixel unpainted, hence −1.
    EXPECT_EQ (drawn ([&] (juce::Graphics& g) { strip.drawValue (0.5f, g, area); }), -1);

    strip.setFilmStrip (painttest::makeFrameCodedStrip (frameW, frameH, 129), 129);
    EXPECT_EQ (strip.getNumFrames(), 129);

    EXPECT_EQ (drawn ([&] (juce::Graphics& g) { strip.drawValue (0.5f, g, area); }), 64);
    // Values clamp like the component's: 2.0 shows the last frame, 128.
    EXPECT_EQ (drawn ([&] (juce::Graphics& g) { strip.drawValue (2.0f, g, area); }), 128);
    EXPECT_EQ (drawn ([&] (juce::Graphics& g) { strip.drawFrame (7, g, area); }), 7);
    // Frame indices are not clamped: 129 and −1 paint nothing instead of an end frame.
    EXPECT_EQ (drawn ([&] (juce::Graphics& g) { strip.drawFrame (129, g, area); }), -1);
    EXPECT_EQ (drawn ([&] (juce::Graphics& g) { strip.drawFrame (-1, g, area); }), -1);
}
