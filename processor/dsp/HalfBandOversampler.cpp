// The filter kernels are compiled once per instruction set (a portable fallback, SSSE3, SSE4,
// AVX2, AVX-512) through Highway's foreach_target, and the best one the CPU has is chosen at run
// time; the rest of this file is compiled once.
#undef HWY_TARGET_INCLUDE
// foreach_target re-includes this file once per target. The guard below and HWY_ONCE make the
// shared parts compile only once.
#define HWY_TARGET_INCLUDE "processor/dsp/HalfBandOversampler.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include <cstddef>
#include <type_traits>

#ifndef VELTDSP_HALF_BAND_JOB
#define VELTDSP_HALF_BAND_JOB
namespace veltdsp::halfband
{
// One stage's filters over numFrames frames: up, each input frame gives two output frames; down,
// two input frames give one. Input and output are interleaved frames of the stride, or one
// pointer per lane (the caller's channels and the up-sampled buffers).
struct Job
{
    const float* alpha = nullptr; // numDirect of the direct path, then numDelayed
    float* state = nullptr;       // [section][stride]
    float* delay = nullptr;       // [stride], going down only
    // numFrames counts input frames going up, which give twice as many output frames, and output
    // frames going down, which read twice as many input frames.
    int numDirect = 0, numDelayed = 0, numFrames = 0;
    // For input, one of inFrames and inChannels is used, and the same holds for output; withAccess
    // picks the kernel variant by whether the channel pointers are null.
    const float* inFrames = nullptr;
    const float* const* inChannels = nullptr;
    float* outFrames = nullptr;
    float* const* outChannels = nullptr;
};

// A kernel runs `width` lanes (a power of two, vectors of up to that many) of frames `stride`
// floats apart; with separate channels, the first `channels` of them are read and written.
constexpr int layoutOf (int width, int stride, int channels) noexcept
{
    // Packs the three numbers as decimal digits into one switch key. For example, width 8, stride
    // 8 and 5 channels give (80 + 8) * 10 + 5 = 885. Keys stay distinct while stride and channels
    // are single digits.
    return (width * 10 + stride) * 10 + channels;
}
} // namespace veltdsp::halfband
#endif

// Everything up to HWY_AFTER_NAMESPACE is compiled once per target, inside that target's own
// namespace.
HWY_BEFORE_NAMESPACE();
namespace veltdsp
{
namespace halfband
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// W lanes of one frame, in as many vectors as this instruction set needs (two of four lanes on
// SSE for eight, one on AVX2).
template <int W>
struct Lanes
{
    using D = hn::CappedTag<float, (size_t) W>;
    using V = hn::Vec<D>;
    // On a four-lane target, W = 8 gives perVector 4 and vectors 2. W = 1 gives a single one-lane
    // vector. The assert requires W to split evenly into whole vectors.
    static constexpr int perVector = (int) hn::MaxLanes (D());
    static constexpr int vectors = W / perVector;
    static_assert (vectors * perVector == W);
};

// Frames of W floats in memory, W apart in a local tile or S apart in the stage buffers.
template <int W>
struct FrameAccess
{
    using L = Lanes<W>;

    static HWY_INLINE void load (const float* frame, typename L::V* x) noexcept
    {
        const typename L::D d;
        for (int j = 0; j < L::vectors; ++j)
            x[j] = hn::LoadU (d, frame + j * L::perVector);
    }

    static HWY_INLINE void store (float* frame, const typename L::V* x) noexcept
    {
        const typename L::D d;
        for (int j = 0; j < L::vectors; ++j)
            hn::StoreU (x[j], d, frame + j * L::perVector);
    }
};

// Groups of four frames between C separate channels and frames of W floats (lanes past the
// channels zero), turned round in registers: a frame is written and read back whole, in the
// vectors the filters load, so that the loads are served by the stores.
template <int W, int C>
struct Transpose
{
    using L = Lanes<W>;
    using D4 = hn::CappedTag<float, 4>;
#if HWY_TARGET == HWY_SCALAR
    static constexpr bool byVectors = false;
#else
    // Register transposition needs four-lane vectors and at least two lanes per W-lane vector. W =
    // 1 and the scalar target fall back to the element loops.
    static constexpr bool byVectors = W >= 2 && hn::MaxLanes (D4()) == 4 && L::perVector >= 2;
#endif

