/*
 * Exercises the processor's signal chain end to end through the shared test helpers: each test
 * builds fresh prepared processors at a chosen rate, block size, channel count and oversampling
 * index, sets parameters by id, feeds generated signals and checks the output or the meter
 * atomics. Most checks compare two processors fed the same audio, either bit for bit or within a
 * small tolerance, so that a difference can only come from the setting, slicing or channel layout
 * under test. No state is shared between tests; meters are read only after processing returns.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace processor_test;

namespace
{
// Snapshots the nine meter atomics in a fixed order (gain reduction, then secondary and primary
// level for A left, A right, B left, B right), so index 6 is meterLevelsB[0].primaryLevel;
// returning std::array lets EXPECT_EQ compare two snapshots element by element.
std::array<float, 9> meterRecord (const OrvanelAudioProcessor& processor)
{
    return { processor.gainReductionMeter.load(),
             processor.meterLevelsA[0].secondaryLevel.load(), processor.meterLevelsA[0].primaryLevel.load(),
             processor.meterLevelsA[1].secondaryLevel.load(), processor.meterLevelsA[1].primaryLevel.load(),
             processor.meterLevelsB[0].secondaryLevel.load(), processor.meterLevelsB[0].primaryLevel.load(),
             processor.meterLevelsB[1].secondaryLevel.load(), processor.meterLevelsB[1].primaryLevel.load() };
}

// Builds a new processor for every call, so outputs from different switch sets start from
// identical state and can be compared bit for bit; 2048 stereo samples at amplitude 0.8 are run at
// 44.1 kHz with 256-sample preparation.
juce::AudioBuffer<float> runWithSwitches (std::initializer_list<const char*> switchesOn)
{
    PreparedProcessor p (44100.0, 256);

    // All four type switches are cleared first, so only the listed switches are on whatever their
    // defaults are.
    for (auto* id : { "TypeA power", "TypeB power", "TypeC power", "TypeD power" })
        setParameter (*p.processor, id, 0.0f);

    for (auto* id : switchesOn)
        setParameter (*p.processor, id, 1.0f);

    setParameter (*p.processor, "knob1", 6.0f); // drive the curves into their bends
    return p.run (makeSignal (2, 2048, 44100.0, 0.8f));
}
} // namespace

TEST (SignalChain, MainPowerOffPassesTheBlockUntouchedAndFreezesTheMeters)
{
    // Oversampling index 0 and 2 are both tried, and the index is then moved to 3 while powered
    // off, to show that the change is still applied.
    for (int os : { 0, 2 })
    {
        PreparedProcessor p (48000.0, 512, 2, os);
        auto& proc = *p.processor;
        setParameter (proc, "knob2", 15.0f);
        p.run (makeSignal (2, 4096, 48000.0, 0.9f));

        const auto meters = meterRecord (proc);
        // The B left level must be non-zero before power-off, otherwise an unchanged meter could
        // not be told apart from a reset one.
        EXPECT_GT (meters[6], 0.0f);

        setParameter (proc, "poweR power", 0.0f);
        setParameter (proc, "os", 3.0f); // still applied while off

        const auto input = makeSignal (2, 1536, 48000.0, 0.9f, 7);
        const auto output = p.run (input);

        // The untouched block must be the input itself, not merely close to it.
        EXPECT_TRUE (bitExact (output, input)) << os;
        EXPECT_EQ (meterRecord (proc), meters) << os;
        EXPECT_EQ (proc.getCurrentOversamplingIndex(), 3);
        // Index 3 gives 48000 × 2^3 = 384000 Hz, so the ballistics were re-derived for the new
        // oversampling rate even with processing off.
        EXPECT_FLOAT_EQ (proc.getCompressor().getEngine().core.gainReductionBallistics.sampleRate, 384000.0f);
        EXPECT_GT (proc.getProcessingLatencySamples(), 0);
    }
}

TEST (SignalChain, TheFirstTypeSwitchOnDecidesTheCurve)
{
    // Reference outputs for no curve switch and for each of II, III and IV alone.
    const auto none = runWithSwitches ({});
    const auto typeII = runWithSwitches ({ "TypeB power" });
    const auto typeIII = runWithSwitches ({ "TypeC power" });
    const auto typeIV = runWithSwitches ({ "TypeD power" });

    struct Case { const char* what; juce::AudioBuffer<float> output; const juce::AudioBuffer<float>& expected; };

    const Case cases[] = {
        { "I alone", runWithSwitches ({ "TypeA power" }), none },
        { "II and IV", runWithSwitches ({ "TypeB power", "TypeD power" }), typeII },
        { "III and IV", runWithSwitches ({ "TypeC power", "TypeD power" }), typeIII },
        { "all four", runWithSwitches ({ "TypeA power", "TypeB power", "TypeC power", "TypeD power" }), typeII },
        { "I and IV", runWithSwitches ({ "TypeA power", "TypeD power" }), typeIV },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (bitExact (c.output, c.expected)) << c.what;

    // And the curves do differ.
    EXPECT_FALSE (bitExact (none, typeII));
    EXPECT_FALSE (bitExact (typeII, typeIII));
    EXPECT_FALSE (bitExact (typeIII, typeIV));
}

TEST (SignalChain, MonoProcessesLikeOneSideOfAnEqualStereoPair)
{
    // Oversampling indices 0, 1 and 3 each get their own mono and stereo pair.
    for (int os : { 0, 1, 3 })
    {
        PreparedProcessor mono (44100.0, 256, 1, os);
        PreparedProcessor stereo (44100.0, 256, 2, os);

        for (auto* p : { &mono, &stereo })
            setParameter (*p->processor, "knob2", 20.0f);

        // Sentinel: mono must never write the right output level.
        mono.processor->meterLevelsB[1].primaryLevel.store (0.123f);

        // The stereo pair carries the mono signal on both channels, so the stereo left channel is
        // the reference for the mono output.
        const auto signal = makeSignal (1, 2048, 44100.0, 0.7f);
        juce::AudioBuffer<float> pair (2, 2048);
        pair.copyFrom (0, 0, signal, 0, 0, 2048);
        pair.copyFrom (1, 0, signal, 0, 0, 2048);

        const auto monoOut = mono.run (signal);
        const auto stereoOut = stereo.run (pair);

        // Channel 0 only, and an exact zero difference: mono must follow the same arithmetic path
        // as one side of the pair.
        EXPECT_EQ (maxAbsDifference (monoOut, stereoOut, 0), 0.0f) << os;
        EXPECT_EQ (mono.processor->meterLevelsB[1].primaryLevel.load(), 0.123f) << os;
        // The mono left level and the gain reduction must match the stereo processor exactly, so
        // the detector treats one channel like two equal ones.
        EXPECT_EQ (mono.processor->meterLevelsB[0].primaryLevel.load(), stereo.processor->meterLevelsB[0].primaryLevel.load());
        EXPECT_EQ (mono.processor->gainReductionMeter.load(), stereo.processor->gainReductionMeter.load());
    }
}

TEST (SignalChain, ZeroSampleBlocksFeedTheRmsWindowAndRefreshTheNeedle)
{
    PreparedProcessor p (48000.0, 512);
    auto& proc = *p.processor;
    setParameter (proc, "knob2", 18.0f);
    // Forty 512-sample blocks at 48 kHz fill the RMS window, whose 28 entries are checked next.
    p.run (makeSignal (2, 512 * 40, 48000.0, 0.9f));

    const auto& window = proc.getRmsWindows()[2];
    ASSERT_EQ (window.size(), 28u);
    ASSERT_GT (window.getRms(), 0.0f);

    // -1 is a sentinel outside the meter's range, so the later equality proves that empty blocks
    // rewrite the needle.
    proc.gainReductionMeter.store (-1.0f);
    juce::AudioBuffer<float> empty (2, 0);

    // One empty block per window entry: each zero-length block must push a zero, so after 28 of
    // them the window RMS is exactly zero.
    for (size_t i = 0; i < window.size(); ++i)
        p.process (empty);

    EXPECT_EQ (window.getRms(), 0.0f);

    // The compressor still reports more than 1 dB of gain change, so the needle value is
    // non-trivial. The meter maps a linear gain offset by 2.15 dB: for example -3 dB gives
    // 10^(-5.15 / 20) ≈ 0.553 before gainChangeToMeter.
    const auto gainChange = (double) proc.getCompressor().getGainChangeDecibels();
    EXPECT_LT (gainChange, -1.0);
    EXPECT_EQ (proc.gainReductionMeter.load(),
               OrvanelAudioProcessor::gainChangeToMeter (std::pow (10.0, (gainChange - 2.15) / 20.0)));
}

TEST (SignalChain, LongBlocksAreProcessedAsConsecutivePreparedBlocks)
{
    for (int os : { 0, 3 })
    {
        PreparedProcessor whole (48000.0, 512, 2, os);
        PreparedProcessor sliced (48000.0, 512, 2, os);

        for (auto* p : { &whole, &sliced })
            setParameter (*p->processor, "knob2", 10.0f);

        const auto input = makeSignal (2, 4 * 2048, 48000.0, 0.8f);
        // 2048-sample blocks are four times the prepared 512; splitting them internally must give
        // the same samples as feeding 512 at a time.
        EXPECT_TRUE (bitExact (whole.run (input, 2048), sliced.run (input, 512))) << os;
    }
}

// The chain carries every state across blocks, whatever their lengths: odd slices of the same
// audio, one processBlock call each, give the output of whole blocks, bit for bit. Both start
// from the same state on a running signal: as JUCE's oversampler does, ours snaps its states
// to zero below 1e-8 after every call, so an onset from silence (tiny states) may differ with
// the slicing in the lowest bits. The mix and Crust move as the slices begin, so the gain ramps
// cross slice boundaries.
TEST (SignalChain, OddSlicesGiveTheOutputOfWholeBlocks)
{
    // One pass of the pattern sums to 512 (1 + 7 + 100 + 3 + 401), so the 3072-sample input takes
    // six passes and slice boundaries fall at varying offsets within each 512-sample span.
    const int slices[] = { 1, 7, 100, 3, 401 };

    for (const auto numChannels : { 2, 1 })
    {
        for (int os = 0; os < 4; ++os)
        {
            // Runs over both channel counts and all four oversampling indices, eight combinations
            // in all.
            SCOPED_TRACE ((numChannels == 2 ? "stereo, os " : "mono, os ") + std::to_string (os));
            PreparedProcessor whole (48000.0, 512, numChannels, os);
            PreparedProcessor sliced (48000.0, 512, numChannels, os);
            const auto warmUp = makeSignal (numChannels, 4 * 512, 48000.0, 0.8f, 2);

            for (auto* p : { &whole, &sliced })
            {
                setParameter (*p->processor, "knob2", 14.0f);
                setParameter (*p->processor, "TypeC power", 1.0f);
                p->run (warmUp);
                // Mix and Crust move only after warm-up, so their gain ramps start inside the
                // measured audio and cross the slice boundaries.
                setParameter (*p->processor, "knob7", 60.0f);
                setParameter (*p->processor, "knob1", 4.0f);
            }

            const auto input = makeSignal (numChannels, 6 * 512, 48000.0, 0.8f);
            const auto expected = whole.run (input);
            auto output = input;

            // k indexes the slice pattern and start advances by the length actually processed.
            for (int start = 0, k = 0; start < output.getNumSamples(); ++k)
            {
                // The last slice is clamped to what is left of the input.
                const auto length = juce::jmin (slices[k % 5], output.getNumSamples() - start);
                // This JUCE constructor refers to the channel data at the given offset without
                // copying, so processing the slice writes into output in place.
                juce::AudioBuffer<float> slice (output.getArrayOfWritePointers(), numChannels, start, length);
                sliced.process (slice);
                start += length;
            }

            EXPECT_TRUE (bitExact (output, expected));
            // Meter state must also survive slicing, so the B left level is compared exactly.
            EXPECT_EQ (sliced.processor->meterLevelsB[0].primaryLevel.load(), whole.processor->meterLevelsB[0].primaryLevel.load());
        }
    }
}

// A setting that moves between blocks takes effect from the next block, a new preparation
// derives everything again for its rate, and a setting moved back is the old one again: in
// each case the output comes to that of a processor that had the final settings from the
// start. (The chain derives coefficients and gains only from values that moved.)
TEST (SignalChain, SettingsThatMoveTakeEffect)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> before, after;
        double rateAfter = 48000.0;
        // When set, the run visits the after settings and then returns to before, which become the
        // final settings.
        bool thereAndBack = false; // to the second settings for a while, then back to the first
    };

    const Case cases[] = {
        { "Pre HiCut", { { "knob4", 20000.0f } }, { { "knob4", 10000.0f } } },
        { "Pre LoCut", { { "knob3", 20.0f } }, { { "knob3", 200.0f } } },
        { "Post HighCut", { { "knob6", 20000.0f } }, { { "knob6", 2000.0f } } },
        { "Post LoCut", { { "knob5", 20.0f } }, { { "knob5", 1000.0f } } },
        { "Crust", { { "knob1", 0.0f } }, { { "knob1", -12.0f } } },
        { "Output Gain", { { "knob8", -10.0f } }, { { "knob8", -20.0f } } },
        { "Smash", { { "knob2", 2.0f } }, { { "knob2", 20.0f } } },
        { "attack switch", { { "AttacK power", 1.0f } }, { { "AttacK power", 0.0f } } },
        { "there and back", { { "knob6", 2000.0f }, { "knob2", 20.0f } }, { { "knob6", 20000.0f }, { "knob2", 2.0f } },
          48000.0, true },
        { "new rate", { { "knob6", 5000.0f }, { "knob3", 100.0f } }, { { "knob6", 5000.0f }, { "knob3", 100.0f } }, 96000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PreparedProcessor moved (48000.0, 256);
        // The reference processor is prepared at the final rate from the start and only ever sees
        // the final settings.
        PreparedProcessor fresh (c.rateAfter, 256);
        const auto apply = [] (PreparedProcessor& p, const std::vector<std::pair<const char*, float>>& settings)
        {
            for (const auto& [id, value] : settings)
                setParameter (*p.processor, id, value);
        };

        apply (moved, c.before);
        // Half a second at 48 kHz (24000 samples) so the moved processor carries real state into
        // the change.
        moved.run (makeSignal (2, 48000 / 2, 48000.0, 0.8f, 3));

        if (c.thereAndBack)
        {
            apply (moved, c.after);
            moved.run (makeSignal (2, 2048, 48000.0, 0.8f, 4));
            apply (moved, c.before);
            moved.run (makeSignal (2, 2048, 48000.0, 0.8f, 5));
        }

        const auto& last = c.thereAndBack ? c.before : c.after;

        // Only the new-rate case re-prepares, with the same rate and block size handed to the
        // processor first.
        if (c.rateAfter != 48000.0)
        {
            moved.processor->setRateAndBufferSizeDetails (c.rateAfter, 256);
            moved.processor->prepareToPlay (c.rateAfter, 256);
        }

        // The final settings are applied to both processors after any re-preparation, so both run
        // with identical parameters.
        apply (moved, last);
        apply (fresh, last);

        // Half a second for the compressor's envelopes and the ramps to forget the past.
        const auto input = makeSignal (2, (int) c.rateAfter, c.rateAfter, 0.8f, 6);
        // The input is one second long at the final rate; only its second half is compared, after
        // the ramps and envelopes have settled.
        auto a = moved.run (input), b = fresh.run (input);
        const auto tail = (int) c.rateAfter / 2;
        // Views over the last half second of each output, referring to the same sample data
        // without copying.
        const juce::AudioBuffer<float> lastOfA (a.getArrayOfWritePointers(), 2, tail, tail);
        const juce::AudioBuffer<float> lastOfB (b.getArrayOfWritePointers(), 2, tail, tail);

        // Each channel is checked against a 1e-3 absolute tolerance instead of bit-exactness,
        // since the moved processor's past can leave tiny residues.
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_LT (maxAbsDifference (lastOfA, lastOfB, channel), 1.0e-3f) << "channel " << channel;
    }
}

TEST (SignalChain, HostBypassDelaysTheDrySignalByTheReportedLatency)
{
    for (int os : { 0, 1, 2, 3 })
    {
        PreparedProcessor p (44100.0, 300, 2, os);
        // The latency reported at this oversampling index is what the bypassed path must
        // reproduce.
        const auto latency = p.processor->getLatencySamples();

        // A ramp, so every sample tells where it came from.
        juce::AudioBuffer<float> input (2, 3000);

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            input.setSample (0, i, (float) (i + 1));
            input.setSample (1, i, -(float) (i + 1));
        }

        // Processed first, then bypassed: the bypassed part continues the same delayed input.
        auto output = input;
        juce::MidiBuffer midi;

        // The first four 300-sample blocks (1200 samples) are processed, then the rest go through
        // the host bypass, so the delay line is already full when bypass starts.
        for (int start = 0, n = 0; start < output.getNumSamples(); start += 300, ++n)
        {
            juce::AudioBuffer<float> slice (output.getArrayOfWritePointers(), 2, start, 300);

            if (n < 4)
                p.processor->processBlock (slice, midi);
            else
                p.processor->processBlockBypassed (slice, midi);
        }

        for (int i = 1200; i < output.getNumSamples(); ++i)
        {
            // A ramp sample i holds i + 1, so a delay of L makes sample i read i + 1 - L; with L =
            // 10, sample 1200 expects 1191. Samples before the latency expect zero.
            const auto expected = i >= latency ? (float) (i + 1 - latency) : 0.0f;
            // ASSERT stops at the first wrong sample, which keeps a shifted delay from flooding
            // the log.
            ASSERT_EQ (output.getSample (0, i), expected) << "os " << os << " sample " << i;
            ASSERT_EQ (output.getSample (1, i), -expected) << "os " << os << " sample " << i;
        }
    }
}

TEST (SignalChain, NonFiniteInputDoesNotLatchIntoTheMeters)
{
    PreparedProcessor p (48000.0, 256);
    auto& proc = *p.processor;
    setParameter (proc, "knob2", 12.0f);

    auto poisoned = makeSignal (2, 256, 48000.0, 0.5f);
    // An infinity in the left channel and a NaN in the right, one sample apart, in a single block.
    poisoned.setSample (0, 100, std::numeric_limits<float>::infinity());
    poisoned.setSample (1, 101, std::numeric_limits<float>::quiet_NaN());
    p.process (poisoned);

    // One clean second afterwards gives the meters time to follow real signal again.
    p.run (makeSignal (2, 48000, 48000.0, 0.5f, 3));

    for (auto value : meterRecord (proc))
        EXPECT_TRUE (std::isfinite (value));

    // The level must be above zero, not stuck at zero, and the gain-reduction needle must stay
    // within 0 to 1.
    EXPECT_GT (proc.meterLevelsB[0].primaryLevel.load(), 0.0f);
    EXPECT_GE (proc.gainReductionMeter.load(), 0.0f);
    EXPECT_LE (proc.gainReductionMeter.load(), 1.0f);
}

// A glitch upstream (one NaN, one infinity) must neither leave the plug-in nor silence the track:
// it is processed as silence, in the dry copy too, and the meters follow the signal afterwards.
TEST (SignalChain, OneBadSampleIsSilenceAndTheTrackRecovers)
{
    constexpr int block = 512;
    // 1.5 s at 48 kHz is 72000 samples; the NaN falls at sample 5220 and the infinity at 5420,
    // both inside block 10.
    const auto input = makeSignal (2, 48000 * 3 / 2, 48000.0, 0.5f, 5);
    auto poisoned = input;
    poisoned.setSample (0, 10 * block + 100, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample (1, 10 * block + 300, std::numeric_limits<float>::infinity());

    for (int os : { 0, 3 })
    {
        // A mix of 0 sends the dry copy to the output, so the bad samples must be cleaned there
        // too, not only in the wet path.
        for (float mix : { 100.0f, 0.0f })
        {
            // Each call builds its own processor, so the clean and poisoned runs start from the
            // same state; needles gets one gain-reduction reading per block and then the two B
            // primary levels.
            auto run = [&] (const juce::AudioBuffer<float>& signal, std::vector<float>& needles)
            {
                PreparedProcessor p (48000.0, block, 2, os);
                setParameter (*p.processor, "knob2", 12.0f);
                setParameter (*p.processor, "knob7", mix);
                auto output = signal;

                for (int start = 0; start < output.getNumSamples(); start += block)
                {
                    juce::AudioBuffer<float> slice (output.getArrayOfWritePointers(), 2, start, juce::jmin (block, output.getNumSamples() - start));
                    p.process (slice);
                    needles.push_back (p.processor->gainReductionMeter.load());
                }

                needles.push_back (p.processor->meterLevelsB[0].primaryLevel.load());
                needles.push_back (p.processor->meterLevelsB[1].primaryLevel.load());
                return output;
            };

            std::vector<float> cleanMeters, poisonedMeters;
            const auto clean = run (input, cleanMeters);
            const auto output = run (poisoned, poisonedMeters);

            EXPECT_TRUE (allFinite (output)) << "os " << os << " mix " << mix;

            // A second after the glitch the output and the meters are those of the clean run.
            const auto tail = output.getNumSamples() - 48000 / 4;
            float tailDifference = 0.0f;

            for (int channel = 0; channel < 2; ++channel)
                for (int i = tail; i < output.getNumSamples(); ++i)
                    tailDifference = juce::jmax (tailDifference, std::abs (output.getSample (channel, i) - clean.getSample (channel, i)));

            EXPECT_LT (tailDifference, 1e-3f) << "os " << os << " mix " << mix;

            // The last four entries are the gain-reduction needles after the final two blocks and
            // the two B primary levels.
            for (size_t i = cleanMeters.size() - 4; i < cleanMeters.size(); ++i)
                EXPECT_NEAR (poisonedMeters[i], cleanMeters[i], 1e-3f) << "os " << os << " mix " << mix << " meter " << i;
        }
    }
}

TEST (SignalChain, LowRatesStayStableWithTheDefaultCutOffs)
{
    for (double rate : { 22050.0, 32000.0 })
    {
        PreparedProcessor p (rate, 512);
        // One second of input at amplitude 0.5 at each low rate, with every setting at its
        // default.
        const auto output = p.run (makeSignal (2, (int) rate, rate, 0.5f));

        EXPECT_TRUE (allFinite (output)) << rate;
        // A peak below 4 rules out filters that ring up or run away at these rates, even though
        // the output stays finite.
        EXPECT_LT (output.getMagnitude (0, output.getNumSamples()), 4.0f) << rate;
    }
}

TEST (SignalChain, HostileHostsGetFiniteOutputAtEveryExtreme)
{
    struct Extreme { const char* what; std::vector<std::pair<const char*, float>> values; };

    const Extreme extremes[] = {
        { "minimum", { { "knob1", -24.0f }, { "knob2", 0.0f }, { "knob3", 20.0f }, { "knob4", 10000.0f },
                       { "knob5", 20.0f }, { "knob6", 20.0f }, { "knob7", 0.0f }, { "knob8", -81.0f },
                       { "AttacK power", 0.0f }, { "TypeB power", 1.0f } } },
        { "maximum", { { "knob1", 10.0f }, { "knob2", 25.0f }, { "knob3", 200.0f }, { "knob4", 20000.0f },
                       { "knob5", 20000.0f }, { "knob6", 20000.0f }, { "knob7", 100.0f }, { "knob8", 0.0f },
                       { "phasE power", 1.0f }, { "TypeD power", 1.0f } } },
        { "half mix, key on", { { "knob1", 10.0f }, { "knob2", 25.0f }, { "knob7", 50.0f }, { "knob8", 0.0f },
                                { "TypeC power", 1.0f } } },
    };

    // The pattern includes 1-sample, zero-sample and 1024-sample blocks; the last is four times
    // the prepared 256, so it exercises the internal splitting. One pass covers 1573 samples.
    const int blockPattern[] = { 1, 37, 256, 1024, 0, 255 };

    // Six rates × four oversampling indices × three extremes gives 72 fresh processors, each fed
    // full-scale input.
    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (int os = 0; os < 4; ++os)
        {
            for (const auto& extreme : extremes)
            {
                PreparedProcessor p (rate, 256, 2, os);

                for (const auto& [id, value] : extreme.values)
                    setParameter (*p.processor, id, value);

                const auto input = makeSignal (2, 4096, rate, 1.0f);
                auto output = input;

                for (int start = 0, n = 0; start < output.getNumSamples(); ++n)
                {
                    const auto length = juce::jmin (blockPattern[n % 6], output.getNumSamples() - start);
                    juce::AudioBuffer<float> slice (output.getArrayOfWritePointers(), 2, start, length);
                    p.process (slice);
                    start += length;
                }

                // ASSERT ends the test at the first non-finite run, with the rate, index and
                // extreme in the message.
                ASSERT_TRUE (allFinite (output)) << rate << " os " << os << " " << extreme.what;
                ASSERT_TRUE (std::isfinite (p.processor->gainReductionMeter.load()));
            }
        }
    }
}
