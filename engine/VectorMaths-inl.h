// The engine's transcendental functions, one implementation for the block kernels and the
// per-frame code (engine/Maths.h reaches them one value at a time through the same dispatch).
// Built on Highway's contrib maths, so the results depend on the instruction set Highway picks
// (fused multiply-adds from AVX2 up) and never on the C library.
//
// Included by every translation unit compiled through foreach_target; the guard toggles as
// Highway's own -inl headers do.
#if defined(VELTMOOR_ENGINE_VECTOR_MATHS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTMOOR_ENGINE_VECTOR_MATHS_INL_H_
#undef VELTMOOR_ENGINE_VECTOR_MATHS_INL_H_
#else
#define VELTMOOR_ENGINE_VECTOR_MATHS_INL_H_
#endif

#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

HWY_BEFORE_NAMESPACE();
namespace engine
{
namespace HWY_NAMESPACE
{
namespace maths
{
namespace hn = hwy::HWY_NAMESPACE;

/** 20 log10 (x) for x > 0: Highway's natural logarithm (within 4 ulp), one rounding more for
    the scale. Its bit tricks would make a finite level of inf or NaN: those stay what they are. */
template <class D, class V>
HWY_INLINE V Decibels (D d, V x)
{
    const auto level = hn::Mul (hn::Log (d, x), hn::Set (d, 8.685889638065036553f));
    return hn::IfThenElse (hn::IsFinite (x), level, hn::Add (x, x));
}

/** 10^(dB / 20): Highway's exponential (1 ulp) of the rounded dB ln (10) / 20. 0 below about
    -900 dB; the argument is held below exp's overflow. */
template <class D, class V>
HWY_INLINE V GainOfDecibels (D d, V decibels)
{
    const auto argument = hn::Mul (decibels, hn::Set (d, 0.11512925464970228420f));
    return hn::Exp (d, hn::Min (argument, hn::Set (d, 88.0f)));
}

/** e^x, within 1 ulp. */
template <class D, class V>
HWY_INLINE V Exponential (D d, V x)
{
    return hn::Exp (d, hn::Min (x, hn::Set (d, 88.0f)));
}

/** tanh (x) as e / (e + 2) with e = expm1 (2 |x|), the sign put back. tanh (18) rounds to 1,
    and expm1 of twice as much is still far from overflowing. */
template <class D, class V>
HWY_INLINE V Tanh (D d, V x)
{
    const auto magnitude = hn::Min (hn::Abs (x), hn::Set (d, 18.0f));
    const auto e = hn::Expm1 (d, hn::Add (magnitude, magnitude));
    const auto t = hn::Div (e, hn::Add (e, hn::Set (d, 2.0f)));
    // NaN stays NaN (Min may have dropped it).
    const auto result = hn::CopySignToAbs (t, x);
    return hn::IfThenElse (hn::IsNaN (x), x, result);
}

/** The arctangent of the type curves: Highway's (within 3 ulp). */
template <class D, class V>
HWY_INLINE V Arctangent (D d, V x)
{
    return hn::Atan (d, x);
}

// NOLINTNEXTLINE(google-readability-namespace-comments)
} // namespace maths
} // namespace HWY_NAMESPACE
} // namespace engine
HWY_AFTER_NAMESPACE();

#endif
