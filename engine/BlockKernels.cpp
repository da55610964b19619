// Compiled once per instruction set (a portable fallback, SSSE3, SSE4, AVX2, AVX-512) through
// Highway's foreach_target; the best one the CPU has is chosen at run time, so that one x86-64
// binary runs everywhere and uses AVX2 where it can.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/BlockKernels.cpp"
#include <hwy/foreach_target.h>

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "engine/BlockKernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace engine
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;

// Plain Mul and Add throughout (no MulAdd): each step rounds as the per-frame code does.

template <int Shape>
V typeCurve (D d, V x)
{
    constexpr float twoOverPi = 0.63661975f;
    constexpr float drive = Shape == 1 ? 2.0f : Shape == 2 ? 5.0f : 10.0f;
    const auto y = hn::Mul (hn::Atan (d, hn::Mul (hn::Set (d, drive), x)), hn::Set (d, twoOverPi));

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
            // Highway's float tanh is within 4 ulp; the follower after it smooths, and the
            // stage's output moves by at most that fraction of the wet share. NaN stays out of
            // it (the portable target converts it to int, which is undefined); the division
            // by the NaN magnitude still gives NaN.
            const auto shaped = hn::Tanh (d, hn::IfThenElse (hn::IsNaN (magnitude), zero, magnitude));
            const auto ratio = hn::Div (shaped, magnitude);
            hn::Store (hn::IfThenElse (hn::Ne (magnitude, zero), ratio, notANumber), d, a.saturationRatios + i);
        }
    }
}

template <bool Mono, bool Keyed>
void detectFor (const block::DetectorArrays& arrays, bool saturation, int numFrames)
{
    if (saturation)
        detectLoop<Mono, Keyed, true> (arrays, numFrames);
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

// 10^(gc / 20), the division rounded in float as per frame, the rest in double lanes: powf is
// all but correctly rounded, and a float exp of gc * ln 10 / 20 would add about |gc| / 8.7 ulp.
void gainLoop (const block::OutputArrays& a, int numFrames)
{
    using DD = hn::ScalableTag<double>;
    using DF = hn::Rebind<float, DD>;   // as many float lanes as double lanes
    const DD dd;
    const DF df;
    const auto twenty = hn::Set (df, 20.0f);
    const auto lnTen = hn::Set (dd, 2.302585092994045684);

    for (int i = 0; i < numFrames; i += static_cast<int> (hn::Lanes (dd)))
    {
        const auto exponent = hn::PromoteTo (dd, hn::Div (hn::LoadU (df, a.gainChangeDecibels + i), twenty));
        hn::StoreU (hn::DemoteTo (df, hn::Exp (dd, hn::Mul (exponent, lnTen))), df, a.gains + i);
    }
}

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
            const auto wet = hn::Sqrt (hn::Load (d, a.amounts + i));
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

void ApplyGains (const block::OutputArrays& arrays, int numFrames)
{
    gainLoop (arrays, numFrames);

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
namespace engine
{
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