    static HWY_INLINE void toFrames (const float* const* channels, int i, float* frames) noexcept
    {
        if constexpr (! byVectors)
        {
            // Lanes past C are filled with zeros, so those lanes filter silence.
            for (int f = 0; f < 4; ++f)
                for (int l = 0; l < W; ++l)
                    frames[f * W + l] = l < C ? channels[l][i + f] : 0.0f;
        }
#if HWY_TARGET != HWY_SCALAR
        else if constexpr (W == 2)
        {
            const D4 d4;
            const hn::CappedTag<float, 2> d2;
            // With a = a0..a3 and b = b0..b3, the interleaves give a0 b0 a1 b1 and a2 b2 a3 b3.
            // Their halves are the four two-float frames.
            const auto a = hn::LoadU (d4, channels[0] + i), b = hn::LoadU (d4, channels[1] + i);
            const auto t0 = hn::InterleaveLower (d4, a, b), t1 = hn::InterleaveUpper (d4, a, b);
            hn::StoreU (hn::LowerHalf (d2, t0), d2, frames);
            hn::StoreU (hn::UpperHalf (d2, t0), d2, frames + 2);
            hn::StoreU (hn::LowerHalf (d2, t1), d2, frames + 4);
            hn::StoreU (hn::UpperHalf (d2, t1), d2, frames + 6);
        }
        else
        {
            // Each quad of four channels turns from four samples per channel into four frames of
            // four lanes. On an eight-lane target, Combine joins quad 0 as the lower half and quad
            // 1 as the upper half of one frame vector.
            constexpr int quads = W / 4;
            hn::Vec<D4> frameQuads[(size_t) quads][4];

            for (int q = 0; q < quads; ++q)
                transposeQuad (channels, i, 4 * q, frameQuads[q]);

            for (int f = 0; f < 4; ++f)
            {
                if constexpr (L::perVector == 8)
                    hn::StoreU (hn::Combine (typename L::D(), frameQuads[1][f], frameQuads[0][f]), typename L::D(), frames + f * W);
                else
                    for (int q = 0; q < quads; ++q)
                        hn::StoreU (frameQuads[q][f], D4(), frames + f * W + 4 * q);
            }
        }
#endif
    }

    static HWY_INLINE void toChannels (const float* frames, float* const* channels, int i) noexcept
    {
        if constexpr (! byVectors)
        {
            for (int f = 0; f < 4; ++f)
                for (int l = 0; l < C; ++l)
                    channels[l][i + f] = frames[f * W + l];
        }
#if HWY_TARGET != HWY_SCALAR
        else if constexpr (W == 2)
        {
            const D4 d4;
            const hn::CappedTag<float, 2> d2;
            // t0 holds frames 0 and 1 as a0 b0 a1 b1. ConcatEven then collects the first channel's
            // four samples and ConcatOdd the second's.
            const auto t0 = hn::Combine (d4, hn::LoadU (d2, frames + 2), hn::LoadU (d2, frames));
            const auto t1 = hn::Combine (d4, hn::LoadU (d2, frames + 6), hn::LoadU (d2, frames + 4));
            hn::StoreU (hn::ConcatEven (d4, t1, t0), d4, channels[0] + i);
            hn::StoreU (hn::ConcatOdd (d4, t1, t0), d4, channels[1] + i);
        }
        else
        {
            constexpr int quads = W / 4;
            hn::Vec<D4> frameQuads[(size_t) quads][4];

            for (int f = 0; f < 4; ++f)
            {
                if constexpr (L::perVector == 8)
                {
                    const auto v = hn::LoadU (typename L::D(), frames + f * W);
                    frameQuads[0][f] = hn::LowerHalf (D4(), v);
                    frameQuads[1][f] = hn::UpperHalf (D4(), v);
                }
                else
                    for (int q = 0; q < quads; ++q)
                        frameQuads[q][f] = hn::LoadU (D4(), frames + f * W + 4 * q);
            }

            for (int q = 0; q < quads; ++q)
            {
                hn::Vec<D4> rows[4];
                transpose (frameQuads[q], rows);

                // Only rows of real channels are stored, so spare lanes never reach the caller's
                // buffers. With C = 5, for example, the second quad stores a single row.
                for (int r = 0; r < 4 && 4 * q + r < C; ++r)
                    hn::StoreU (rows[r], D4(), channels[4 * q + r] + i);
            }
        }
#endif
    }

#if HWY_TARGET != HWY_SCALAR
private:
    template <class V>
    static HWY_INLINE void transpose (const V* rows, V* columns) noexcept
    {
        const D4 d4;
        // Column k gets element k of each of the four rows. For example, the lower halves of t0
        // and t1 give r0[0] r1[0] r2[0] r3[0].
        const auto t0 = hn::InterleaveLower (d4, rows[0], rows[1]), t1 = hn::InterleaveLower (d4, rows[2], rows[3]);
        const auto t2 = hn::InterleaveUpper (d4, rows[0], rows[1]), t3 = hn::InterleaveUpper (d4, rows[2], rows[3]);
        columns[0] = hn::ConcatLowerLower (d4, t1, t0);
        columns[1] = hn::ConcatUpperUpper (d4, t1, t0);
        columns[2] = hn::ConcatLowerLower (d4, t3, t2);
        columns[3] = hn::ConcatUpperUpper (d4, t3, t2);
    }

