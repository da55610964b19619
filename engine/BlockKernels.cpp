// Compiled once per instruction set (a portable fallback, SSSE3, SSE4, AVX2, AVX-512) through
// Highway's foreach_target; the best one the CPU has is chosen at run time, so that one x86-64
// binary runs everywhere and uses AVX2 where it can.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/BlockKernels.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

#include "engine/BlockKernels.h"
#include "engine/LibmTables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace engine
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;

// Where a kernel reproduces the C library: plain Mul and Add (no MulAdd), so that each step
// rounds as the per-frame code does.

// The arctangent of the C library (glibc's atanf, the fdlibm algorithm), lane by lane and bit
// for bit. The curves sit in front of the detector, where one ulp can decide whether a smoother
// snaps a frame earlier or later: a nearby vector arctangent would move the output by far more
// than its own error.
V atanLikeLibm (D d, V x)
{
    const hn::RebindToSigned<D> di;
    const auto bits = hn::BitCast (di, x);
    const auto magnitudeBits = hn::And (bits, hn::Set (di, 0x7fffffff));
    const auto below = [&] (int32_t limit) { return hn::RebindMask (d, hn::Lt (magnitudeBits, hn::Set (di, limit))); };

    const auto small = below (0x3ee00000);      // |x| < 7/16: no reduction
    const auto tiny = below (0x31000000);       // |x| < 2^-29: x itself
    const auto belowKnee = below (0x3f980000);  // |x| < 19/16
    const auto belowMid = below (0x3f300000);   // |x| < 11/16
    const auto belowFar = below (0x401c0000);   // |x| < 39/16
    const auto huge = hn::Not (below (0x4c000000));

    // The four reductions, (2x-1)/(2+x), (x-1)/(x+1), (x-1.5)/(1+1.5x) and -1/x, are one
    // expression (p x - q) / (p + q x): every step rounds as the library's own does.
    const auto one = hn::Set (d, 1.0f);
    const auto p = hn::IfThenElse (belowKnee, hn::IfThenElse (belowMid, hn::Set (d, 2.0f), one),
                                   hn::IfThenElse (belowFar, one, hn::Zero (d)));
    const auto q = hn::IfThenElse (belowKnee, one, hn::IfThenElse (belowFar, hn::Set (d, 1.5f), one));
    const auto ax = hn::Abs (x);
    const auto reduced = hn::Div (hn::Sub (hn::Mul (p, ax), q), hn::Add (p, hn::Mul (q, ax)));
    const auto t = hn::IfThenElse (small, x, reduced);

    const auto pick = [&] (float id0, float id1, float id2, float id3)
    {
        return hn::IfThenElse (belowKnee, hn::IfThenElse (belowMid, hn::Set (d, id0), hn::Set (d, id1)),
                               hn::IfThenElse (belowFar, hn::Set (d, id2), hn::Set (d, id3)));
    };
    const auto hi = pick (4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f, 1.5707962513e+00f);
    const auto lo = pick (5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f, 7.5497894159e-08f);

    const auto z = hn::Mul (t, t);
    const auto w = hn::Mul (z, z);
    const auto c = [&] (float value) { return hn::Set (d, value); };
    const auto odd = hn::Mul (z, hn::Add (c (3.3333334327e-01f), hn::Mul (w, hn::Add (c (1.4285714924e-01f),
                     hn::Mul (w, hn::Add (c (9.0908870101e-02f), hn::Mul (w, hn::Add (c (6.6610731184e-02f),
                     hn::Mul (w, hn::Add (c (4.9768779427e-02f), hn::Mul (w, c (1.6285819933e-02f))))))))))));
    const auto even = hn::Mul (w, hn::Add (c (-2.0000000298e-01f), hn::Mul (w, hn::Add (c (-1.1111110449e-01f),
                      hn::Mul (w, hn::Add (c (-7.6918758452e-02f), hn::Mul (w, hn::Add (c (-5.8335702866e-02f),
                      hn::Mul (w, c (-3.6531571299e-02f))))))))));
    const auto sum = hn::Add (odd, even);

    const auto unreduced = hn::Sub (t, hn::Mul (t, sum));
    const auto fromReduced = hn::Sub (hi, hn::Sub (hn::Sub (hn::Mul (t, sum), lo), t));
    const auto negative = hn::RebindMask (d, hn::Lt (bits, hn::Zero (di)));
    const auto signedReduced = hn::IfThenElse (negative, hn::Neg (fromReduced), fromReduced);

    const auto halfPi = hn::Add (c (1.5707962513e+00f), c (7.5497894159e-08f));
    const auto limit = hn::IfThenElse (negative, hn::Neg (halfPi), halfPi);
    const auto hugeResult = hn::IfThenElse (hn::IsNaN (x), hn::Add (x, x), limit);

    return hn::IfThenElse (huge, hugeResult,
                           hn::IfThenElse (tiny, x, hn::IfThenElse (small, unreduced, signedReduced)));
}

