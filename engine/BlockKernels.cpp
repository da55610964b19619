// Compiled once per instruction set (a portable fallback, SSSE3, SSE4, AVX2, AVX-512) through
// Highway's foreach_target; the best one the CPU has is chosen at run time, so that one x86-64
// binary runs everywhere and uses AVX2 where it can.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/BlockKernels.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>
#include "engine/BlockKernels.h"
#include "engine/VectorMaths-inl.h"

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

// The saturation stage's gain ratio tanh (m) / m in place, for the magnitudes m >= 0 (NaN for
// m = 0), with the per-frame stage's own tanh and division.
void saturationRatios (float* values, int numFrames)
{
    const D d;

    for (int i = 0; i < numFrames; i += static_cast<int> (hn::Lanes (d)))
    {
        const auto m = hn::Load (d, values + i);
        hn::Store (hn::Div (maths::Tanh (d, m), m), d, values + i);
    }
}

template <int Shape>
V typeCurve (D d, V x)
{
    constexpr float twoOverPi = 0.63661975f;
    constexpr float drive = Shape == 1 ? 2.0f : Shape == 2 ? 5.0f : 10.0f;
    const auto y = hn::Mul (maths::Arctangent (d, hn::Mul (hn::Set (d, drive), x)), hn::Set (d, twoOverPi));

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

void gainLoop (const block::OutputArrays& a, int numFrames)
{
    const D d;

    for (int i = 0; i < numFrames; i += static_cast<int> (hn::Lanes (d)))
        hn::Store (maths::GainOfDecibels (d, hn::Load (d, a.gainChangeDecibels + i)), d, a.gains + i);
}

// The saturation's wet share, the square root of the amount (never negative), in place.
void wetLoop (float* amounts, int numFrames)
{
    const D d;

    for (int i = 0; i < numFrames; i += static_cast<int> (hn::Lanes (d)))
        hn::Store (hn::Sqrt (hn::Load (d, amounts + i)), d, amounts + i);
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

// A level that stays below the threshold holds one gain change over whole chunks: its gain is
// then taken once, by the same loop, and spread.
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

void ApplyGains (const block::OutputArrays& arrays, int numFrames)
{
    gainsOf (arrays, numFrames);

    // One square root a lane: cheaper than looking for a settled amount first.
    if (arrays.amounts != nullptr)
        wetLoop (arrays.amounts, numFrames);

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