    template <class V>
    static HWY_INLINE void transposeQuad (const float* const* channels, int i, int firstLane, V* frameQuads) noexcept
    {
        const D4 d4;
        V rows[4];

        for (int r = 0; r < 4; ++r)
            rows[r] = firstLane + r < C ? hn::LoadU (d4, channels[firstLane + r] + i) : hn::Zero (d4);

        transpose (rows, frameQuads);
    }
#endif
};

// One first-order allpass section in JUCE's arithmetic, the multiplications and additions apart
// as JUCE rounds them (no fused multiply-add).
template <class V, int Vectors>
HWY_INLINE void section (V alpha, V* state, V* x) noexcept
{
    for (int j = 0; j < Vectors; ++j)
    {
        // Allpass recursion y = alpha x + s, s' = x - alpha y. This is the first-order bank's form
        // with b0 = alpha, b1 = 1 and a1 = alpha.
        const auto output = hn::Add (hn::Mul (alpha, x[j]), state[j]);
        state[j] = hn::Sub (x[j], hn::Mul (alpha, output));
        x[j] = output;
    }
}

// The states of N cascaded sections, held in registers across the frames.
template <int W, int S, int N>
struct Sections
{
    using L = Lanes<W>;
    using V = typename L::V;
    // Keeps the arrays non-empty when N is 0; the loops over N then do nothing.
    static constexpr size_t count = N > 0 ? (size_t) N : 1;

    V alpha[count];
    V state[count][(size_t) L::vectors];

    // Broadcasts each section's coefficient to all lanes and loads its state row, rows S floats
    // apart. The count argument is unused because N is fixed.
    HWY_INLINE Sections (const float* coefficients, const float* states, int) noexcept
    {
        const typename L::D d;
        for (int n = 0; n < N; ++n)
        {
            alpha[n] = hn::Set (d, coefficients[n]);
            FrameAccess<W>::load (states + n * S, state[n]);
        }
    }

    // Writes the register states back. Without it, the next block would resume from the states of
    // the block before.
    HWY_INLINE void save (float* states) const noexcept
    {
        for (int n = 0; n < N; ++n)
            FrameAccess<W>::store (states + n * S, state[n]);
    }

    HWY_INLINE void run (V* x) noexcept
    {
        for (int n = 0; n < N; ++n)
            section<V, L::vectors> (alpha[n], state[n], x);
    }
};

// Section counts known only at run time: the states stay in memory.
template <int W, int S>
struct SectionsInMemory
{
    using L = Lanes<W>;
    using V = typename L::V;

    const float* coefficients;
    float* states;
    int count;

    HWY_INLINE SectionsInMemory (const float* c, float* s, int n) noexcept : coefficients (c), states (s), count (n) {}
    // Nothing to write here, because run stores each section's state after every frame.
    HWY_INLINE void save (float*) const noexcept {}

    HWY_INLINE void run (V* x) noexcept
    {
        const typename L::D d;

        // Every frame loads and stores each section's state. This is the memory traffic that the
        // fixed-count Sections avoids by holding states in registers.
        for (int n = 0; n < count; ++n)
        {
            V state[(size_t) L::vectors];
            FrameAccess<W>::load (states + n * S, state);
            section<V, L::vectors> (hn::Set (d, coefficients[n]), state, x);
            FrameAccess<W>::store (states + n * S, state);
        }
    }
};

// A count of -1 selects the run-time form for that path. The delayed path's coefficients and state
// rows begin after the direct path's numDirect entries.
template <int W, int S, int ND, int NE>
struct Filters
{
    using Direct = std::conditional_t<(ND >= 0), Sections<W, S, ND>, SectionsInMemory<W, S>>;
    using Delayed = std::conditional_t<(NE >= 0), Sections<W, S, NE>, SectionsInMemory<W, S>>;

    Direct direct;
    Delayed delayed;
    float* state;
    int numDirect;

    explicit HWY_INLINE Filters (const Job& job) noexcept
        : direct (job.alpha, job.state, job.numDirect),
          delayed (job.alpha + job.numDirect, job.state + job.numDirect * S, job.numDelayed),
          state (job.state), numDirect (job.numDirect)
    {
    }

