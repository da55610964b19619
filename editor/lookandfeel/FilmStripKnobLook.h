#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A rotary knob drawn from a vertical film strip of 129 frames, the minimum at the top.
// The sweep lives wholly in the artwork: the slider's proportional position and angles are
// ignored, the frame comes from the slider's value and range.
class FilmStripKnobLook : public juce::LookAndFeel_V4
{
public:
    enum class Proportion
    {
        linear,
        // Bent so that twice the range's minimum lands at 0.2 of the strip (frequency knobs).
        skewed
    };

    static constexpr int numFrames = 129;

    FilmStripKnobLook (juce::Image filmStrip, int frameWidth, int frameHeight, Proportion);
    ~FilmStripKnobLook() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    // The frame that a value of the range minimum..maximum draws, 0 to 128.
    static int frameForValue (double value, double minimum, double maximum, Proportion);

protected:
    juce::Image knobImage;

private:
    const int stripFrameWidth;
    const int stripFrameHeight;
    const Proportion proportion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnobLook)
};
