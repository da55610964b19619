/*
 * Runs a two-channel meter off shared MeterLevelPair atomics. The constructor wires each channel's
 * secondary and primary level to its own film-strip child. A 30 Hz timer then polls both pairs to
 * show or hide each channel's clip indicator, while the strips repaint on their own timers once
 * they are given artwork.
 */
#include "editor/widgets/MeterComponent.h"

namespace
{
// Strictly above full scale; a level that is not a number never counts as clipping.
bool isClipping (const MeterLevelPair& pair)
{
    // Either level counts: a secondary level of 1.02 with a primary level of 0.8 shows the
    // indicator.
    return pair.secondaryLevel.load (std::memory_order_relaxed) > 1.0f
           || pair.primaryLevel.load (std::memory_order_relaxed) > 1.0f;
}
} // namespace

// Both pairs are dereferenced while the strips are built, so neither pointer may be null.
MeterComponent::MeterComponent (const MeterLevelPair* left, const MeterLevelPair* right)
    : leftPair (left),
      rightPair (right),
      leftClipIndicator (juce::String()),
      rightClipIndicator (juce::String()),
      leftSecondaryStrip (&left->secondaryLevel, 0.5f),
      rightSecondaryStrip (&right->secondaryLevel, 0.5f),
      leftPrimaryStrip (&left->primaryLevel, 1.0f),
      rightPrimaryStrip (&right->primaryLevel, 1.0f)
{
    // Only the two primary strips are made children here.
    addAndMakeVisible (leftPrimaryStrip);
    addAndMakeVisible (rightPrimaryStrip);

    // The clip timer runs from construction onwards, independent of the meter's size or
    // visibility.
    startTimerHz (30);
}

MeterComponent::~MeterComponent() = default;

void MeterComponent::resized()
{
    // Fixed, whatever the meter's own size.
    leftClipIndicator.setBounds (0, 0, 4, 2);
    rightClipIndicator.setBounds (8, 0, 4, 2);
    leftSecondaryStrip.setBounds (0, 0, 296, 50);
    rightSecondaryStrip.setBounds (8, 7, 4, 140);
    leftPrimaryStrip.setBounds (0, 0, 296, 50);
    rightPrimaryStrip.setBounds (643, 0, 296, 50);
}

void MeterComponent::timerCallback()
{
    // The visibility is set on every tick, so an indicator hides on the next poll once both levels
    // are 1.0 or below.
    leftClipIndicator.setVisible (isClipping (*leftPair));
    rightClipIndicator.setVisible (isClipping (*rightPair));
}