    HWY_INLINE void save() const noexcept
    {
        direct.save (state);
        delayed.save (state + numDirect * S);
    }
};

// One input frame gives two output frames: the direct path's, then the delayed path's.
template <int W, int S, int C, int ND, int NE, bool SeparateIn, bool SeparateOut>
void upKernel (const Job& job) noexcept
{
    using L = Lanes<W>;
    using V = typename L::V;
    using T = Transpose<W, C>;
    // Separate channels go through local tiles of W-float frames. Interleaved stage buffers are
    // read and written in place, S floats per frame.
    constexpr int inStride = SeparateIn ? W : S, outStride = SeparateOut ? W : S;
    Filters<W, S, ND, NE> filters (job);

    // x runs through the direct path and its copy y through the delayed path. Output frame 2i is
    // the direct result and 2i + 1 the delayed one.
    const auto step = [&] (const float* in, float* out)
    {
        V x[(size_t) L::vectors], y[(size_t) L::vectors];
        FrameAccess<W>::load (in, x);

        for (int j = 0; j < L::vectors; ++j)
            y[j] = x[j];

        filters.direct.run (x);
        filters.delayed.run (y);
        FrameAccess<W>::store (out, x);
        FrameAccess<W>::store (out + outStride, y);
    };

    // Holds four input frames and their eight output frames. With separate output, the eight
    // frames go back as two groups of four samples, at 2i and 2i + 4.
    HWY_ALIGN float inTile[(size_t) (4 * W)], outTile[(size_t) (8 * W)];
    int i = 0;

    // Works in groups of four frames so Transpose moves four samples per channel at once. For
    // example, 10 frames run as frames 0-3 and 4-7, then 8 and 9 singly.
    for (; i + 4 <= job.numFrames; i += 4)
    {
        const float* in = inTile;
        float* out = outTile;

        if constexpr (SeparateIn)
            T::toFrames (job.inChannels, i, inTile);
        else
            in = job.inFrames + i * S;

        if constexpr (! SeparateOut)
            out = job.outFrames + 2 * i * S;

        for (int f = 0; f < 4; ++f)
            step (in + f * inStride, out + 2 * f * outStride);

        if constexpr (SeparateOut)
        {
            T::toChannels (outTile, job.outChannels, 2 * i);
            T::toChannels (outTile + 4 * W, job.outChannels, 2 * i + 4);
        }
    }

    // The last frames one at a time.
    for (; i < job.numFrames; ++i)
    {
        float* out = outTile;

        // The tail gathers one frame at a time with spare lanes zeroed, and writes its two output
        // frames to samples 2i and 2i + 1.
        if constexpr (SeparateIn)
            for (int l = 0; l < W; ++l)
                inTile[l] = l < C ? job.inChannels[l][i] : 0.0f;

        if constexpr (! SeparateOut)
            out = job.outFrames + 2 * i * S;

        step (SeparateIn ? inTile : job.inFrames + i * S, out);

        if constexpr (SeparateOut)
            for (int l = 0; l < C; ++l)
            {
                job.outChannels[l][2 * i] = outTile[l];
                job.outChannels[l][2 * i + 1] = outTile[outStride + l];
            }
    }

    // States are written back once, after the whole job, so the next call on this stage resumes
    // from them.
    filters.save();
}

// Two input frames give one output frame; the delayed path's result waits one output sample.
template <int W, int S, int C, int ND, int NE, bool SeparateIn, bool SeparateOut>
void downKernel (const Job& job) noexcept
{
    using L = Lanes<W>;
    using V = typename L::V;
    using T = Transpose<W, C>;
    constexpr int inStride = SeparateIn ? W : S, outStride = SeparateOut ? W : S;
    Filters<W, S, ND, NE> filters (job);
    // Each output is (previous delayed result + current direct result) * 0.5. For example, a delay
    // of 0.2 and a direct value of 0.4 give 0.3.
    const auto half = hn::Set (typename L::D(), 0.5f);
    V delay[(size_t) L::vectors];
    // The carried delayed-path value comes in from the job and goes back at the end, so it crosses
    // block boundaries.
    FrameAccess<W>::load (job.delay, delay);

    const auto step = [&] (const float* in, float* out)
    {
        V x[(size_t) L::vectors], y[(size_t) L::vectors];
        FrameAccess<W>::load (in, x);
        FrameAccess<W>::load (in + inStride, y);
        filters.direct.run (x);
        filters.delayed.run (y);

        for (int j = 0; j < L::vectors; ++j)
        {
            x[j] = hn::Mul (hn::Add (delay[j], x[j]), half);
            delay[j] = y[j];
        }

        FrameAccess<W>::store (out, x);
    };

    HWY_ALIGN float inTile[(size_t) (8 * W)], outTile[(size_t) (4 * W)];
    int i = 0;

    for (; i + 4 <= job.numFrames; i += 4)
    {
        const float* in = inTile;
        float* out = outTile;

        if constexpr (SeparateIn)
        {
            // Four output frames read eight input samples per channel, hence two transposes, at 2i
            // and 2i + 4.
            T::toFrames (job.inChannels, 2 * i, inTile);
            T::toFrames (job.inChannels, 2 * i + 4, inTile + 4 * W);
        }
        else
            in = job.inFrames + 2 * i * S;

        if constexpr (! SeparateOut)
            out = job.outFrames + i * S;

        for (int f = 0; f < 4; ++f)
            step (in + 2 * f * inStride, out + f * outStride);

        if constexpr (SeparateOut)
            T::toChannels (outTile, job.outChannels, i);
    }

    for (; i < job.numFrames; ++i)
    {
        if constexpr (SeparateIn)
            for (int l = 0; l < W; ++l)
            {
                // Sample 2i feeds the direct path and 2i + 1 the delayed path, with spare lanes
                // zeroed.
                inTile[l] = l < C ? job.inChannels[l][2 * i] : 0.0f;
                inTile[W + l] = l < C ? job.inChannels[l][2 * i + 1] : 0.0f;
            }

        step (SeparateIn ? inTile : job.inFrames + 2 * i * S, SeparateOut ? outTile : job.outFrames + i * S);

        if constexpr (SeparateOut)
            for (int l = 0; l < C; ++l)
                job.outChannels[l][i] = outTile[l];
    }

    filters.save();
    FrameAccess<W>::store (job.delay, delay);
}

template <template <int, int, int, int, int, bool, bool> class Kernel, int W, int S, int C, int ND, int NE>
void withAccess (const Job& job) noexcept
{
    const auto separateIn = job.inChannels != nullptr, separateOut = job.outChannels != nullptr;

    // Four pointer combinations give four instantiations, so each kernel's access pattern is fixed
    // at compile time.
    if (separateIn && separateOut)       Kernel<W, S, C, ND, NE, true, true>::run (job);
    else if (separateIn)                 Kernel<W, S, C, ND, NE, true, false>::run (job);
    else if (separateOut)                Kernel<W, S, C, ND, NE, false, true>::run (job);
    else                                 Kernel<W, S, C, ND, NE, false, false>::run (job);
}

// Class templates, so that withAccess can take the kernel as a template template parameter, which
// a function template cannot be.
template <int W, int S, int C, int ND, int NE, bool SeparateIn, bool SeparateOut>
struct Up
{
    static void run (const Job& job) noexcept { upKernel<W, S, C, ND, NE, SeparateIn, SeparateOut> (job); }
};

template <int W, int S, int C, int ND, int NE, bool SeparateIn, bool SeparateOut>
struct Down
{
    static void run (const Job& job) noexcept { downKernel<W, S, C, ND, NE, SeparateIn, SeparateOut> (job); }
};

// The section counts JUCE's maximum-quality designs give get kernels of their own in the
// layouts the signal chain runs (Fixed), except in the portable fallback, where vectors are
// arrays; the other layouts take their counts at run time. Every kernel is built for every
// instruction set: fixing them all would multiply the build's time for no gain where it matters.
constexpr bool fixedCounts = HWY_TARGET != HWY_EMU128 && HWY_TARGET != HWY_SCALAR;

template <int W, int S, int C, bool Fixed>
void up (const Job& job) noexcept
{
    if constexpr (Fixed && fixedCounts)
    {
        // Packs both counts into one key. For example, 4 direct and 3 delayed sections give 403.
        // Pairs not listed fall through to the run-time kernel.
        switch (job.numDirect * 100 + job.numDelayed)
        {
            case 403: withAccess<Up, W, S, C, 4, 3> (job); return;
            case 302: withAccess<Up, W, S, C, 3, 2> (job); return;
            case 202: withAccess<Up, W, S, C, 2, 2> (job); return;
            default: break;
        }
    }

    withAccess<Up, W, S, C, -1, -1> (job);
}

template <int W, int S, int C, bool Fixed>
void down (const Job& job) noexcept
{
    if constexpr (Fixed && fixedCounts)
    {
        switch (job.numDirect * 100 + job.numDelayed)
        {
            case 303: withAccess<Down, W, S, C, 3, 3> (job); return;
            case 202: withAccess<Down, W, S, C, 2, 2> (job); return;
            case 201: withAccess<Down, W, S, C, 2, 1> (job); return;
            default: break;
        }
    }

    withAccess<Down, W, S, C, -1, -1> (job);
}

// The layouts HalfBandOversampler<1, 2, 4, 5, 8> asks for.
void RunUp (int layout, const Job& job)
{
    // The key must match one of these cases; any other layout stops at HWY_ASSERT.
    switch (layout)
    {
        case layoutOf (1, 1, 1): up<1, 1, 1, false> (job); break;
        case layoutOf (2, 2, 2): up<2, 2, 2, false> (job); break;
        case layoutOf (4, 4, 4): up<4, 4, 4, true> (job); break;   // mono
        case layoutOf (8, 8, 5): up<8, 8, 5, true> (job); break;   // stereo
        case layoutOf (8, 8, 8): up<8, 8, 8, false> (job); break;
        default: HWY_ASSERT (false);
    }
}

void RunDown (int layout, const Job& job)
{
    switch (layout)
    {
        case layoutOf (1, 1, 1): down<1, 1, 1, false> (job); break;
        case layoutOf (1, 2, 1): down<1, 2, 1, false> (job); break;
        case layoutOf (2, 2, 2): down<2, 2, 2, false> (job); break;
        case layoutOf (1, 4, 1): down<1, 4, 1, false> (job); break;
        case layoutOf (2, 4, 2): down<2, 4, 2, true> (job); break;   // mono
        case layoutOf (4, 4, 4): down<4, 4, 4, false> (job); break;
        case layoutOf (1, 8, 1): down<1, 8, 1, false> (job); break;
        case layoutOf (2, 8, 2): down<2, 8, 2, false> (job); break;
        case layoutOf (4, 8, 4): down<4, 8, 4, true> (job); break;   // stereo
        case layoutOf (8, 8, 5): down<8, 8, 5, false> (job); break;
        case layoutOf (8, 8, 8): down<8, 8, 8, false> (job); break;
        default: HWY_ASSERT (false);
    }
}

// NOLINTNEXTLINE(google-readability-namespace-comments)
} // namespace HWY_NAMESPACE
} // namespace halfband
} // namespace veltdsp
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "processor/dsp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace veltdsp
{
namespace halfband
{
// Builds one table entry per compiled target. HWY_DYNAMIC_DISPATCH calls the entry for the best
// target the CPU supports.
HWY_EXPORT (RunUp);
HWY_EXPORT (RunDown);

static void runUp (int layout, const Job& job) noexcept
{
    HWY_DYNAMIC_DISPATCH (RunUp) (layout, job);
}

static void runDown (int layout, const Job& job) noexcept
{
    HWY_DYNAMIC_DISPATCH (RunDown) (layout, job);
}
} // namespace halfband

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
            // Sections are read as first order (b0, b1, a1) or second order (b0, b1, b2, a1, a2),
            // with the leading denominator term taken as one.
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

    // Adding the two path filters N1/D1 and N2/D2 gives (N1 D2 + N2 D1) / (D1 D2).
    auto numerator = numerator1.getProductWith (denominator2).getSumWith (numerator2.getProductWith (denominator1));
    auto denominator = denominator1.getProductWith (denominator2);

    // Coefficients are stored as all numerator terms, then the denominator terms after the first,
    // each divided by denominator[0].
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
    // Group delay from the phase slope near DC at rate 1: delay = -phase / (2 pi 0.0001) samples.
    // For example, a phase of -0.0022 rad gives about 3.5 samples.
    return static_cast<float> (-(equivalentFilter (structure).getPhaseForFrequency (0.0001, 1.0))
                               / (0.0001 * juce::MathConstants<double>::twoPi));
}

