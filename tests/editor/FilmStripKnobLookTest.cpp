/*
 * Checks which frame FilmStripKnobLook paints for a rotary slider. Each test paints into a tiny
 * image from a strip whose 129 frames each carry their own colour, then reads the frame index back
 * from pixels. drawnFrame builds a slider from a range and a value and passes misleading position
 * and angle arguments. It also requires the chosen frame to fill the destination from corner to
 * corner. The linear proportion is checked against the ceiling of position times 128. The skewed
 * proportion, and its fallback to linear, are checked against the same ceiling. Further tests
 * check that the frame is stretched over the destination only and that an empty image paints
 * nothing.
 */
#include "editor/lookandfeel/FilmStripKnobLook.h"
#include "PaintTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Proportion = FilmStripKnobLook::Proportion;

constexpr int frameW = 6;
constexpr int frameH = 4;

struct KnobCase
{
    // frame is the expected index, from 0 to 128.
    double minimum, maximum, interval, value;
    int frame;
};

// The frame that the look draws for a slider, read back from a frame-coded strip. The slider's
// proportional position and angles are passed wrong on purpose: the look must ignore them.
int drawnFrame (FilmStripKnobLook& look, double minimum, double maximum, double interval, double value)
{
    juce::Slider slider;
    slider.setRange (minimum, maximum, interval);
    slider.setValue (value, juce::dontSendNotification);

    const auto image = painttest::render (frameW, frameH, [&] (juce::Graphics& g) {
        // The real value reaches the look only through the slider. The 0.9 position and the 1 and
        // 5 radian angles are the wrong arguments that it must ignore.
        look.drawRotarySlider (g, 0, 0, frameW, frameH, 0.9f, 1.0f, 5.0f, slider);
    });

    // The centre decides the frame. The two opposite corners must show the same frame.
    const auto frame = painttest::frameAt (image, frameW / 2, frameH / 2);
    EXPECT_EQ (painttest::frameAt (image, 0, 0), frame) << "the frame must fill the destination";
    EXPECT_EQ (painttest::frameAt (image, frameW - 1, frameH - 1), frame);
    return frame;
}

FilmStripKnobLook makeLook (Proportion proportion)
{
    // 129 frames give indices 0 to 128, matching the tests' factor of 128.
    return FilmStripKnobLook (painttest::makeFrameCodedStrip (frameW, frameH, 129), frameW, frameH, proportion);
}
} // namespace

// Worked example: in the range 0 to 25, the value 0.0001 is at position 0.000004. Times 128 that
// is 0.000512, and the ceiling makes it 1, so only the exact minimum stays on frame 0.
TEST (FilmStripKnobLook, LinearLookShowsTheCeilingOfTheProportionTimes128)
{
    auto look = makeLook (Proportion::linear);

    const KnobCase cases[] = {
        { -24.0, 10.0, 0.0, 0.0, 91 },        // Crust default, 90.35 before the ceiling
        { -24.0, 10.0, 0.0, -24.0, 0 },
        { -24.0, 10.0, 0.0, 10.0, 128 },
        { 0.0, 25.0, 0.0001, 0.0, 0 },        // only the exact minimum shows frame 0
        { 0.0, 25.0, 0.0001, 0.0001, 1 },     // the smallest step above it already moves
        { 20.0, 200.0, 0.0, 20.0, 0 },
        { 10000.0, 20000.0, 0.0, 20000.0, 128 },
        { 0.0, 100.0, 0.0, 100.0, 128 },
        { 0.0, 100.0, 0.0, 50.0, 64 },
        { -81.0, 0.0, 0.0, -10.0, 113 },      // 112.2 before the ceiling
        { 0.0, 128.0, 0.0, 3.0, 3 },          // exactly on a frame: no step up
        { 0.0, 128.0, 0.0, 2.4, 3 },          // a rounding rule would give 2
    };

    for (const auto& c : cases)
        EXPECT_EQ (drawnFrame (look, c.minimum, c.maximum, c.interval, c.value), c.frame)
            << "range " << c.minimum << ".." << c.maximum << ", value " << c.value;
}

