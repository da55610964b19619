#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace processor_test;

namespace
{
using Oversampler = juce::dsp::Oversampling<float>;

std::unique_ptr<Oversampler> makeOversampler (int exponent, int numChannels, int block)
{
    auto oversampler = std::make_unique<Oversampler> ((size_t) numChannels, (size_t) exponent,
                                                      Oversampler::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing ((size_t) block << exponent);
    return oversampler;
}

int expectedLatency (int osIndex)
{
    return osIndex == 0 ? 0 : (int) makeOversampler (osIndex, 2, 512)->getLatencyInSamples();
}

float compressorRate (const OrvanelAudioProcessor& processor)
{
    return processor.getCompressor().getEngine().core.gainReductionBallistics.sampleRate;
}
} // namespace

TEST (Preparation, LatencyAndCompressorRateFollowTheOversamplingChoice)
{
    for (int os = 0; os < 4; ++os)
    {
        PreparedProcessor p (48000.0, 512, 2, os);
        const auto& proc = *p.processor;

        EXPECT_EQ (proc.getCurrentOversamplingIndex(), os);
        EXPECT_EQ (proc.getLatencySamples(), expectedLatency (os)) << os;
        EXPECT_FLOAT_EQ (compressorRate (proc), 48000.0f * (float) (1 << os)) << os;
        EXPECT_EQ (proc.getRmsWindows()[2].size(), 28u);
        EXPECT_TRUE (proc.isPrepared());
    }

    EXPECT_GT (expectedLatency (1), 0);
}

TEST (Preparation, RunTimeSwitchChangesLatencyAndRateAndClearsTheOversamplers)
{
    PreparedProcessor p (48000.0, 256);
    auto& proc = *p.processor;

    // Only the dry path reaches the output, so the output is the dry oversamplers' output.
    setParameter (proc, "knob7", 0.0f);
    p.settle();

    auto processBlockWith = [&] (int os, bool impulseAtEnd)
    {
        setParameter (proc, "os", (float) os);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();

        if (impulseAtEnd)
        {
            buffer.setSample (0, 255, 1.0f);
            buffer.setSample (1, 255, 1.0f);
        }

        p.process (buffer);
        return buffer.getMagnitude (0, 256);
    };

    // The audio thread switches at once; the host hears of the latency from the message thread.
    auto expectSwitchedTo = [&] (int os)
    {
        const auto before = proc.getLatencySamples();
        EXPECT_EQ (proc.getProcessingLatencySamples(), expectedLatency (os)) << os;
        EXPECT_FLOAT_EQ (compressorRate (proc), 48000.0f * (float) (1 << os)) << os;
        EXPECT_EQ (proc.getLatencySamples(), before) << "reported from the audio thread, os " << os;
        proc.reportPendingLatency();
        EXPECT_EQ (proc.getLatencySamples(), expectedLatency (os)) << os;
    };

    processBlockWith (1, true);
    expectSwitchedTo (1);

    // Off: the dry copy passes untouched, so silence in is silence out.
    EXPECT_EQ (processBlockWith (0, false), 0.0f);
    expectSwitchedTo (0);

    // Back to 2x: nothing is left of the impulse that entered the filters before the switch.
    EXPECT_EQ (processBlockWith (1, false), 0.0f);
    expectSwitchedTo (1);

    // Preparing again with the same choice keeps the compressor's rate.
    proc.prepareToPlay (48000.0, 256);
    EXPECT_FLOAT_EQ (compressorRate (proc), 96000.0f);
    EXPECT_EQ (proc.getCurrentOversamplingIndex(), 1);
}

TEST (Preparation, DryWetZeroGivesTheDryCopyThroughTheOversamplingFilters)
{
    constexpr int block = 480;

    for (int os = 0; os < 4; ++os)
    {
        PreparedProcessor p (48000.0, block, 2, os);
        setParameter (*p.processor, "knob7", 0.0f);
        p.settle(); // silence: the oversamplers' filters stay at rest

        const auto input = makeSignal (2, 4 * block, 48000.0);
        const auto output = p.run (input);

        auto expected = input;

        if (os > 0)
        {
            auto reference = makeOversampler (os, 2, block);
            juce::ScopedNoDenormals noDenormals; // as in processing

            for (int start = 0; start < expected.getNumSamples(); start += block)
            {
                juce::dsp::AudioBlock<float> slice (expected.getArrayOfWritePointers(), 2, (size_t) start, (size_t) block);
                reference->processSamplesUp (slice);
                reference->processSamplesDown (slice);
            }
        }

        // Dry gain 1 and the output gain's default of exactly 1: nothing else touches it.
        EXPECT_TRUE (bitExact (output, expected)) << os;
    }
}

// The chain up-samples each block a chunk at a time; the oversampler's states may be snapped to
// zero only after the block's last chunk, as JUCE snaps them after each whole block. Fades to
// nearly nothing and to silence take the states through the snap threshold inside blocks,
// where a snap after every chunk would show: the dry path must still be JUCE's, bit for bit.
TEST (Preparation, TheDryPathThroughFadesIsJucesWholeBlocks)
{
    constexpr int block = 480;
    constexpr int length = 8 * block;

    for (const auto numChannels : { 2, 1 })
    {
        for (int os = 1; os < 4; ++os)
        {
            SCOPED_TRACE ((numChannels == 2 ? "stereo, os " : "mono, os ") + std::to_string (os));
            PreparedProcessor p (48000.0, block, numChannels, os);
            setParameter (*p.processor, "knob7", 0.0f);
            p.settle();

            auto input = makeSignal (numChannels, length, 48000.0, 0.8f);
            const float levelOfSection[] = { 1.0f, 1.0e-6f, 1.0e-9f, 0.0f, 1.0f, 1.0e-9f };

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < length; ++i)
                    input.setSample (channel, i, input.getSample (channel, i) * levelOfSection[(i * 6) / length]);

            const auto output = p.run (input);
            auto expected = input;
            auto reference = makeOversampler (os, numChannels, block);
            juce::ScopedNoDenormals noDenormals;

            for (int start = 0; start < length; start += block)
            {
                juce::dsp::AudioBlock<float> slice (expected.getArrayOfWritePointers(), (size_t) numChannels,
                                                    (size_t) start, (size_t) block);
                reference->processSamplesUp (slice);
                reference->processSamplesDown (slice);
            }

            // Equal values: in silence the mix adds the dry copy's zero to one of either sign.
            for (int channel = 0; channel < numChannels; ++channel)
                EXPECT_EQ (maxAbsDifference (output, expected, channel), 0.0f) << "channel " << channel;
        }
    }
}

