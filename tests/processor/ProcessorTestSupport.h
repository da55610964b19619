/*
 * Shared helpers for the processor tests: parameter access in each parameter's own units, a
 * PreparedProcessor that builds, lays out and prepares a processor and then drives blocks through
 * it, a seeded test signal, and buffer comparisons. A typical test constructs PreparedProcessor,
 * sets parameters, calls settle() on silence, then feeds audio through run() or process(). The
 * constructor sets the layout and the oversampling choice before prepareToPlay, so preparation
 * sees both.
 */
#pragma once

#include "processor/OrvanelAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "support/ScopedTempHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace processor_test
{
// Sets a parameter in its own units, as a host or the editor would.
inline void setParameter (OrvanelAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    jassert (parameter != nullptr);
    // convertTo0to1 maps dB, Hz or a choice index to the normalised value, and
    // setValueNotifyingHost then takes the same path as a host change.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float rawValue (OrvanelAudioProcessor& processor, const char* id)
{
    // Reads the atomic raw value in the parameter's own units.
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

// Input and output get the same set, the only kind of layout the shell accepts.
inline void setLayout (OrvanelAudioProcessor& processor, const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
}

// A processor in a fresh HOME, optionally mono, prepared for a rate and block size.
struct PreparedProcessor
{
    // Any numChannels other than 1 leaves the default layout unchanged.
    explicit PreparedProcessor (double rate = 48000.0, int block = 512, int numChannels = 2, int os = 0)
        : sampleRate (rate), blockSize (block)
    {
        processor = std::make_unique<OrvanelAudioProcessor>();

        if (numChannels == 1)
            setLayout (*processor, juce::AudioChannelSet::mono());

        // Set before preparation, so prepareToPlay builds the chosen oversampling factor.
        setParameter (*processor, ParameterIds::oversampling, (float) os);
        // Records the rate and block size on the processor before prepareToPlay, as a host would.
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
    }

    int numChannels() const { return processor->getTotalNumOutputChannels(); }

    void process (juce::AudioBuffer<float>& buffer)
    {
        // An empty MIDI buffer; the processor neither takes nor makes MIDI.
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    // Runs a whole signal through in blocks of the prepared size; returns the output.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int block = 0)
    {
        // A block of 0 or less means the prepared size.
        block = block > 0 ? block : blockSize;
        juce::AudioBuffer<float> output (input);

        // Each slice is a view into output's channel pointers, so in-place processing writes the
        // result into output; the last slice is shorter, e.g. 1000 samples in 512-sample blocks
        // give 512 then 488.
        for (int start = 0; start < output.getNumSamples(); start += block)
        {
            const auto length = juce::jmin (block, output.getNumSamples() - start);
            juce::AudioBuffer<float> slice (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
            process (slice);
        }

        return output;
    }

    // Lets the 20 ms gain ramps after preparation finish, on silence.
    void settle (double seconds = 0.05)
    {
        juce::AudioBuffer<float> silence (numChannels(), blockSize);

        // The block count is rounded up: 0.05 s × 48000 / 512 ≈ 4.69 gives 5 blocks.
        for (int i = 0; i < (int) std::ceil (seconds * sampleRate / blockSize); ++i)
        {
            // Cleared every time, because processing writes its output into the buffer.
            silence.clear();
            process (silence);
        }
    }

    // Declared before processor, so the home exists before the processor is built and is destroyed
    // after it.
    ScopedTempHome home;
    double sampleRate;
    int blockSize;
    std::unique_ptr<OrvanelAudioProcessor> processor;
};

// A deterministic test signal: two sines plus a little noise, peak about amplitude.
inline juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples, double rate,
                                            float amplitude = 0.5f, int seed = 1)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // The fixed seed makes the noise repeat from run to run.
    juce::Random random (seed);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (double) i / rate;
            // Channel 0 gets 220 Hz and channel 1 gets 330 Hz, both with 3100 Hz and noise in [-1,
            // 1); the weights 0.6, 0.3 and 0.1 sum to 1, so |sample| ≤ amplitude.
            samples[i] = amplitude * (0.6f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * channel) * t)
                                      + 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 3100.0 * t)
                                      + 0.1f * (random.nextFloat() * 2.0f - 1.0f));
        }
    }

    return buffer;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;

    return true;
}

inline float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    float difference = 0.0f;

    // Only the shorter length is compared; the channel must exist in both buffers.
    for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
        difference = juce::jmax (difference, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return difference;
}

inline bool bitExact (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Buffers of different shapes are never bit exact.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace processor_test
