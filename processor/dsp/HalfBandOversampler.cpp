#include "processor/dsp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace veltdsp
{
namespace
{
using Design = juce::dsp::FilterDesign<float>;
using juce::dsp::IIR::Coefficients;
using juce::dsp::Polynomial;

// The single high-order filter both paths add up to: JUCE measures the stage's latency on it.
Coefficients<float> equivalentFilter (const Design::IIRPolyphaseAllpassStructure& structure)
{
    constexpr auto one = 1.0f;
    Polynomial<float> numerator1 ({ one }), denominator1 ({ one }), numerator2 ({ one }), denominator2 ({ one });

    const auto multiplyIn = [] (const auto& path, Polynomial<float>& numerator, Polynomial<float>& denominator)
    {
        for (auto* section : path)
        {
            const auto* c = section->getRawCoefficients();

            if (section->getFilterOrder() == 1)
            {
                numerator = numerator.getProductWith (Polynomial<float> ({ c[0], c[1] }));
                denominator = denominator.getProductWith (Polynomial<float> ({ one, c[2] }));
            }
            else
            {
                numerator = numerator.getProductWith (Polynomial<float> ({ c[0], c[1], c[2] }));
                denominator = denominator.getProductWith (Polynomial<float> ({ one, c[3], c[4] }));
            }
        }
    };

    multiplyIn (structure.directPath, numerator1, denominator1);
    multiplyIn (structure.delayedPath, numerator2, denominator2);

    auto numerator = numerator1.getProductWith (denominator2).getSumWith (numerator2.getProductWith (denominator1));
    auto denominator = denominator1.getProductWith (denominator2);

    Coefficients<float> result;
    result.coefficients.clear();
    const auto inversion = one / denominator[0];

    for (int i = 0; i <= numerator.getOrder(); ++i)
        result.coefficients.add (numerator[i] * inversion);

    for (int i = 1; i <= denominator.getOrder(); ++i)
        result.coefficients.add (denominator[i] * inversion);

    return result;
}

float latencyOf (const Design::IIRPolyphaseAllpassStructure& structure)
{
    return static_cast<float> (-(equivalentFilter (structure).getPhaseForFrequency (0.0001, 1.0))
                               / (0.0001 * juce::MathConstants<double>::twoPi));
}

std::vector<float> allpassCoefficients (const Design::IIRPolyphaseAllpassStructure& structure, int& numDirect)
{
    std::vector<float> result;

    for (auto* section : structure.directPath)
        result.push_back (section->coefficients[0]);

    numDirect = (int) result.size();

    // The delayed path starts with its pure delay, which the polyphase form gets for free.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        result.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    return result;
}

//==============================================================================
// The kernels keep the lane arrays in memory and their lane loops rolled: GCC 12's loop
// vectoriser makes each such loop one vector operation, where its block vectoriser, given the
// unrolled loops, leaves most of the work scalar.
#if defined(__GNUC__) && ! defined(__clang__)
 #define VELTDSP_LANE_LOOP _Pragma ("GCC unroll 1")
#else
 #define VELTDSP_LANE_LOOP
#endif

// Frames of L lanes one after the other; the first A lanes are read and written.
template <int L, int A = L>
struct InterleavedFrames
{
    float* data;

    inline void load (int i, float* __restrict x) const noexcept
    {
        VELTDSP_LANE_LOOP
        for (int l = 0; l < A; ++l)
            x[l] = data[i * L + l];
    }

    inline void store (int i, const float* __restrict x) const noexcept
    {
        VELTDSP_LANE_LOOP
        for (int l = 0; l < A; ++l)
            data[i * L + l] = x[l];
    }
};

template <int L, typename Sample = float>
struct SeparateChannels
{
    std::array<Sample*, (size_t) L> channels;

    inline void load (int i, float* __restrict x) const noexcept
    {
        for (int l = 0; l < L; ++l)
            x[l] = channels[(size_t) l][i];
    }

    inline void store (int i, const float* __restrict x) const noexcept
    {
        for (int l = 0; l < L; ++l)
            channels[(size_t) l][i] = x[l];
    }
};

// N cascaded first-order allpass sections on the first A lanes of one frame of L, in JUCE's
// arithmetic; N < 0 takes the count at run time.
template <int L, int A, int N>
inline void runSections (const float* __restrict alpha, float* __restrict state, float* __restrict x, int count) noexcept
{
    const auto numSections = N >= 0 ? N : count;

    for (int n = 0; n < numSections; ++n)
    {
        const auto a = alpha[n];
        auto* __restrict s = state + n * L;

        VELTDSP_LANE_LOOP
        for (int l = 0; l < A; ++l)
        {
            const auto output = a * x[l] + s[l];
            s[l] = x[l] - a * output;
            x[l] = output;
        }
    }
}

// One input frame gives two output frames: the direct path's, then the delayed path's.
template <int L, int D, int E, typename In, typename Out>
void upKernel (const float* __restrict alpha, float* __restrict state, int numDirect, int numDelayed,
               In in, Out out, int numFrames) noexcept
{
    const auto* delayedAlpha = alpha + numDirect;
    auto* delayedState = state + numDirect * L;

    for (int i = 0; i < numFrames; ++i)
    {
        alignas (16) float x[(size_t) L], y[(size_t) L];
        in.load (i, x);

        VELTDSP_LANE_LOOP
        for (int l = 0; l < L; ++l)
            y[l] = x[l];

        runSections<L, L, D> (alpha, state, x, numDirect);
        runSections<L, L, E> (delayedAlpha, delayedState, y, numDelayed);
        out.store (2 * i, x);
        out.store (2 * i + 1, y);
    }
}

// Two input frames give one output frame; the delayed path's result waits one output sample.
// Only the first A of the L lanes are run.
template <int L, int A, int D, int E, typename In, typename Out>
void downKernel (const float* __restrict alpha, float* __restrict state, int numDirect, int numDelayed,
                 float* __restrict delay, In in, Out out, int numFrames) noexcept
{
    const auto* delayedAlpha = alpha + numDirect;
    auto* delayedState = state + numDirect * L;

    for (int i = 0; i < numFrames; ++i)
    {
        alignas (16) float x[(size_t) L], y[(size_t) L];
        in.load (2 * i, x);
        in.load (2 * i + 1, y);
        runSections<L, A, D> (alpha, state, x, numDirect);
        runSections<L, A, E> (delayedAlpha, delayedState, y, numDelayed);

        VELTDSP_LANE_LOOP
        for (int l = 0; l < A; ++l)
        {
            x[l] = (delay[l] + x[l]) * 0.5f;
            delay[l] = y[l];
        }

        out.store (i, x);
    }
}

// The section counts JUCE's maximum-quality designs give get kernels of their own.
template <int L, typename In, typename Out>
void runUp (const float* alpha, float* state, int numDirect, int numDelayed, In in, Out out, int numFrames) noexcept
{
    const auto run = [&] (auto kernel) { kernel (alpha, state, numDirect, numDelayed, in, out, numFrames); };

    switch (numDirect * 100 + numDelayed)
    {
        case 403: run (upKernel<L, 4, 3, In, Out>); break;
        case 302: run (upKernel<L, 3, 2, In, Out>); break;
        case 202: run (upKernel<L, 2, 2, In, Out>); break;
        default:  run (upKernel<L, -1, -1, In, Out>); break;
    }
}

template <int L, int A, typename In, typename Out>
void runDown (const float* alpha, float* state, int numDirect, int numDelayed, float* delay,
              In in, Out out, int numFrames) noexcept
{
    const auto run = [&] (auto kernel) { kernel (alpha, state, numDirect, numDelayed, delay, in, out, numFrames); };

    switch (numDirect * 100 + numDelayed)
    {
        case 303: run (downKernel<L, A, 3, 3, In, Out>); break;
        case 202: run (downKernel<L, A, 2, 2, In, Out>); break;
        case 201: run (downKernel<L, A, 2, 1, In, Out>); break;
        default:  run (downKernel<L, A, -1, -1, In, Out>); break;
    }
}

// JUCE_SNAP_TO_ZERO, NaN included.
void snapToZero (std::vector<float>& values) noexcept
{
    for (auto& x : values)
        x = (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f;
}

// Lanes [firstLane, L) of numFrames interleaved frames (samples, or states section by section)
// into a store and back.
template <int L>
float* keepLanes (const float* frames, float* kept, int firstLane, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
        for (int l = firstLane; l < L; ++l)
            *kept++ = frames[i * L + l];

    return kept;
}

template <int L>
const float* restoreLanes (float* frames, const float* kept, int firstLane, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
        for (int l = firstLane; l < L; ++l)
            frames[i * L + l] = *kept++;

    return kept;
}
} // namespace

//==============================================================================
HalfBandStageDesign HalfBandStageDesign::make (int stageIndex)
{
    // Oversampling's constructor, maximum quality: the first stage has half the transition band.
    const auto widthScale = stageIndex == 0 ? 0.5f : 1.0f;
    const auto widthUp = 0.10f * widthScale;
    const auto widthDown = 0.12f * widthScale;
    const auto gainUp = -90.0f + 10.0f * (float) stageIndex;
    const auto gainDown = -75.0f + 10.0f * (float) stageIndex;

    const auto structureUp = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (widthUp, gainUp);
    const auto structureDown = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (widthDown, gainDown);

    HalfBandStageDesign design;
    design.latency = latencyOf (structureUp);
    design.latency += latencyOf (structureDown);
    design.up = allpassCoefficients (structureUp, design.upDirect);
    design.down = allpassCoefficients (structureDown, design.downDirect);
    return design;
}

//==============================================================================
template <int Lanes>
void HalfBandOversampler<Lanes>::prepare (int factorExponent, int maximumBlockSizeToUse)
{
    jassert (factorExponent >= 1 && factorExponent <= 4);
    maximumBlockSize = std::max (1, maximumBlockSizeToUse);
    stages.assign ((size_t) factorExponent, {});

    latency = 0.0f;
    int order = 1;

    for (int k = 0; k < factorExponent; ++k)
    {
        auto design = HalfBandStageDesign::make (k);
        auto& stage = stages[(size_t) k];

        stage.upCoefficients = std::move (design.up);
        stage.downCoefficients = std::move (design.down);
        stage.upDirect = design.upDirect;
        stage.downDirect = design.downDirect;
        stage.upState.resize (stage.upCoefficients.size() * Lanes);
        stage.downState.resize (stage.downCoefficients.size() * Lanes);

        if (k + 1 < factorExponent)
            stage.output.resize ((size_t) (maximumBlockSize << (k + 1)) * Lanes);

        order *= 2;
        latency += design.latency / (float) order;
    }

    const auto upsampledLength = (size_t) (maximumBlockSize << factorExponent);
    upsampled.resize (upsampledLength * Lanes);

    for (size_t l = 0; l < (size_t) Lanes; ++l)
        upsampledPointers[l] = upsampled.data() + l * upsampledLength;

    silence.resize ((size_t) maximumBlockSize);
    discard.resize (upsampledLength);
    keptSamples.resize ((size_t) maximumBlockSize * 2 * Lanes);
    size_t mostSections = 0;

    for (const auto& stage : stages)
        mostSections = std::max ({ mostSections, stage.upCoefficients.size(), stage.downCoefficients.size() });

    keptState.resize ((mostSections + 1) * Lanes);

    reset();
}

template <int Lanes>
void HalfBandOversampler<Lanes>::reset() noexcept
{
    for (auto& stage : stages)
    {
        std::fill (stage.upState.begin(), stage.upState.end(), 0.0f);
        std::fill (stage.downState.begin(), stage.downState.end(), 0.0f);
        std::fill (stage.output.begin(), stage.output.end(), 0.0f);
        stage.delay.fill (0.0f);
    }

    std::fill (upsampled.begin(), upsampled.end(), 0.0f);
}

template <int Lanes>
void HalfBandOversampler<Lanes>::processSamplesUp (const float* const* channels, int numChannels, int numSamples,
                                                    bool endOfBlock, int outputOffset) noexcept
{
    jassert (numChannels >= 0 && numChannels <= Lanes && outputOffset >= 0
            && outputOffset + numSamples <= maximumBlockSize);

    using Interleaved = InterleavedFrames<Lanes>;
    using Separate = SeparateChannels<Lanes>;

    const auto numStages = (int) stages.size();
    const auto partial = numChannels < Lanes;
    auto& first = stages.front();
    const auto firstSections = (int) first.upCoefficients.size();

    SeparateChannels<Lanes, const float> input;

    for (int l = 0; l < Lanes; ++l)
        input.channels[(size_t) l] = l < numChannels ? channels[l] : silence.data();

    Separate top { upsampledPointers };

    for (auto& channel : top.channels)
        channel += outputOffset * getFactor();

    // JUCE's first stage leaves the channels it is not given alone, state and output.
    if (partial)
    {
        keepLanes<Lanes> (first.upState.data(), keptState.data(), numChannels, firstSections);

        if (numStages > 1)
            keepLanes<Lanes> (first.output.data(), keptSamples.data(), numChannels, 2 * numSamples);
        else
            for (int l = numChannels; l < Lanes; ++l)
                top.channels[(size_t) l] = discard.data();
    }

    for (int k = 0; k < numStages; ++k)
    {
        auto& stage = stages[(size_t) k];
        const auto numFrames = numSamples << k;
        const auto numDelayed = (int) stage.upCoefficients.size() - stage.upDirect;
        const auto* alpha = stage.upCoefficients.data();
        auto* state = stage.upState.data();
        const auto last = k + 1 == numStages;

        if (k == 0 && last)
            runUp<Lanes> (alpha, state, stage.upDirect, numDelayed, input, top, numFrames);
        else if (k == 0)
            runUp<Lanes> (alpha, state, stage.upDirect, numDelayed, input, Interleaved { stage.output.data() }, numFrames);
        else if (last)
            runUp<Lanes> (alpha, state, stage.upDirect, numDelayed, Interleaved { stages[(size_t) k - 1].output.data() },
                          top, numFrames);
        else
            runUp<Lanes> (alpha, state, stage.upDirect, numDelayed, Interleaved { stages[(size_t) k - 1].output.data() },
                          Interleaved { stage.output.data() }, numFrames);

        if (k == 0 && partial)
        {
            restoreLanes<Lanes> (first.upState.data(), keptState.data(), numChannels, firstSections);

            if (numStages > 1)
                restoreLanes<Lanes> (first.output.data(), keptSamples.data(), numChannels, 2 * numSamples);
        }

        if (endOfBlock)
            snapToZero (stage.upState);
    }
}

template <int Lanes>
void HalfBandOversampler<Lanes>::processSamplesDown (float* const* channels, int numChannels, int numSamples) noexcept
{
    jassert (numChannels >= 0 && numChannels <= Lanes && numSamples <= maximumBlockSize);

    using Interleaved = InterleavedFrames<Lanes>;
    using Separate = SeparateChannels<Lanes>;

    const auto numStages = (int) stages.size();
    const Separate top { upsampledPointers };

    // From the highest rate down: each stage filters its own output-rate samples into the
    // buffer of the stage below, the first stage into the channels.
    for (int k = numStages - 1; k > 0; --k)
    {
        auto& stage = stages[(size_t) k];
        const auto numDelayed = (int) stage.downCoefficients.size() - stage.downDirect;
        const Interleaved below { stages[(size_t) k - 1].output.data() };
        const auto run = [&] (auto in)
        {
            runDown<Lanes, Lanes> (stage.downCoefficients.data(), stage.downState.data(), stage.downDirect, numDelayed,
                            stage.delay.data(), in, below, numSamples << k);
        };

        if (k + 1 == numStages)
            run (top);
        else
            run (Interleaved { stage.output.data() });

        snapToZero (stage.downState);
    }

    auto& first = stages.front();
    const auto firstSections = (int) first.downCoefficients.size();
    const auto partial = numChannels < Lanes;
    Separate output;

    for (int l = 0; l < Lanes; ++l)
        output.channels[(size_t) l] = l < numChannels ? channels[l] : discard.data();

    // JUCE's first stage leaves the state of the channels it is not given alone.
    if (partial)
    {
        auto* kept = keepLanes<Lanes> (first.downState.data(), keptState.data(), numChannels, firstSections);
        keepLanes<Lanes> (first.delay.data(), kept, numChannels, 1);
    }

    const auto numDelayed = firstSections - first.downDirect;

    if (numStages == 1)
        runDown<Lanes, Lanes> (first.downCoefficients.data(), first.downState.data(), first.downDirect, numDelayed,
                        first.delay.data(), top, output, numSamples);
    else
        runDown<Lanes, Lanes> (first.downCoefficients.data(), first.downState.data(), first.downDirect, numDelayed,
                        first.delay.data(), Interleaved { first.output.data() }, output, numSamples);

    if (partial)
    {
        const auto* kept = restoreLanes<Lanes> (first.downState.data(), keptState.data(), numChannels, firstSections);
        restoreLanes<Lanes> (first.delay.data(), kept, numChannels, 1);
    }

    snapToZero (first.downState);
}

template <int Lanes>
void HalfBandOversampler<Lanes>::processLeadingLanesDown (float* const* channels, int numChannels,
                                                          int numSamples) noexcept
{
    jassert (numChannels >= 0 && numChannels <= Lanes && numSamples <= maximumBlockSize);

    switch (numChannels)
    {
        case 1: downLeadingLanes<1> (channels, numSamples); break;
        case 2: downLeadingLanes<std::min (2, Lanes)> (channels, numSamples); break;
        case 4: downLeadingLanes<std::min (4, Lanes)> (channels, numSamples); break;
        default: processSamplesDown (channels, numChannels, numSamples); break;
    }
}

template <int Lanes>
template <int Active>
void HalfBandOversampler<Lanes>::downLeadingLanes (float* const* channels, int numSamples) noexcept
{
    using Interleaved = InterleavedFrames<Lanes, Active>;
    using Separate = SeparateChannels<Active>;

    const auto numStages = (int) stages.size();
    Separate top, output;

    for (size_t l = 0; l < (size_t) Active; ++l)
    {
        top.channels[l] = upsampledPointers[l];
        output.channels[l] = channels[l];
    }

    // As processSamplesDown, on fewer lanes.
    for (int k = numStages - 1; k >= 0; --k)
    {
        auto& stage = stages[(size_t) k];
        const auto numDelayed = (int) stage.downCoefficients.size() - stage.downDirect;
        const auto run = [&] (auto in, auto out)
        {
            runDown<Lanes, Active> (stage.downCoefficients.data(), stage.downState.data(), stage.downDirect, numDelayed,
                                    stage.delay.data(), in, out, numSamples << k);
        };

        const auto fromTop = k + 1 == numStages;

        if (k > 0 && fromTop)
            run (top, Interleaved { stages[(size_t) k - 1].output.data() });
        else if (k > 0)
            run (Interleaved { stage.output.data() }, Interleaved { stages[(size_t) k - 1].output.data() });
        else if (fromTop)
            run (top, output);
        else
            run (Interleaved { stage.output.data() }, output);

        snapToZero (stage.downState);
    }
}

template class HalfBandOversampler<1>;
template class HalfBandOversampler<2>;
template class HalfBandOversampler<4>;
template class HalfBandOversampler<5>;
template class HalfBandOversampler<8>;
} // namespace veltdsp