// The saturation stage's gain ratio tanh (m) / m in place, for the magnitudes m >= 0 (NaN for
// m = 0, as per frame): Highway's expm1 gives tanh within 5 ulp of the C library's, then the
// same division. Only the output sees this ratio, through a follower of its own; nothing that
// decides when a smoother snaps depends on it, so a few ulp stay a few ulp of the output.
void saturationRatios (float* values, int numFrames)
{
    const D d;

    for (int i = 0; i < numFrames; i += static_cast<int> (hn::Lanes (d)))
    {
        const auto m = hn::Load (d, values + i);
        // tanh (18) rounds to 1, and expm1 of twice as much is still far from overflowing.
        const auto limited = hn::Min (m, hn::Set (d, 18.0f));
        const auto e = hn::Expm1 (d, hn::Add (limited, limited));
        const auto tanh = hn::Div (e, hn::Add (e, hn::Set (d, 2.0f)));
        hn::Store (hn::Div (tanh, m), d, values + i);
    }
}

template <int Shape>
V typeCurve (D d, V x)
{
    constexpr float twoOverPi = 0.63661975f;
    constexpr float drive = Shape == 1 ? 2.0f : Shape == 2 ? 5.0f : 10.0f;
    const auto y = hn::Mul (atanLikeLibm (d, hn::Mul (hn::Set (d, drive), x)), hn::Set (d, twoOverPi));

    if constexpr (Shape == 1)
        return y;
    else
        return hn::Mul (y, hn::Set (d, Shape == 2 ? 0.5f : 0.25f));
}

template <int Shape>
void typeCurveLoop (float* samples, int numSamples)
{
    const D d;
    const auto lanes = static_cast<int> (hn::Lanes (d));
    int i = 0;

    for (; i + lanes <= numSamples; i += lanes)
        hn::StoreU (typeCurve<Shape> (d, hn::LoadU (d, samples + i)), d, samples + i);

    // No whole vector may be read past the caller's end: the tail goes through a local one.
    if (i < numSamples)
    {
        HWY_ALIGN float tail[HWY_MAX_BYTES / sizeof (float)] {};
        const auto remaining = static_cast<size_t> (numSamples - i);
        std::copy (samples + i, samples + numSamples, tail);
        hn::Store (typeCurve<Shape> (d, hn::Load (d, tail)), d, tail);
        std::copy (tail, tail + remaining, samples + i);
    }
}

void ApplyTypeCurve (int shape, float* samples, int numSamples)
{
    if (! block::knownCLibrary && shape >= 1 && shape <= 3)
    {
        const auto drive = shape == 1 ? 2.0f : shape == 2 ? 5.0f : 10.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto y = std::atan (drive * samples[i]) * 0.63661975f;
            samples[i] = shape == 1 ? y : y * (shape == 2 ? 0.5f : 0.25f);
        }

        return;
    }

    switch (shape)
    {
        case 1: typeCurveLoop<1> (samples, numSamples); break;
        case 2: typeCurveLoop<2> (samples, numSamples); break;
        case 3: typeCurveLoop<3> (samples, numSamples); break;
        default: break;
    }
}

