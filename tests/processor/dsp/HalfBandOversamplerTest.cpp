// The oversampler against juce::dsp::Oversampling<float> (half-band polyphase IIR, maximum
// quality, no integer latency), as the processor builds it.
#include "BitExact.h"

#include "processor/dsp/HalfBandOversampler.h"
#include "tests/engine/EveryTarget.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

using namespace dsp_test;
using engine::testing::forEachTarget;

namespace
{
using JuceOversampling = juce::dsp::Oversampling<float>;

constexpr int maximumBlockSize = 256;
constexpr int total = 4000;

std::unique_ptr<JuceOversampling> makeJuce (int numChannels, int exponent)
{
    auto os = std::make_unique<JuceOversampling> ((size_t) numChannels, (size_t) exponent,
                                                  JuceOversampling::filterHalfBandPolyphaseIIR, true, false);
    os->initProcessing ((size_t) maximumBlockSize);
    return os;
}

// What the sample stage does between the two calls, the same on both sides.
void shape (float* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = samples[i] - samples[i] * samples[i] * samples[i] * 0.25f;
}

struct Channels
{
    std::vector<std::vector<float>> data;

    Channels (int numChannels, juce::int64 seed)
    {
        for (int c = 0; c < numChannels; ++c)
            data.push_back (makeSignal (total, seed + c));
    }