std::vector<float> allpassCoefficients (const Design::IIRPolyphaseAllpassStructure& structure, int& numDirect)
{
    std::vector<float> result;

    // Only each section's first coefficient is kept; the kernels use it as the allpass alpha.
    for (auto* section : structure.directPath)
        result.push_back (section->coefficients[0]);

    numDirect = (int) result.size();

    // The delayed path starts with its pure delay, which the polyphase form gets for free.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        result.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    return result;
}

// JUCE_SNAP_TO_ZERO, NaN included.
void snapToZero (float* begin, float* end) noexcept
{
    // A NaN fails both comparisons and becomes zero, as does any value within 1e-8 of zero.
    for (auto* x = begin; x != end; ++x)
        *x = (*x < -1.0e-8f || *x > 1.0e-8f) ? *x : 0.0f;
}

// Lanes [firstLane, lastLane) of numFrames frames stride floats apart (samples, or states
// section by section) into a store and back.
float* keepLanes (const float* frames, int stride, int firstLane, int lastLane, float* kept, int numFrames) noexcept
{
    // Returns the position after the last kept float, so a second call can append. The down path
    // uses this to keep the delay row after the states.
    for (int i = 0; i < numFrames; ++i)
        for (int l = firstLane; l < lastLane; ++l)
            *kept++ = frames[i * stride + l];

    return kept;
}

