#include "editor/lookandfeel/FilmStripKnobLook.h"

#include <cmath>

namespace
{
constexpr double logOfOneFifth = -1.6094379124341003; // ln 0.2

// p^e with e = ln 0.2 / ln r, r = minimum / (maximum - minimum): the value at twice the minimum
// lands at 0.2. Only ranges with 0 < r < 1 give a positive finite exponent; others stay linear.
double skew (double p, double minimum, double maximum)
{
    const auto r = minimum / (maximum - minimum);

    if (! (r > 0.0 && r < 1.0))
        return p;

    const auto exponent = (float) (logOfOneFifth / std::log (r));
    return std::pow (p, (double) exponent);
}
} // namespace

FilmStripKnobLook::FilmStripKnobLook (juce::Image filmStrip, int frameWidth, int frameHeight,
                                      Proportion proportionRule)
    : knobImage (std::move (filmStrip)),
      stripFrameWidth (frameWidth),
      stripFrameHeight (frameHeight),
      proportion (proportionRule)
{
}

FilmStripKnobLook::~FilmStripKnobLook() = default;

int FilmStripKnobLook::frameForValue (double value, double minimum, double maximum, Proportion rule)
{
    auto p = (value - minimum) / (maximum - minimum);

    if (rule == Proportion::skewed)
        p = skew (p, minimum, maximum);

    if (! std::isfinite (p))
        return 0;

    // A ceiling: frame 0 only at exactly the minimum, any value above it shows movement.
    const auto frame = std::ceil (p * (double) (numFrames - 1));
    return (int) juce::jlimit (0.0, (double) (numFrames - 1), frame);
}

void FilmStripKnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float, float, float, juce::Slider& slider)
{
    if (knobImage.isNull())
        return;

    const auto frame = frameForValue (slider.getValue(), slider.getMinimum(), slider.getMaximum(),
                                      proportion);

    g.drawImage (knobImage, x, y, width, height,
                 0, frame * stripFrameHeight, stripFrameWidth, stripFrameHeight, false);
}
