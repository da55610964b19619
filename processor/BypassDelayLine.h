#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Delays the dry signal by the reported latency while the host bypasses the plug-in, so the
// bypassed signal stays time-aligned with the processed one. It is fed on every block, processed
// or bypassed, so engaging the bypass continues the signal without a gap.
class BypassDelayLine
{
public:
    // Allocates; call from preparation only.
    void prepare (int numChannels, int maximumDelaySamples);

    // Remembers the block without changing it.
    void push (const juce::AudioBuffer<float>& buffer);

    // Remembers the block and replaces it with the signal from delaySamples ago.
    void process (juce::AudioBuffer<float>& buffer, int delaySamples);

private:
    void write (const float* source, int channel, int numSamples) noexcept;
    void read (float* destination, int channel, int numSamples, int delaySamples) const noexcept;

    juce::AudioBuffer<float> history;
    int writePosition = 0;
};