const float* restoreLanes (float* frames, int stride, int firstLane, int lastLane, const float* kept, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
        for (int l = firstLane; l < lastLane; ++l)
            frames[i * stride + l] = *kept++;

    return kept;
}

// Sets only coefficients, states and counts. The caller adds the input and output pointers and,
// going down, the delay.
halfband::Job jobFor (const std::vector<float>& coefficients, int numDirect, float* state, int numFrames) noexcept
{
    halfband::Job job;
    job.alpha = coefficients.data();
    job.state = state;
    job.numDirect = numDirect;
    job.numDelayed = (int) coefficients.size() - numDirect;
    job.numFrames = numFrames;
    return job;
}
} // namespace

//==============================================================================
HalfBandStageDesign HalfBandStageDesign::make (int stageIndex)
{
    // Oversampling's constructor, maximum quality: the first stage has half the transition band.
    const auto widthScale = stageIndex == 0 ? 0.5f : 1.0f;
    // Stage 0 uses widths 0.05 and 0.06, later stages 0.10 and 0.12. The gain rises 10 dB per
    // stage, so stage 2 uses -70 dB up and -55 dB down.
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
void HalfBandOversampler<Lanes>::AlignedFloats::resize (std::size_t n)
{
    // Over-allocates by one cache line and starts data at the next 64-byte boundary. Storage 16
    // bytes past a boundary starts data (64 - 16) / 4 = 12 floats in. The assign reallocates and
    // zero-fills every time.
    constexpr std::size_t lineBytes = 64;
    storage.assign (n + lineBytes / sizeof (float), 0.0f);
    const auto misalignment = reinterpret_cast<std::uintptr_t> (storage.data()) % lineBytes;
    data = storage.data() + (lineBytes - misalignment) % lineBytes / sizeof (float);
    size = n;
}

template <int Lanes>
void HalfBandOversampler<Lanes>::prepare (int factorExponent, int maximumBlockSizeToUse)
{
    jassert (factorExponent >= 1 && factorExponent <= 4);
    maximumBlockSize = std::max (1, maximumBlockSizeToUse);
    stages.clear();
    // Stages are rebuilt from scratch, so each prepare redesigns every filter and allocates every
    // buffer again.
    stages.resize ((size_t) factorExponent);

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
        stage.upState.resize (stage.upCoefficients.size() * stride);
        stage.downState.resize (stage.downCoefficients.size() * stride);
        stage.delay.resize (stride);

        // The last stage writes straight into the per-lane upsampled buffers. Only the stages
        // below it need an output buffer, holding 2^(k+1) block lengths of frames.
        if (k + 1 < factorExponent)
            stage.output.resize ((size_t) (maximumBlockSize << (k + 1)) * stride);

        order *= 2;
        // Stage k runs at 2^(k+1) times the host rate, so its delay is divided by that to count in
        // host samples. For example, two stages add L0 / 2 + L1 / 4.
        latency += design.latency / (float) order;
    }

    // For example, a 512-sample block at factor exponent 3 gives 4096 samples per lane.
    const auto upsampledLength = (size_t) (maximumBlockSize << factorExponent);
    upsampled.resize (upsampledLength * Lanes);

    for (size_t l = 0; l < (size_t) Lanes; ++l)
        upsampledPointers[l] = upsampled.data() + l * upsampledLength;

    // silence is read as the input of lanes past numChannels and is never written in this file.
    // discard takes the output of lanes that have no caller channel.
    silence.resize ((size_t) maximumBlockSize);
    discard.resize (upsampledLength);
    // Room for the first stage's output on spare lanes: twice the block length for each lane.
    keptSamples.resize ((size_t) maximumBlockSize * 2 * Lanes);
    size_t mostSections = 0;

    for (const auto& stage : stages)
        mostSections = std::max ({ mostSections, stage.upCoefficients.size(), stage.downCoefficients.size() });

    // The first stage's state rows plus one extra row, for the delay the down path keeps after
    // them.
    keptState.resize ((mostSections + 1) * Lanes);

    reset();
}

