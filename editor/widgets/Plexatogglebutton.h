#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An on/off switch drawn from a two-state image: off above, on below, stretched over the
// whole bounds. Only the toggle state picks the picture; hovering and pressing change nothing.
class Plexatogglebutton final : public juce::ToggleButton
{
public:
    explicit Plexatogglebutton (const juce::String& buttonName);
    ~Plexatogglebutton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plexatogglebutton)
};