    std::vector<float*> at (int start)
    {
        std::vector<float*> pointers;
        for (auto& channel : data)
            pointers.push_back (channel.data() + start);
        return pointers;
    }
};

// Runs ours and JUCE's over the same blocks: channelsPerBlock[k % size] channels take part in
// block k, and there is a reset halfway. Every up-sampled channel (the ones left out of a call
// too) and every down-sampled one must be equal bit for bit.
template <int Lanes>
void compareWithJuce (int exponent, const std::vector<int>& channelsPerBlock, bool down)
{
    veltdsp::HalfBandOversampler<Lanes> ours;
    ours.prepare (exponent, maximumBlockSize);
    const auto juce = makeJuce (Lanes, exponent);
    const auto factor = 1 << exponent;
    ASSERT_EQ (ours.getFactor(), (int) juce->getOversamplingFactor());

    Channels expected (Lanes, 100 * exponent), actual (Lanes, 100 * exponent);
    int start = 0, block = 0;
    bool wasReset = false;

    for (const auto length : blockLengths (maximumBlockSize, total))
    {
        SCOPED_TRACE ("block " + std::to_string (block) + " of " + std::to_string (length) + " samples");
        const auto numChannels = channelsPerBlock[(size_t) block++ % channelsPerBlock.size()];

        if (! wasReset && start >= total / 2)
        {
            wasReset = true;
            juce->reset();
            ours.reset();
        }

        auto expectedChannels = expected.at (start);
        auto actualChannels = actual.at (start);
        const juce::dsp::AudioBlock<float> input (expectedChannels.data(), (size_t) numChannels, (size_t) length);
        auto up = juce->processSamplesUp (input);
        ours.processSamplesUp (actualChannels.data(), numChannels, length);

        ASSERT_EQ (up.getNumSamples(), (size_t) (length * factor));

        for (int c = 0; c < Lanes; ++c)
            ASSERT_TRUE (sameBits (up.getChannelPointer ((size_t) c), ours.getUpsampledChannel (c), length * factor))
                << "up-sampled channel " << c;

        if (down)
        {
            for (int c = 0; c < Lanes; ++c)
            {
                shape (up.getChannelPointer ((size_t) c), length * factor);
                shape (ours.getUpsampledChannel (c), length * factor);
            }

            juce::dsp::AudioBlock<float> output (expectedChannels.data(), (size_t) numChannels, (size_t) length);
            juce->processSamplesDown (output);
            ours.processSamplesDown (actualChannels.data(), numChannels, length);

            for (int c = 0; c < numChannels; ++c)
                ASSERT_TRUE (sameBits (expectedChannels[(size_t) c], actualChannels[(size_t) c], length))
                    << "down-sampled channel " << c;
        }

        start += length;
    }
}

TEST (HalfBandOversampler, LatencyIsJuces)
{
    for (int exponent = 1; exponent <= 4; ++exponent)
    {
        veltdsp::HalfBandOversampler<1> ours;
        ours.prepare (exponent, 64);
        EXPECT_EQ (bitsOf (ours.getLatencyInSamples()), bitsOf (makeJuce (1, exponent)->getLatencyInSamples()))
            << "factor " << (1 << exponent) << ": " << ours.getLatencyInSamples();
    }
}

// Each instruction set's kernels, the fallbacks as well as the one this CPU would choose.
TEST (HalfBandOversampler, UpAndDownMatchJuceAtEveryFactor)
{
    forEachTarget ([] (const char* target) {
        for (int exponent = 1; exponent <= 4; ++exponent)
        {
            SCOPED_TRACE (std::string (target) + ", factor " + std::to_string (1 << exponent));
            { SCOPED_TRACE ("mono");   compareWithJuce<1> (exponent, { 1 }, true); }
            { SCOPED_TRACE ("stereo"); compareWithJuce<2> (exponent, { 2 }, true); }
            { SCOPED_TRACE ("4 lanes"); compareWithJuce<4> (exponent, { 4 }, true); }
            { SCOPED_TRACE ("5 lanes"); compareWithJuce<5> (exponent, { 5 }, true); }
            { SCOPED_TRACE ("8 lanes"); compareWithJuce<8> (exponent, { 8 }, true); }
        }
    });
}

// Calls with fewer channels than lanes: the key copy's one channel of two, up only, and counts
// that change from call to call.
TEST (HalfBandOversampler, CallsWithSomeChannelsMatchJuce)
{
    forEachTarget ([] (const char* target) {
        for (int exponent = 1; exponent <= 3; ++exponent)
        {
            SCOPED_TRACE (std::string (target) + ", factor " + std::to_string (1 << exponent));
            { SCOPED_TRACE ("key copy");          compareWithJuce<2> (exponent, { 1 }, false); }
            { SCOPED_TRACE ("changing, 4 lanes"); compareWithJuce<4> (exponent, { 4, 1, 3, 0, 2, 4, 2 }, true); }
            { SCOPED_TRACE ("changing, 5 lanes"); compareWithJuce<5> (exponent, { 5, 3, 0, 4, 1 }, true); }
            { SCOPED_TRACE ("changing, 8 lanes"); compareWithJuce<8> (exponent, { 5, 8, 1, 7 }, true); }
        }
    });
}

// The processor's arrangement: one pass for the main and dry channels and the key copy against
// the three JUCE oversamplers it replaces; only main and dry go down. As the chain lays it out:
// stereo, main L/R, dry L/R and key in five lanes; mono, main, dry and key in five, or in four
// with the dry copy again in the fourth. Main and dry are brought back down by the JUCE-like
// call or by the one that skips the lanes nobody reads down-sampled.
template <int Lanes>
void onePassAsTheChain (int numMain, int exponent, bool leadingLanesOnly)
{
    const auto factor = 1 << exponent;
    const auto main = makeJuce (numMain, exponent), dry = makeJuce (numMain, exponent), key = makeJuce (1, exponent);
    veltdsp::HalfBandOversampler<Lanes> ours;
    ours.prepare (exponent, maximumBlockSize);

    const auto numChannels = 2 * numMain + 1, numDown = 2 * numMain;
    const auto numUp = std::max (numChannels, Lanes == 4 ? 4 : 0);
    Channels expected (numChannels, 7), actual (numChannels, 7);
    int start = 0;

    for (const auto length : blockLengths (maximumBlockSize, total))
    {
        auto e = expected.at (start);
        auto a = actual.at (start);
        const juce::dsp::AudioBlock<float> mainBlock (e.data(), (size_t) numMain, (size_t) length),
            dryBlock (e.data() + numMain, (size_t) numMain, (size_t) length),
            keyBlock (e.data() + numDown, 1, (size_t) length);

        dry->processSamplesUp (dryBlock);
        const auto keyUp = key->processSamplesUp (keyBlock);
        auto mainUp = main->processSamplesUp (mainBlock);

        std::vector<const float*> up (a.begin(), a.end());
        if (numUp > numChannels)
            up.push_back (a[(size_t) numMain]);

        ours.processSamplesUp (up.data(), numUp, length);

        ASSERT_TRUE (sameBits (keyUp.getChannelPointer (0), ours.getUpsampledChannel (numDown), length * factor));

        for (int c = 0; c < numMain; ++c)
        {
            shape (mainUp.getChannelPointer ((size_t) c), length * factor);
            shape (ours.getUpsampledChannel (c), length * factor);
        }

        auto mainOut = mainBlock, dryOut = dryBlock;
        main->processSamplesDown (mainOut);
        dry->processSamplesDown (dryOut);

        if (leadingLanesOnly)
            ours.processLeadingLanesDown (a.data(), numDown, length);
        else
            ours.processSamplesDown (a.data(), numDown, length);

        start += length;
    }

    for (int c = 0; c < numDown; ++c)
        EXPECT_TRUE (sameBits (expected.data[(size_t) c].data(), actual.data[(size_t) c].data(), total))
            << "channel " << c;
}

TEST (HalfBandOversampler, OnePassServesMainDryAndKey)
{
    forEachTarget ([] (const char* target) {
        for (const auto leadingLanesOnly : { false, true })
        {
            for (int exponent = 1; exponent <= 3; ++exponent)
            {
                SCOPED_TRACE (std::string (target) + ", factor " + std::to_string (1 << exponent)
                              + (leadingLanesOnly ? ", leading lanes down" : ", all lanes down"));
                { SCOPED_TRACE ("stereo");          onePassAsTheChain<5> (2, exponent, leadingLanesOnly); }
                { SCOPED_TRACE ("mono, 5 lanes");   onePassAsTheChain<5> (1, exponent, leadingLanesOnly); }
                { SCOPED_TRACE ("mono, 4 lanes");   onePassAsTheChain<4> (1, exponent, leadingLanesOnly); }
            }
        }
    });
}

// The key runs beside the compressor a part of a block at a time; the states may be snapped to
// zero only where JUCE snaps them, after the whole block.
TEST (HalfBandOversampler, ABlockInPartsMatchesJuceWhole)
{
    forEachTarget ([] (const char* target) {
        SCOPED_TRACE (target);
        for (int exponent = 1; exponent <= 3; ++exponent)
        {
            SCOPED_TRACE ("factor " + std::to_string (1 << exponent));
            const auto factor = 1 << exponent;
            const auto key = makeJuce (2, exponent);
            veltdsp::HalfBandOversampler<1> ours;
            ours.prepare (exponent, maximumBlockSize);

            Channels expected (1, 11), actual (1, 11);
            std::vector<float> upsampled ((size_t) maximumBlockSize * (size_t) factor);
            int start = 0;

            for (const auto length : blockLengths (maximumBlockSize, total))
            {
                auto e = expected.at (start);
                auto a = actual.at (start);
                const juce::dsp::AudioBlock<float> keyBlock (e.data(), 1, (size_t) length);
                const auto keyUp = key->processSamplesUp (keyBlock);

                for (int done = 0, part = 0; done < length; ++part)
                {
                    const auto partLength = std::min (length - done, 1 + (part * 13) % 40);
                    const float* from[] = { a[0] + done };
                    ours.processSamplesUp (from, 1, partLength, done + partLength == length);
                    std::copy (ours.getUpsampledChannel (0), ours.getUpsampledChannel (0) + partLength * factor,
                               upsampled.begin() + done * factor);
                    done += partLength;
                }

                ASSERT_TRUE (sameBits (keyUp.getChannelPointer (0), upsampled.data(), length * factor)) << "block at " << start;
                start += length;
            }
        }
    });
}
} // namespace

