// The first-order sections against juce::dsp::IIR::Filter<float> with order-1 coefficients.
#include "BitExact.h"

#include "processor/dsp/FirstOrderFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

using namespace dsp_test;

namespace
{
using JuceArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
using JuceCoefficients = juce::dsp::IIR::Coefficients<float>;
using JuceFilter = juce::dsp::IIR::Filter<float>;
using veltdsp::FirstOrderCoefficients;
using Bank = veltdsp::FirstOrderFilterBank<2>;

enum class Kind { lowPass, highPass };

// JUCE gives the unnormalised b0, b1, a0 and a1, in that order.
std::array<float, 4> juceRaw (Kind kind, double rate, float frequency)
{
    return kind == Kind::lowPass ? JuceArrayCoefficients::makeFirstOrderLowPass (rate, frequency)
                                 : JuceArrayCoefficients::makeFirstOrderHighPass (rate, frequency);
}

FirstOrderCoefficients ours (Kind kind, double rate, float frequency)
{
    return kind == Kind::lowPass ? FirstOrderCoefficients::lowPass (rate, frequency)
                                 : FirstOrderCoefficients::highPass (rate, frequency);
}

struct Setting
{
    Kind kind;
    double rate;
    float frequency;
};

// The processor's ranges at the common rates, up to its design limit of 0.49 times the rate.
const Setting settings[] = {
    { Kind::lowPass, 44100.0, 20000.0f },  { Kind::lowPass, 48000.0, 1234.5f },
    { Kind::lowPass, 22050.0, 10804.5f },  { Kind::lowPass, 192000.0, 20.0f },
    { Kind::highPass, 44100.0, 20.0f },    { Kind::highPass, 48000.0, 777.7f },
    { Kind::highPass, 96000.0, 19999.0f }, { Kind::highPass, 22050.0, 10804.5f },
};

TEST (FirstOrderFilter, DesignsGiveJucesNormalisedCoefficients)
{
    for (const auto& s : settings)
    {
        SCOPED_TRACE (juce::String (s.kind == Kind::lowPass ? "low-pass " : "high-pass ") + juce::String (s.frequency)
                      + " Hz at " + juce::String (s.rate));

        // Both ways the processor sets JUCE coefficients: made as an object, and assigned.
        const JuceCoefficients made (juceRaw (s.kind, s.rate, s.frequency));
        // Built empty and then assigned from the array: the second way the processor sets
        // coefficients.
        JuceCoefficients assigned;
        assigned = juceRaw (s.kind, s.rate, s.frequency);
        const auto c = ours (s.kind, s.rate, s.frequency);
        // Same layout as JUCE's normalised raw coefficients: b0, b1, a1, with a0 divided out.
        const float values[] = { c.b0, c.b1, c.a1 };

        ASSERT_EQ (made.coefficients.size(), 3);
        // Bit comparison, so a difference of even one unit in the last place fails.
        EXPECT_TRUE (sameBits (made.getRawCoefficients(), values, 3));
        EXPECT_TRUE (sameBits (assigned.getRawCoefficients(), values, 3));
    }

    // A zero a0 gives zeros, as JUCE's assignment does.
    const auto zero = FirstOrderCoefficients::fromRaw ({ { 1.0f, 2.0f, 0.0f, 3.0f } });
    // All three OR-ed bit patterns are zero only if every coefficient is +0, so -0 would fail.
    EXPECT_EQ (bitsOf (zero.b0) | bitsOf (zero.b1) | bitsOf (zero.a1), 0u);
}

// The processor's use: per channel a low-pass then a high-pass, coefficients reassigned before
// every block while the state runs on, a reset in the middle.
TEST (FirstOrderFilter, CascadeMatchesJuceSampleForSample)
{
    constexpr int total = 6000, maximumBlockSize = 512;
    const std::array<std::vector<float>, 2> input { makeSignal (total, 11), makeSignal (total, 12) };

    for (const auto numChannels : { 2, 1 })
    {
        SCOPED_TRACE (numChannels == 2 ? "stereo" : "mono");

        // The initial 44.1 kHz designs are replaced before the first block. They exist so that the
        // assignments through the coefficients pointer below have an object to write into.
        std::array<JuceFilter, 2> juceLow, juceHigh;
        for (auto& filter : juceLow)
            filter.coefficients = JuceCoefficients::makeFirstOrderLowPass (44100.0, 20000.0f);
        for (auto& filter : juceHigh)
            filter.coefficients = JuceCoefficients::makeFirstOrderHighPass (44100.0, 20.0f);

        Bank low, high;
        std::array<std::vector<float>, 2> expected = input, actual = input;
        int start = 0, block = 0;
        bool wasReset = false;

        for (const auto length : blockLengths (maximumBlockSize, total))
        {
            // The low-pass setting cycles through entries 0 to 3. The high-pass index 4 + (3 ×
            // block) mod 4 goes 4, 7, 6, 5, so the pairs change from block to block. Every design
            // uses 48 kHz whatever the setting's own rate.
            const auto& lowSetting = settings[(size_t) block % 4];
            const auto& highSetting = settings[4 + (size_t) (block * 3) % 4];
            ++block;

            // The reset happens once, at the first block that starts at sample 3000 or later.
            if (! wasReset && start >= total / 2)
            {
                wasReset = true;

                for (auto* filter : { &juceLow[0], &juceLow[1], &juceHigh[0], &juceHigh[1] })
                    filter->reset();

                low.reset();
                high.reset();
            }

            for (size_t c = 0; c < 2; ++c)
            {
                *juceLow[c].coefficients = juceRaw (lowSetting.kind, 48000.0, lowSetting.frequency);
                *juceHigh[c].coefficients = juceRaw (highSetting.kind, 48000.0, highSetting.frequency);
            }

            low.setCoefficients (ours (lowSetting.kind, 48000.0, lowSetting.frequency));
            high.setCoefficients (ours (highSetting.kind, 48000.0, highSetting.frequency));

            for (int c = 0; c < numChannels; ++c)
                for (int i = start; i < start + length; ++i)
                    expected[(size_t) c][(size_t) i] = juceHigh[(size_t) c].processSample (
                        juceLow[(size_t) c].processSample (expected[(size_t) c][(size_t) i]));

            // In mono, processInSeries touches only the first pointer, so the second channel stays
            // equal to the input in both copies.
            float* channels[] = { actual[0].data() + start, actual[1].data() + start };
            Bank::processInSeries (channels, numChannels, length, low, high);
            start += length;
        }

        // Both channels are compared in full, including the untouched second channel in mono.
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE (sameBits (expected[(size_t) c].data(), actual[(size_t) c].data(), total)) << "channel " << c;
    }
}

// Lanes a call leaves out keep their state, like a JUCE filter that is not called.
TEST (FirstOrderFilter, LanesLeftOutKeepTheirState)
{
    constexpr int length = 200;
    const auto input = makeSignal (3 * length, 21);
    const auto coefficients = FirstOrderCoefficients::lowPass (48000.0, 3000.0f);

    std::array<JuceFilter, 2> juce;
    for (auto& filter : juce)
        filter.coefficients = JuceCoefficients::makeFirstOrderLowPass (48000.0, 3000.0f);

    Bank bank;
    bank.setCoefficients (coefficients);
    std::array<std::vector<float>, 2> expected { input, input }, actual { input, input };

    // The middle part runs only lane 0. The third part then checks that lane 1 carries on from its
    // state after the first part, just like JUCE filter 1, which was not called.
    for (const auto& [part, numChannels] : { std::pair { 0, 2 }, std::pair { 1, 1 }, std::pair { 2, 2 } })
    {
        const auto start = part * length;

        for (int c = 0; c < numChannels; ++c)
            for (int i = start; i < start + length; ++i)
                expected[(size_t) c][(size_t) i] = juce[(size_t) c].processSample (expected[(size_t) c][(size_t) i]);

        float* channels[] = { actual[0].data() + start, actual[1].data() + start };
        bank.process (channels, numChannels, length);
    }

    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (sameBits (expected[(size_t) c].data(), actual[(size_t) c].data(), 3 * length)) << "channel " << c;
}

// The per-frame call, lanes with coefficients of their own.
TEST (FirstOrderFilter, FramesWithLaneCoefficientsMatchJuce)
{
    constexpr int length = 1000;
    const auto input = makeSignal (length, 31);
    veltdsp::FirstOrderFilterBank<4> bank;
    std::array<JuceFilter, 4> juce;

    for (size_t l = 0; l < 4; ++l)
    {
        // Entries 0, 2, 4 and 6: two low-pass and two high-pass designs, each at its own rate.
        const auto& s = settings[l * 2];
        juce[l].coefficients = new JuceCoefficients (juceRaw (s.kind, s.rate, s.frequency));
        bank.setCoefficients ((int) l, ours (s.kind, s.rate, s.frequency));
    }

    for (int i = 0; i < length; ++i)
    {
        std::array<float, 4> frame;
        // Every lane gets the same sample, so the lanes differ only in their coefficients and
        // state.
        frame.fill (input[(size_t) i]);
        bank.processFrame (frame);

        for (size_t l = 0; l < 4; ++l)
        {
            const auto expected = juce[l].processSample (input[(size_t) i]);
            // ASSERT stops at the first mismatch and reports the lane and sample.
            ASSERT_EQ (bitsOf (expected), bitsOf (frame[l])) << "lane " << l << ", sample " << i;
        }
    }
}
} // namespace