template <int Lanes>
void HalfBandOversampler<Lanes>::reset() noexcept
{
    // The lanes past the channels stay zero for good.
    for (auto& stage : stages)
    {
        std::fill (stage.upState.begin(), stage.upState.end(), 0.0f);
        std::fill (stage.downState.begin(), stage.downState.end(), 0.0f);
        std::fill (stage.output.begin(), stage.output.end(), 0.0f);
        std::fill (stage.delay.begin(), stage.delay.end(), 0.0f);
    }

    std::fill (upsampled.begin(), upsampled.end(), 0.0f);
}

template <int Lanes>
void HalfBandOversampler<Lanes>::processSamplesUp (const float* const* channels, int numChannels, int numSamples,
                                                    bool endOfBlock, int outputOffset) noexcept
{
    jassert (numChannels >= 0 && numChannels <= Lanes && outputOffset >= 0
            && outputOffset + numSamples <= maximumBlockSize);

    // The kernel always runs every lane at full width. Partial channel counts are handled by
    // keeping and restoring the spare lanes.
    constexpr auto layout = halfband::layoutOf (stride, stride, Lanes);
    const auto numStages = (int) stages.size();
    const auto partial = numChannels < Lanes;
    auto& first = stages.front();
    const auto firstSections = (int) first.upCoefficients.size();

    std::array<const float*, (size_t) Lanes> input;
    std::array<float*, (size_t) Lanes> top;

    for (int l = 0; l < Lanes; ++l)
    {
        input[(size_t) l] = l < numChannels ? channels[l] : silence.data();
        // outputOffset counts host samples and is scaled by getFactor(). For example, an offset of
        // 64 at a factor of 4 starts at upsampled sample 256.
        top[(size_t) l] = upsampledPointers[(size_t) l] + outputOffset * getFactor();
    }

    // JUCE's first stage leaves the channels it is not given alone, state and output.
    if (partial)
    {
        // The kernel writes every lane, so the spare lanes' first-stage states and output are
        // copied aside and put back after the first stage. With one stage, their output goes to
        // discard instead.
        keepLanes (first.upState.data, stride, numChannels, Lanes, keptState.data(), firstSections);

        if (numStages > 1)
            keepLanes (first.output.data, stride, numChannels, Lanes, keptSamples.data(), 2 * numSamples);
        else
            for (int l = numChannels; l < Lanes; ++l)
                top[(size_t) l] = discard.data();
    }

    for (int k = 0; k < numStages; ++k)
    {
        auto& stage = stages[(size_t) k];
        // Stage k takes numSamples << k input frames. For example, 128 host samples through three
        // stages take 128, 256 and 512 frames.
        auto job = jobFor (stage.upCoefficients, stage.upDirect, stage.upState.data, numSamples << k);

        if (k == 0)
            job.inChannels = input.data();
        else
            job.inFrames = stages[(size_t) k - 1].output.data;

        if (k + 1 == numStages)
            job.outChannels = top.data();
        else
            job.outFrames = stage.output.data;

        halfband::runUp (layout, job);

        if (k == 0 && partial)
        {
            restoreLanes (first.upState.data, stride, numChannels, Lanes, keptState.data(), firstSections);

            if (numStages > 1)
                restoreLanes (first.output.data, stride, numChannels, Lanes, keptSamples.data(), 2 * numSamples);
        }

        // Flushing happens only when the caller marks the end of a block, so a block split into
        // several calls flushes once.
        if (endOfBlock)
            snapToZero (stage.upState.begin(), stage.upState.end());
    }
}

