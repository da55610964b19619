#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace veltdsp
{
// The coefficients and latency of one 2x stage of JUCE's dsp::Oversampling<float> with
// filterHalfBandPolyphaseIIR and maximum quality: JUCE's own half-band design, taken in JUCE's
// order (direct path first, then the delayed path without its pure delay).
struct HalfBandStageDesign
{
    std::vector<float> up, down;
    int upDirect = 0, downDirect = 0; // the first ones of each list are the direct path
    float latency = 0.0f;             // of this stage, at its input rate

    // stageIndex 0 is the stage at the host rate.
    static HalfBandStageDesign make (int stageIndex);
};

// JUCE's dsp::Oversampling<float> (filterHalfBandPolyphaseIIR, maximum quality, no integer
// latency) for up to Lanes channels at once, bit for bit: the same allpass sections in the
// same order, and the states snapped to zero after each call as JUCE_DSP_ENABLE_SNAP_TO_ZERO
// does. Channel c is lane c; the lanes are interleaved in memory so that one vector operation
// serves all of them (five lanes take the room of eight: one AVX2 operation). The kernels are
// compiled for each instruction set and the best one the CPU has is chosen at run time.
//
// A call may pass fewer channels than Lanes: the other lanes then change exactly as JUCE's
// channels that a call leaves out do (untouched by the first stage, run on stale data by the
// later ones).
template <int Lanes>
class HalfBandOversampler
{
public:
    static_assert (Lanes == 1 || Lanes == 2 || Lanes == 4 || Lanes == 5 || Lanes == 8);

    // Floats from one frame of the lanes to the next in the interleaved buffers and states.
    static constexpr int stride = Lanes == 5 ? 8 : Lanes;

    // Factor 2^factorExponent (1 to 4), blocks of up to maximumBlockSize host samples.
    // Allocates; everything else is real-time safe. Ends with reset().
    void prepare (int factorExponent, int maximumBlockSize);

    // Clears every filter state and buffer, as Oversampling::reset() does.
    void reset() noexcept;

    int getFactor() const noexcept { return 1 << (int) stages.size(); }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }

    // Oversampling::getLatencyInSamples(), in host samples.
    float getLatencyInSamples() const noexcept { return latency; }

    // Up-samples numSamples of channels[0 .. numChannels-1] (numChannels <= Lanes) into the
    // lanes' up-sampled buffers: numSamples * getFactor() samples each, from outputOffset *
    // getFactor() on. A host block may come in consecutive parts, each at the offset where it
    // starts: the states are snapped to zero after the part that ends the block only, which gives
    // the same bits as the whole block in one call.
    void processSamplesUp (const float* const* channels, int numChannels, int numSamples,
                           bool endOfBlock = true, int outputOffset = 0) noexcept;

    // The up-sampled buffers, one per lane, to read and change in place between the two calls.
    float* const* getUpsampledChannels() noexcept { return upsampledPointers.data(); }
    float* getUpsampledChannel (int lane) noexcept { return upsampledPointers[(std::size_t) lane]; }

    // Down-samples the up-sampled buffers into channels[0 .. numChannels-1], numSamples each.
    void processSamplesDown (float* const* channels, int numChannels, int numSamples) noexcept;

    // processSamplesDown for channels whose down-sampled lanes are the first numChannels, where
    // nobody reads the other lanes down-sampled: with 1, 2 or 4 channels the other lanes are
    // skipped at every stage, so their down-sampling states are left as they were (JUCE would
    // run its later stages on them). The channels' output is processSamplesDown's, bit for bit.
    void processLeadingLanesDown (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    template <int Active>
    void downLeadingLanes (float* const* channels, int numSamples) noexcept;

    // Zeroed floats on a cache line boundary, so that no frame of a vector's width straddles two.
    struct AlignedFloats
    {
        std::vector<float> storage;
        float* data = nullptr;
        std::size_t size = 0;

        void resize (std::size_t n);
        float* begin() const noexcept { return data; }
        float* end() const noexcept { return data + size; }
    };

    struct Stage
    {
        std::vector<float> upCoefficients, downCoefficients;
        int upDirect = 0, downDirect = 0;
        AlignedFloats upState, downState; // [section][stride]
        AlignedFloats delay;              // [stride]: the odd phase waits a sample going down
        AlignedFloats output;             // [sample][stride] at the higher rate; not the top stage's
    };

    std::vector<Stage> stages;
    std::vector<float> upsampled; // the top rate, lane after lane, for the caller
    std::array<float*, (std::size_t) Lanes> upsampledPointers {};
    std::vector<float> silence, discard;      // stand-ins for the channels a call leaves out
    std::vector<float> keptSamples, keptState; // what JUCE would not touch in those lanes
    float latency = 0.0f;
    int maximumBlockSize = 0;
};

extern template class HalfBandOversampler<1>;
extern template class HalfBandOversampler<2>;
extern template class HalfBandOversampler<4>;
extern template class HalfBandOversampler<5>;
extern template class HalfBandOversampler<8>;
} // namespace veltdsp
