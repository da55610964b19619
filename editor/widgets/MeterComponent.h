#pragma once

#include "editor/widgets/FilmStripComponent.h"
#include "processor/MeterLevelPair.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A two-channel meter: per channel a half-transparent strip for the secondary level, an opaque
// one for the primary level, and a clip indicator shown while either level is above 1.0.
// It assigns no artwork of its own, so on its own it draws nothing.
class MeterComponent final : public juce::Component,
                             public juce::Timer
{
public:
    // Both pairs must outlive the meter.
    MeterComponent (const MeterLevelPair* leftPair, const MeterLevelPair* rightPair);
    ~MeterComponent() override;

    void resized() override;
    void timerCallback() override;

    const juce::ImageComponent& getLeftClipIndicator() const noexcept { return leftClipIndicator; }
    const juce::ImageComponent& getRightClipIndicator() const noexcept { return rightClipIndicator; }

private:
    const MeterLevelPair* leftPair;
    const MeterLevelPair* rightPair;

    juce::ImageComponent leftClipIndicator;
    juce::ImageComponent rightClipIndicator;

    FilmStripComponent leftSecondaryStrip;
    FilmStripComponent rightSecondaryStrip;
    FilmStripComponent leftPrimaryStrip;
    FilmStripComponent rightPrimaryStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