// For comparison, linear at 40 Hz is (40 − 20) / 19980 × 128 = 0.128, whose ceiling is 1. At 1000
// Hz it is 6.28, which becomes 7. The skewed look spreads the low frequencies much wider.
TEST (FilmStripKnobLook, SkewedLookPutsTwiceTheMinimumAtOneFifthOfTheStrip)
{
    auto skewed = makeLook (Proportion::skewed);
    auto linear = makeLook (Proportion::linear);

    struct Case { double value; int skewedFrame, linearFrame; };
    const Case cases[] = {
        { 20.0, 0, 0 },
        { 40.0, 26, 1 },     // proportion 0.2: 25.6 before the ceiling
        { 100.0, 36, 1 },
        { 1000.0, 64, 7 },
        { 10000.0, 109, 64 },
        { 20000.0, 128, 128 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (drawnFrame (skewed, 20.0, 20000.0, 0.0, c.value), c.skewedFrame) << c.value << " Hz";
        EXPECT_EQ (drawnFrame (linear, 20.0, 20000.0, 0.0, c.value), c.linearFrame) << c.value << " Hz";
    }
}

// Every case here matches plain linear mapping. For example, 17.5 in 15 to 20 is halfway, so 0.5 ×
// 128 = 64.
TEST (FilmStripKnobLook, SkewedLookFallsBackToLinearWhereTheSkewHasNoPositiveFiniteExponent)
{
    auto look = makeLook (Proportion::skewed);

    const KnobCase cases[] = {
        { 0.0, 100.0, 0.0, 0.0, 0 },         // minimum 0: the exponent would be 0
        { 0.0, 100.0, 0.0, 50.0, 64 },
        { 0.0, 100.0, 0.0, 100.0, 128 },
        { 10.0, 20.0, 0.0, 15.0, 64 },       // maximum twice the minimum: infinite exponent
        { 15.0, 20.0, 0.0, 15.0, 0 },        // maximum below twice the minimum: negative exponent
        { 15.0, 20.0, 0.0, 17.5, 64 },
        { 15.0, 20.0, 0.0, 20.0, 128 },
        { -10.0, 10.0, 0.0, 0.0, 64 },       // negative minimum
        { -10.0, 10.0, 0.0, 10.0, 128 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (drawnFrame (look, c.minimum, c.maximum, c.interval, c.value), c.frame)
            << "range " << c.minimum << ".." << c.maximum << ", value " << c.value;
}

TEST (FilmStripKnobLook, FrameIsStretchedOverTheGivenRectangleOnly)
{
    auto look = makeLook (Proportion::linear);

    juce::Slider slider;
    slider.setRange (0.0, 1.0, 0.0);
    slider.setValue (1.0, juce::dontSendNotification);

    // The 12 x 10 destination is placed inside a larger 20 x 16 image, so any paint outside it
    // would widen the visible bounds. The value is the maximum, so every inside pixel must show
    // frame 128.
    const juce::Rectangle<int> destination (3, 2, 12, 10);
    const auto image = painttest::render (20, 16, [&] (juce::Graphics& g) {
        look.drawRotarySlider (g, destination.getX(), destination.getY(), destination.getWidth(),
                               destination.getHeight(), 0.0f, 0.0f, 0.0f, slider);
    });

    EXPECT_EQ (painttest::boundsOf (image, painttest::isVisible), destination);

    for (int y = destination.getY(); y < destination.getBottom(); ++y)
        for (int x = destination.getX(); x < destination.getRight(); ++x)
            ASSERT_EQ (painttest::frameAt (image, x, y), 128) << x << ", " << y;
}

TEST (FilmStripKnobLook, LookWithoutImageDrawsNothing)
{
    // A null image with the skewed proportion and a mid-range value.
    FilmStripKnobLook look (juce::Image(), frameW, frameH, Proportion::skewed);

    juce::Slider slider;
    slider.setRange (20.0, 20000.0, 0.0);
    slider.setValue (1000.0, juce::dontSendNotification);

    const auto image = painttest::render (frameW, frameH, [&] (juce::Graphics& g) {
        look.drawRotarySlider (g, 0, 0, frameW, frameH, 0.5f, 0.0f, 0.0f, slider);
    });

    EXPECT_TRUE (painttest::boundsOf (image, painttest::isVisible).isEmpty());
}