template <bool Mono, bool Keyed, bool Saturation>
void detectLoop (const block::DetectorArrays& a, int numFrames)
{
    const D d;
    const auto zero = hn::Zero (d);
    const auto one = hn::Set (d, 1.0f);
    const auto half = hn::Set (d, 0.5f);
    const auto notANumber = hn::Set (d, std::numeric_limits<float>::quiet_NaN());

    for (int i = 0; i < numFrames; i += static_cast<int> (hn::Lanes (d)))
    {
        const auto inputGain = hn::Load (d, a.inputGains + i);
        const auto left = hn::Mul (inputGain, hn::Load (d, a.left + i));
        hn::Store (left, d, a.left + i);

        auto right = left;
        if constexpr (! Mono)
        {
            right = hn::Mul (inputGain, hn::Load (d, a.right + i));
            hn::Store (right, d, a.right + i);
        }

        const auto magnitude = hn::Mul (hn::Add (hn::Abs (left), hn::Abs (right)), half);
        auto detector = magnitude;

        if constexpr (Keyed)
        {
            const auto key = hn::Mul (hn::Load (d, a.key + i), hn::Load (d, a.keyGains + i));
            hn::Store (key, d, a.key + i);
            detector = hn::Abs (key);
        }

        // The per-frame code skips every reduction that is not finite, and a detector value
        // of inf or NaN gives nothing else.
        hn::Store (detector, d, a.detectors + i);
        hn::Store (hn::Sub (one, hn::Div (one, hn::Load (d, a.ratios + i))), d, a.slopes + i);
        hn::Store (hn::IfThenElse (hn::IsFinite (detector), hn::Neg (zero), notANumber), d,
                   a.desiredReductions + i);

        if constexpr (Saturation)
        {
            hn::Store (magnitude, d, a.saturationRatios + i);
        }
    }
}

template <bool Mono, bool Keyed>
void detectFor (const block::DetectorArrays& arrays, bool saturation, int numFrames)
{
    if (saturation)
    {
        detectLoop<Mono, Keyed, true> (arrays, numFrames);
        saturationRatios (arrays.saturationRatios, numFrames);
    }
    else
        detectLoop<Mono, Keyed, false> (arrays, numFrames);
}

void Detect (const block::DetectorArrays& arrays, bool useKey, bool saturation, int numFrames)
{
    if (arrays.right == nullptr)
        useKey ? detectFor<true, true> (arrays, saturation, numFrames)
               : detectFor<true, false> (arrays, saturation, numFrames);
    else
        useKey ? detectFor<false, true> (arrays, saturation, numFrames)
               : detectFor<false, false> (arrays, saturation, numFrames);
}

// The library's own functions, for CPUs without FMA and C libraries other than the one the
// vector kernels reproduce.
void gainLoopCalling (const block::OutputArrays& a, int numFrames)
{
    for (int i = 0; i < numFrames; ++i)
        a.gains[i] = std::pow (10.0f, a.gainChangeDecibels[i] / 20.0f);
}

void wetLoopCalling (float* amounts, int numFrames)
{
    for (int i = 0; i < numFrames; ++i)
        amounts[i] = std::pow (amounts[i], 0.5f);
}

// 10^(gc / 20) with the bits of the C library's powf (10, gc / 20), as per frame: one ulp of the
// gain is about 1e-7 of the output, and after the make-up and saturation up to 1e-6 of the peak.
// On a CPU with FMA and AVX2, glibc's powf is the table-driven one of the ARM optimized routines
// with fused multiply-adds: log2 (10) by its own log2 (a constant here), then its exp2. The
// instruction sets that have FMA compute exactly that in double lanes; the others call powf.
#if HWY_TARGET <= HWY_AVX2 && HWY_ARCH_X86_64
// powf's log2 of 10.0f: 10 = 2^3 * 1.25, and 1.25 lies in its table's subinterval 13.
inline double log2OfTen() noexcept
{
    const auto& A = libm::log2Polynomial;
    const auto r = std::fma (1.25, libm::inverseC[13], -1.0);
    const auto y0 = libm::log2C[13] + 3.0;
    const auto r2 = r * r;
    auto y = std::fma (A[0], r, A[1]);
    const auto p = std::fma (A[2], r, A[3]);
    const auto r4 = r2 * r2;
    auto q = std::fma (A[4], r, y0);
    q = std::fma (p, r2, q);
    y = std::fma (y, r4, q);
    return y;
}

