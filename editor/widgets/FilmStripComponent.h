#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// Shows one frame of a film strip, chosen by a value that another thread keeps up to date.
// Once it has a strip, a 30 Hz timer repaints it and every paint reads the value afresh.
class FilmStripComponent final : public juce::Component,
                                 public juce::Timer
{
public:
    // The value must outlive the component.
    FilmStripComponent (const std::atomic<float>* source, float opacity);
    ~FilmStripComponent() override;

    void setFilmStrip (juce::Image image, int numFrames);

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    const std::atomic<float>* source;
    juce::Image filmStrip;
    int numFrames = 0;
    float opacity;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};