// 2x, 4x and back to 2x, with signal throughout: from the switch back on, the dry path is that
// of a 2x oversampler that starts from rest, bit for bit, with no tail of the first 2x stretch.
TEST (Preparation, ASwitchBackResumesTheFactorFromRest)
{
    constexpr int block = 256;

    for (const auto numChannels : { 2, 1 })
    {
        SCOPED_TRACE (numChannels == 2 ? "stereo" : "mono");
        PreparedProcessor p (48000.0, block, numChannels, 1);
        setParameter (*p.processor, "knob7", 0.0f);
        p.settle();

        const auto input = makeSignal (numChannels, 6 * block, 48000.0, 0.8f);
        juce::AudioBuffer<float> output (input);
        juce::AudioBuffer<float> expected (numChannels, 2 * block);
        expected.copyFrom (0, 0, input, 0, 4 * block, 2 * block);

        if (numChannels == 2)
            expected.copyFrom (1, 0, input, 1, 4 * block, 2 * block);

        const int factorOfBlock[] = { 1, 1, 2, 2, 1, 1 };

        for (int b = 0; b < 6; ++b)
        {
            setParameter (*p.processor, "os", (float) factorOfBlock[b]);
            juce::AudioBuffer<float> slice (output.getArrayOfWritePointers(), numChannels, b * block, block);
            p.process (slice);
        }

        auto reference = makeOversampler (1, numChannels, block);
        juce::ScopedNoDenormals noDenormals;

        for (int start = 0; start < 2 * block; start += block)
        {
            juce::dsp::AudioBlock<float> slice (expected.getArrayOfWritePointers(), (size_t) numChannels, (size_t) start,
                                                (size_t) block);
            reference->processSamplesUp (slice);
            reference->processSamplesDown (slice);
        }

        juce::AudioBuffer<float> lastStretch (output.getArrayOfWritePointers(), numChannels, 4 * block, 2 * block);
        EXPECT_TRUE (bitExact (lastStretch, expected));
    }
}

TEST (Preparation, ProcessingBeforePreparationPassesAudioThrough)
{
    ScopedTempHome home;
    OrvanelAudioProcessor processor;
    auto input = makeSignal (2, 256, 44100.0);
    auto buffer = input;
    juce::MidiBuffer midi;

    processor.processBlock (buffer, midi);
    processor.processBlockBypassed (buffer, midi);

    EXPECT_TRUE (bitExact (buffer, input));
    EXPECT_EQ (processor.gainReductionMeter.load(), 0.0f);
}

TEST (Preparation, ReleaseAndPrepareAgainStartsTheMetersAfresh)
{
    PreparedProcessor p (44100.0, 512);
    auto signal = makeSignal (2, 2048, 44100.0);
    p.run (signal);
    EXPECT_GT (p.processor->meterLevelsB[0].primaryLevel.load(), 0.0f);

    p.processor->releaseResources();
    p.processor->prepareToPlay (96000.0, 1024);

    juce::AudioBuffer<float> silence (2, 1);
    silence.clear();
    p.process (silence);

    // The followers restart from zero; one silent sample leaves them there.
    EXPECT_EQ (p.processor->meterLevelsB[0].primaryLevel.load(), 0.0f);
    EXPECT_EQ (p.processor->getRmsWindows()[2].size(), 28u); // 300 ms of 1024-sample blocks at 96 kHz
}