// As the signal chain feeds it: the chain's five-lane layout (stereo: all lanes; mono: main,
// dry and key), each host block up-sampled a chunk at a time into its place in the up-sampled
// buffer, then brought down whole. Against the same oversampler given each block in one call:
// every up-sampled lane and every down-sampled channel must be equal bit for bit, block after
// block. The signal's fades leave states that cross the snap threshold inside a block, where
// a snap after every part would zero them early.
TEST (HalfBandOversampler, PartsAtTheirOffsetsMatchTheWholeBlock)
{
    forEachTarget ([] (const char* target) {
        SCOPED_TRACE (target);
        for (const auto numUp : { 5, 3 })
        {
            for (int exponent = 1; exponent <= 3; ++exponent)
            {
                const auto factor = 1 << exponent;
                // The chain's parts: 128 up-sampled frames each; and parts of odd lengths.
                for (const auto chainParts : { true, false })
                {
                    SCOPED_TRACE ("factor " + std::to_string (factor) + (numUp == 5 ? ", stereo" : ", mono")
                                  + (chainParts ? ", the chain's parts" : ", odd parts"));
                    veltdsp::HalfBandOversampler<5> whole, parts;
                    whole.prepare (exponent, maximumBlockSize);
                    parts.prepare (exponent, maximumBlockSize);

                    const auto numDown = numUp - 1;
                    Channels expected (numUp, 23), actual (numUp, 23);
                    int start = 0, block = 0;

                    for (const auto length : blockLengths (maximumBlockSize, total))
                    {
                        SCOPED_TRACE ("block " + std::to_string (block++) + " of " + std::to_string (length) + " samples");
                        auto e = expected.at (start);
                        auto a = actual.at (start);
                        whole.processSamplesUp (e.data(), numUp, length);

                        for (int done = 0, part = 0; done < length; ++part)
                        {
                            const auto partLength = std::min (length - done, chainParts ? 128 / factor : 1 + (part * 13) % 40);
                            std::vector<const float*> from;

                            for (auto* channel : a)
                                from.push_back (channel + done);

                            parts.processSamplesUp (from.data(), numUp, partLength, done + partLength == length, done);
                            done += partLength;
                        }

                        for (int lane = 0; lane < 5; ++lane)
                            ASSERT_TRUE (sameBits (whole.getUpsampledChannel (lane), parts.getUpsampledChannel (lane), length * factor))
                                << "up-sampled lane " << lane;

                        for (int c = 0; c < numDown / 2; ++c)
                        {
                            shape (whole.getUpsampledChannel (c), length * factor);
                            shape (parts.getUpsampledChannel (c), length * factor);
                        }

                        whole.processLeadingLanesDown (e.data(), numDown, length);
                        parts.processLeadingLanesDown (a.data(), numDown, length);

                        for (int c = 0; c < numDown; ++c)
                            ASSERT_TRUE (sameBits (e[(size_t) c], a[(size_t) c], length)) << "down-sampled channel " << c;

                        start += length;
                    }
                }
            }
        }
    });
}
