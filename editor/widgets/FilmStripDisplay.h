#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A film strip driven by a juce::Value through a range; it repaints whenever the value changes.
// An owner drives it by referring `value` to its own Value and setting `range`.
class FilmStripDisplay final : public juce::Component,
                               public juce::Value::Listener
{
public:
    FilmStripDisplay (juce::Image image, int numFrames);
    ~FilmStripDisplay() override;

    void paint (juce::Graphics&) override;
    void valueChanged (juce::Value&) override;

    juce::Value value;
    juce::NormalisableRange<float> range;

private:
    juce::Image filmStrip;
    int numFrames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripDisplay)
};