void gainLoop (const block::OutputArrays& a, int numFrames)
{
    if (! block::knownCLibrary)
        return gainLoopCalling (a, numFrames);

    using DD = hn::ScalableTag<double>;
    using DF = hn::Rebind<float, DD>;   // as many float lanes as double lanes
    using DU = hn::RebindToUnsigned<DD>;
    const DD dd;
    const DF df;
    const DU du;
    const auto twenty = hn::Set (df, 20.0f);
    const auto logTen = hn::Set (dd, log2OfTen());
    const auto shift = hn::Set (dd, 0x1.8p+47);
    const auto lanes = static_cast<int> (hn::Lanes (dd));

    for (int i = 0; i < numFrames; i += lanes)
    {
        const auto ylogx = hn::Mul (hn::PromoteTo (dd, hn::Div (hn::LoadU (df, a.gainChangeDecibels + i), twenty)), logTen);
        auto kd = hn::Add (ylogx, shift);
        const auto ki = hn::BitCast (du, kd);
        kd = hn::Sub (kd, shift);
        const auto r = hn::Sub (ylogx, kd);
        const auto index = hn::BitCast (hn::RebindToSigned<DD>(), hn::And (ki, hn::Set (du, 31)));
        const auto t = hn::Add (hn::GatherIndex (du, libm::exp2Table, index), hn::ShiftLeft<47> (ki));
        const auto s = hn::BitCast (dd, t);
        const auto z = hn::MulAdd (hn::Set (dd, 0x1.c6af84b912394p-5), r, hn::Set (dd, 0x1.ebfce50fac4f3p-3));
        const auto r2 = hn::Mul (r, r);
        auto y = hn::MulAdd (hn::Set (dd, 0x1.62e42ff0c52d6p-1), r, hn::Set (dd, 1.0));
        y = hn::MulAdd (z, r2, y);
        hn::StoreU (hn::DemoteTo (df, hn::Mul (y, s)), df, a.gains + i);

        // |y log2 10| of 126 and more (or not a number) takes powf's other paths.
        const hn::RebindToSigned<DD> di;
        const auto top = hn::BitCast (di, hn::And (hn::ShiftRight<47> (hn::BitCast (du, ylogx)), hn::Set (du, 0xffff)));
        const auto outside = hn::Gt (top, hn::Set (di, 0x80be));

        if (! hn::AllFalse (di, outside))
            for (int j = i; j < i + lanes; ++j)
                a.gains[j] = std::pow (10.0f, a.gainChangeDecibels[j] / 20.0f);
    }
}

