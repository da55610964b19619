#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A momentary push button drawn from a two-state image: rest picture above, pressed below.
// The picture fills only the upper half of the bounds; the lower half stays unpainted but
// still takes clicks.
class PlexadromeSimpleButton final : public juce::Button
{
public:
    explicit PlexadromeSimpleButton (const juce::String& buttonName);
    ~PlexadromeSimpleButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlexadromeSimpleButton)
};
