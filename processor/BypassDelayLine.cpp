#include "processor/BypassDelayLine.h"

void BypassDelayLine::prepare (int numChannels, int maximumDelaySamples)
{
    // Twice the delay: a step of up to the delay is written before it is read back, and the
    // write must not reach the samples that step still has to read.
    history.setSize (juce::jmax (0, numChannels), 2 * juce::jmax (0, maximumDelaySamples) + 1);
    history.clear();
    writePosition = 0;
}

void BypassDelayLine::write (const float* source, int channel, int numSamples) noexcept
{
    const auto length = history.getNumSamples();
    auto* line = history.getWritePointer (channel);

    // Only the newest `length` samples can ever be read back.
    const auto skipped = juce::jmax (0, numSamples - length);
    source += skipped;
    numSamples -= skipped;
    auto position = (writePosition + skipped) % length;

    const auto first = juce::jmin (numSamples, length - position);
    juce::FloatVectorOperations::copy (line + position, source, first);
    juce::FloatVectorOperations::copy (line, source + first, numSamples - first);
}

void BypassDelayLine::read (float* destination, int channel, int numSamples, int delaySamples) const noexcept
{
    const auto length = history.getNumSamples();
    const auto* line = history.getReadPointer (channel);
    auto position = ((writePosition - delaySamples) % length + length) % length;

    for (int i = 0; i < numSamples; ++i)
    {
        destination[i] = line[position];

        if (++position == length)
            position = 0;
    }
}

void BypassDelayLine::push (const juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), history.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    if (history.getNumSamples() == 0 || numSamples == 0)
        return;

    for (int channel = 0; channel < numChannels; ++channel)
        write (buffer.getReadPointer (channel), channel, numSamples);

    writePosition = (writePosition + numSamples) % history.getNumSamples();
}

void BypassDelayLine::process (juce::AudioBuffer<float>& buffer, int delaySamples)
{
    const auto length = history.getNumSamples();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), history.getNumChannels());
    delaySamples = juce::jlimit (0, (length - 1) / 2, delaySamples);

    if (delaySamples == 0 || numChannels == 0)
    {
        push (buffer);
        return;
    }

    // In steps no longer than the delay, so each step reads only what earlier steps wrote.
    for (int start = 0; start < buffer.getNumSamples();)
    {
        const auto step = juce::jmin (delaySamples, buffer.getNumSamples() - start);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel, start);
            write (samples, channel, step);
            read (samples, channel, step, delaySamples);
        }

        writePosition = (writePosition + step) % length;
        start += step;
    }
}