template <int Lanes>
void HalfBandOversampler<Lanes>::processSamplesDown (float* const* channels, int numChannels, int numSamples) noexcept
{
    jassert (numChannels >= 0 && numChannels <= Lanes && numSamples <= maximumBlockSize);

    constexpr auto layout = halfband::layoutOf (stride, stride, Lanes);
    const auto numStages = (int) stages.size();

    // From the highest rate down: each stage filters its own output-rate samples into the
    // buffer of the stage below, the first stage into the channels.
    for (int k = numStages - 1; k > 0; --k)
    {
        auto& stage = stages[(size_t) k];
        // Stage k writes numSamples << k frames into the buffer of the stage below. For example,
        // 128 host samples through three stages give 512, then 256.
        auto job = jobFor (stage.downCoefficients, stage.downDirect, stage.downState.data, numSamples << k);
        job.delay = stage.delay.data;
        job.outFrames = stages[(size_t) k - 1].output.data;

        if (k + 1 == numStages)
            job.inChannels = upsampledPointers.data();
        else
            job.inFrames = stage.output.data;

        halfband::runDown (layout, job);
        snapToZero (stage.downState.begin(), stage.downState.end());
    }

    auto& first = stages.front();
    const auto firstSections = (int) first.downCoefficients.size();
    const auto partial = numChannels < Lanes;
    std::array<float*, (size_t) Lanes> output;

    for (int l = 0; l < Lanes; ++l)
        output[(size_t) l] = l < numChannels ? channels[l] : discard.data();

    // JUCE's first stage leaves the state of the channels it is not given alone.
    if (partial)
    {
        // The first stage's states are kept first and its delay row is appended right after them;
        // the restore below reads them back in the same order.
        auto* kept = keepLanes (first.downState.data, stride, numChannels, Lanes, keptState.data(), firstSections);
        keepLanes (first.delay.data, stride, numChannels, Lanes, kept, 1);
    }

    auto job = jobFor (first.downCoefficients, first.downDirect, first.downState.data, numSamples);
    job.delay = first.delay.data;
    job.outChannels = output.data();

    // With a single stage, the upsampled per-lane buffers are this stage's direct input.
    if (numStages == 1)
        job.inChannels = upsampledPointers.data();
    else
        job.inFrames = first.output.data;

    halfband::runDown (layout, job);

    if (partial)
    {
        const auto* kept = restoreLanes (first.downState.data, stride, numChannels, Lanes, keptState.data(), firstSections);
        restoreLanes (first.delay.data, stride, numChannels, Lanes, kept, 1);
    }

    snapToZero (first.downState.begin(), first.downState.end());
}

template <int Lanes>
void HalfBandOversampler<Lanes>::processLeadingLanesDown (float* const* channels, int numChannels,
                                                          int numSamples) noexcept
{
    jassert (numChannels >= 0 && numChannels <= Lanes && numSamples <= maximumBlockSize);

    // Counts 1, 2 and 4 get narrow kernels over the leading lanes only, and any other count takes
    // the full path. std::min keeps the template argument within Lanes for small banks.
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
    // Width and channels are Active while frames keep the full stride. Only the first Active
    // floats of each frame and state row are read or written, so later lanes keep their state.
    constexpr auto layout = halfband::layoutOf (Active, stride, Active);
    const auto numStages = (int) stages.size();

    // As processSamplesDown, on fewer lanes.
    for (int k = numStages - 1; k >= 0; --k)
    {
        auto& stage = stages[(size_t) k];
        auto job = jobFor (stage.downCoefficients, stage.downDirect, stage.downState.data, numSamples << k);
        job.delay = stage.delay.data;

        if (k + 1 == numStages)
            job.inChannels = upsampledPointers.data();
        else
            job.inFrames = stage.output.data;

        // Unlike processSamplesDown, the first stage sits inside the loop, because there are no
        // spare lanes to keep aside.
        if (k > 0)
            job.outFrames = stages[(size_t) k - 1].output.data;
        else
            job.outChannels = channels;

        halfband::runDown (layout, job);
        snapToZero (stage.downState.begin(), stage.downState.end());
    }
}

// Every layout these instantiations request must have a case in RunUp and RunDown, or HWY_ASSERT
// stops the call.
template class HalfBandOversampler<1>;
template class HalfBandOversampler<2>;
template class HalfBandOversampler<4>;
template class HalfBandOversampler<5>;
template class HalfBandOversampler<8>;
} // namespace veltdsp
#endif