// The saturation's wet share, powf (amount, 0.5) as per frame (its square root differs in about
// one case in 1500), in place: powf's log2 of the amount, halved, then its exp2 as above.
void wetLoop (float* amounts, int numFrames)
{
    if (! block::knownCLibrary)
        return wetLoopCalling (amounts, numFrames);

    using DD = hn::ScalableTag<double>;
    using DF = hn::Rebind<float, DD>;
    using DI = hn::Rebind<int32_t, DD>;
    using DU = hn::RebindToUnsigned<DD>;
    using DL = hn::RebindToSigned<DD>;
    const DD dd;
    const DF df;
    const DI di;
    const DU du;
    const DL dl;
    const auto shift = hn::Set (dd, 0x1.8p+47);
    const auto lanes = static_cast<int> (hn::Lanes (dd));
    const auto& A = libm::log2Polynomial;

    for (int i = 0; i < numFrames; i += lanes)
    {
        const auto x = hn::LoadU (df, amounts + i);
        const auto ix = hn::BitCast (di, x);

        // log2: x = 2^k z with z in [0x3f330000, 2 * 0x3f330000).
        const auto tmp = hn::Sub (ix, hn::Set (di, 0x3f330000));
        const auto index = hn::And (hn::ShiftRight<19> (tmp), hn::Set (di, 15));
        const auto top = hn::And (tmp, hn::Set (di, static_cast<int32_t> (0xff800000u)));
        const auto z = hn::PromoteTo (dd, hn::BitCast (df, hn::Sub (ix, top)));
        const auto k = hn::PromoteTo (dd, hn::ShiftRight<23> (top));
        const auto wideIndex = hn::PromoteTo (dl, index);
        const auto r = hn::MulAdd (z, hn::GatherIndex (dd, libm::inverseC, wideIndex), hn::Set (dd, -1.0));
        const auto y0 = hn::Add (hn::GatherIndex (dd, libm::log2C, wideIndex), k);
        const auto r2 = hn::Mul (r, r);
        auto y = hn::MulAdd (hn::Set (dd, A[0]), r, hn::Set (dd, A[1]));
        const auto p = hn::MulAdd (hn::Set (dd, A[2]), r, hn::Set (dd, A[3]));
        const auto r4 = hn::Mul (r2, r2);
        auto q = hn::MulAdd (hn::Set (dd, A[4]), r, y0);
        q = hn::MulAdd (p, r2, q);
        y = hn::MulAdd (y, r4, q);
        const auto ylogx = hn::Mul (hn::Set (dd, 0.5), y);

        auto kd = hn::Add (ylogx, shift);
        const auto ki = hn::BitCast (du, kd);
        kd = hn::Sub (kd, shift);
        const auto rr = hn::Sub (ylogx, kd);
        const auto tableIndex = hn::BitCast (dl, hn::And (ki, hn::Set (du, 31)));
        const auto s = hn::BitCast (dd, hn::Add (hn::GatherIndex (du, libm::exp2Table, tableIndex), hn::ShiftLeft<47> (ki)));
        const auto e = hn::MulAdd (hn::Set (dd, 0x1.c6af84b912394p-5), rr, hn::Set (dd, 0x1.ebfce50fac4f3p-3));
        auto w = hn::MulAdd (hn::Set (dd, 0x1.62e42ff0c52d6p-1), rr, hn::Set (dd, 1.0));
        w = hn::MulAdd (e, hn::Mul (rr, rr), w);
        const auto wet = hn::DemoteTo (df, hn::Mul (w, s));

        // powf's other paths: 0, subnormals, 1 and everything not a positive normal number.
        const auto ordinary = hn::And (hn::Gt (ix, hn::Set (di, 0x007fffff)), hn::Lt (ix, hn::Set (di, 0x7f800000)));
        hn::StoreU (wet, df, amounts + i);

        if (! hn::AllTrue (di, ordinary))
            for (int j = i; j < i + lanes; ++j)
            {
                const auto original = hn::ExtractLane (x, static_cast<size_t> (j - i));
                amounts[j] = std::pow (original, 0.5f);
            }
    }
}
#else
void gainLoop (const block::OutputArrays& a, int numFrames)
{
    gainLoopCalling (a, numFrames);
}

void wetLoop (float* amounts, int numFrames)
{
    wetLoopCalling (amounts, numFrames);
}
#endif

template <bool Mono, bool Saturation>
void applyLoop (const block::OutputArrays& a, int numFrames)
{
    const D d;
    const auto one = hn::Set (d, 1.0f);

    for (int i = 0; i < numFrames; i += static_cast<int> (hn::Lanes (d)))
    {
        auto left = hn::Load (d, a.left + i);
        auto right = left;
        if constexpr (! Mono)
            right = hn::Load (d, a.right + i);

        if constexpr (Saturation)
        {
            const auto gain = hn::Load (d, a.saturationGains + i);
            const auto wet = hn::Load (d, a.amounts + i);
            const auto dry = hn::Sub (one, wet);
            left = hn::Add (hn::Mul (hn::Mul (left, gain), wet), hn::Mul (dry, left));
            if constexpr (! Mono)
                right = hn::Add (hn::Mul (hn::Mul (right, gain), wet), hn::Mul (dry, right));
        }

        const auto gain = hn::Load (d, a.gains + i);
        const auto outputGain = hn::Load (d, a.outputGains + i);
        hn::Store (hn::Mul (outputGain, hn::Mul (left, gain)), d, a.left + i);
        if constexpr (! Mono)
            hn::Store (hn::Mul (outputGain, hn::Mul (right, gain)), d, a.right + i);
    }
}

