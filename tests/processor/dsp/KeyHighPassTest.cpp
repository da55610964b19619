// The key high-pass against juce::dsp::LadderFilter<float> in HPF24 mode.
#include "BitExact.h"

#include "processor/dsp/KeyHighPass.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace dsp_test;

namespace
{
constexpr int maximumBlockSize = 512;

// One stretch of a run: optionally a (re)preparation or a reset first, then blocks that each set
// the cutoff and resonance before they are processed, as the processor does.
struct Stretch
{
    double prepareRate; // 0: no preparation
    bool reset;
    float cutoff, resonance;
    int numSamples;
};

struct Scenario
{
    const char* name;
    std::vector<Stretch> stretches;
};

const Scenario scenarios[] = {
    // The processor: 40 Hz and 0.1 from the first block on, so the first 50 ms ramp away from the
    // filter's defaults; a new rate, then a reset while running.
    { "processor",
      { { 48000.0, false, 40.0f, 0.1f, 6000 },
        { 44100.0, false, 40.0f, 0.1f, 3000 },
        { 0.0, true, 40.0f, 0.1f, 2000 },
        { 192000.0, false, 40.0f, 0.1f, 3000 } } },
    // Targets that move while a ramp is running, one ramp ending before the other starts.
    { "moving targets",
      { { 48000.0, false, 1000.0f, 0.7f, 1000 },
        { 0.0, false, 150.0f, 0.7f, 3000 },
        { 0.0, false, 150.0f, 0.0f, 1500 },
        { 0.0, false, 5000.0f, 1.0f, 3000 },
        { 96000.0, true, 40.0f, 0.1f, 3000 } } },
    // Long stretches at rest after the ramps.
    { "steady", { { 22050.0, false, 200.0f, 0.0f, 9000 } } },
};

// While a ramp runs the filter takes JUCE's arithmetic step for step; at rest it takes a shorter
// feedback path that rounds differently, so from the first sample at rest on it follows JUCE
// within a bound instead (states well inside the table, and the table's clamp, both covered).
TEST (KeyHighPass, MatchesJucesLadderFilter)
{
    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.name);

        juce::dsp::LadderFilter<float> juce;
        veltdsp::KeyHighPass ours;
        int total = 0, seed = 40;

        for (const auto& stretch : scenario.stretches)
        {
            if (stretch.prepareRate > 0.0)
            {
                juce.reset();
                juce.prepare ({ stretch.prepareRate, (juce::uint32) maximumBlockSize, 1 });
                juce.setMode (juce::dsp::LadderFilterMode::HPF24);
                ours.reset();
                ours.prepare (stretch.prepareRate);
            }

            if (stretch.reset)
            {
                juce.reset();
                ours.reset();
            }

            const auto input = makeSignal (stretch.numSamples, ++seed);
            auto expected = input, actual = input;
            int start = 0;

            for (const auto length : blockLengths (maximumBlockSize, stretch.numSamples))
            {
                juce.setMode (juce::dsp::LadderFilterMode::HPF24);
                juce.setCutoffFrequencyHz (stretch.cutoff);
                juce.setResonance (stretch.resonance);
                ours.setCutoffFrequencyHz (stretch.cutoff);
                ours.setResonance (stretch.resonance);

                auto* block = expected.data() + start;
                juce::dsp::AudioBlock<float> audioBlock (&block, 1, (size_t) length);
                juce.process (juce::dsp::ProcessContextReplacing<float> (audioBlock));
                ours.process (actual.data() + start, length);
                start += length;
            }

            // A fresh filter given targets other than its defaults ramps for its first 50 ms.
            const auto firstRamp = total == 0 && (stretch.cutoff != 200.0f || stretch.resonance != 0.0f)
                                     ? std::min (stretch.numSamples, (int) std::floor (0.05 * stretch.prepareRate))
                                     : 0;
            EXPECT_TRUE (sameBits (expected.data(), actual.data(), firstRamp));

            float peak = 0.0f, worst = 0.0f;

            for (int i = 0; i < stretch.numSamples; ++i)
            {
                peak = std::max (peak, std::abs (expected[(size_t) i]));
                worst = std::max (worst, std::abs (expected[(size_t) i] - actual[(size_t) i]));
            }

            EXPECT_LE (worst, 3.0e-6f * peak) << "in the stretch starting at sample " << total
                                              << ": " << worst / peak << " of the peak";
            total += stretch.numSamples;
        }
    }
}

// The output is a high-pass: DC dies away, so a wrong mix of the stages would show even where
// JUCE were wrong as well.
TEST (KeyHighPass, BlocksDirectCurrent)
{
    veltdsp::KeyHighPass filter;
    filter.prepare (48000.0);
    filter.setCutoffFrequencyHz (40.0f);
    filter.setResonance (0.1f);

    std::vector<float> block (48000, 0.5f);
    filter.process (block.data(), (int) block.size());

    EXPECT_NEAR (block.back(), 0.0f, 1.0e-4f);
}
} // namespace

// A sample that is not a number, or infinite, meets the table's clamp: the state stays finite
// and the filter goes on as from a loud sample.
TEST (KeyHighPass, NonFiniteInputLeavesTheStateFinite)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1.0e30f })
    {
        veltdsp::KeyHighPass filter;
        filter.prepare (48000.0);
        filter.setCutoffFrequencyHz (40.0f);
        filter.setResonance (0.1f);

        std::vector<float> block (4800, 0.25f);
        block[100] = bad;
        filter.process (block.data(), (int) block.size());

        for (const auto x : block)
            ASSERT_TRUE (std::isfinite (x)) << "after " << bad;
        EXPECT_NEAR (block.back(), 0.0f, 0.05f) << "after " << bad;
    }
}