// True when all numFrames values (a multiple of the vector length) equal the first.
bool holdsOneValue (const float* values, int numFrames)
{
    const D d;
    const auto first = hn::Set (d, values[0]);

    for (int i = 0; i < numFrames; i += static_cast<int> (hn::Lanes (d)))
        if (! hn::AllTrue (d, hn::Eq (hn::Load (d, values + i), first)))
            return false;

    return true;
}

// A settled amount, or a level that stays below the threshold, holds one value over whole
// chunks: its root or gain is then taken once, by the same loop, and spread.
void gainsOf (const block::OutputArrays& arrays, int numFrames)
{
    if (! holdsOneValue (arrays.gainChangeDecibels, numFrames))
        return gainLoop (arrays, numFrames);

    HWY_ALIGN float in[HWY_MAX_BYTES / sizeof (float)], out[HWY_MAX_BYTES / sizeof (float)];
    std::fill (std::begin (in), std::end (in), arrays.gainChangeDecibels[0]);
    auto one = arrays;
    one.gainChangeDecibels = in;
    one.gains = out;
    gainLoop (one, static_cast<int> (hn::Lanes (D())));
    std::fill (arrays.gains, arrays.gains + numFrames, out[0]);
}

void wetsOf (float* amounts, int numFrames)
{
    if (! holdsOneValue (amounts, numFrames))
        return wetLoop (amounts, numFrames);

    HWY_ALIGN float one[HWY_MAX_BYTES / sizeof (float)];
    std::fill (std::begin (one), std::end (one), amounts[0]);
    wetLoop (one, static_cast<int> (hn::Lanes (D())));
    std::fill (amounts, amounts + numFrames, one[0]);
}

void ApplyGains (const block::OutputArrays& arrays, int numFrames)
{
    gainsOf (arrays, numFrames);

    if (arrays.amounts != nullptr)
        wetsOf (arrays.amounts, numFrames);

    const auto mono = arrays.right == nullptr;
    const auto saturation = arrays.amounts != nullptr;
    switch ((mono ? 2 : 0) + (saturation ? 1 : 0))
    {
        case 0: applyLoop<false, false> (arrays, numFrames); break;
        case 1: applyLoop<false, true> (arrays, numFrames); break;
        case 2: applyLoop<true, false> (arrays, numFrames); break;
        default: applyLoop<true, true> (arrays, numFrames); break;
    }
}

// NOLINTNEXTLINE(google-readability-namespace-comments)
} // namespace HWY_NAMESPACE
} // namespace engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#if defined(__GLIBC__)
 #include <gnu/libc-version.h>
 #include <cstring>
#endif

namespace engine
{
// Decided when the library loads, never on the audio thread.
const bool block::knownCLibrary = []
{
   #if defined(__GLIBC__)
    return std::strcmp (gnu_get_libc_version(), "2.36") == 0;
   #else
    return false;
   #endif
}();

HWY_EXPORT (ApplyTypeCurve);
HWY_EXPORT (Detect);
HWY_EXPORT (ApplyGains);

void applyTypeCurve (int shape, float* samples, int numSamples) noexcept
{
    HWY_DYNAMIC_DISPATCH (ApplyTypeCurve) (shape, samples, numSamples);
}

void block::detect (const DetectorArrays& arrays, bool useKey, bool saturation, int numFrames) noexcept
{
    HWY_DYNAMIC_DISPATCH (Detect) (arrays, useKey, saturation, numFrames);
}

void block::applyGains (const OutputArrays& arrays, int numFrames) noexcept
{
    HWY_DYNAMIC_DISPATCH (ApplyGains) (arrays, numFrames);
}

void block::chooseTarget() noexcept
{
    // The first dispatched call detects the CPU; a call with nothing to do is enough.
    HWY_DYNAMIC_DISPATCH (ApplyTypeCurve) (0, nullptr, 0);
}
} // namespace engine
#endif
