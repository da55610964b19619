// The detector's level in dB, 20 log10 (detector), with the same bits as the C library's
// log10f: the saturation amount's smoother snaps when a step no longer moves it, and a level one
// ulp off can move that frame and the output with it by up to 1e-5 of the peak. glibc's log10f
// is the fdlibm reduction around its logf, and on a CPU with FMA and AVX2 that logf is the
// table-driven one of the ARM optimized routines with fused multiply-adds. The instruction sets
// that have FMA compute exactly that in vector lanes; the others call log10f.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/LevelKernels.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "engine/BlockKernels.h"
#include "engine/LibmTables.h"

#include <cmath>
#include <cstdint>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace engine
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// The frames whose reduction the level decides; every other frame keeps the detect kernel's -0
// (below 0 dB with a slope of 0 or more) or NaN (a detector that is not finite).
inline bool needsLevel (float detector, float slope) noexcept
{
    const auto finite = detector <= std::numeric_limits<float>::max();
    return finite && (detector >= 1.0f || ! (slope >= 0.0f));
}

inline float desiredFrom (float level, float slope) noexcept
{
    const auto overshoot = (0.0f - level) * slope;
    const auto desired = -(overshoot > 0.0f ? 0.0f : overshoot);
    return std::isfinite (desired) ? desired : std::numeric_limits<float>::quiet_NaN();
}

void desiredReductionsScalar (const block::LevelArrays& a, int numFrames)
{
    for (int i = 0; i < numFrames; ++i)
    {
        const auto detector = a.detectors[i];

        if (needsLevel (detector, a.slopes[i]))
        {
            const auto level = detector < a.linearFloor ? a.floorDecibels : 20.0f * std::log10 (detector);
            a.desiredReductions[i] = desiredFrom (level, a.slopes[i]);
        }
    }
}

#if HWY_TARGET <= HWY_AVX2 && (HWY_ARCH_X86_64)
using DD = hn::ScalableTag<double>;
using DF = hn::Rebind<float, DD>;
using DI = hn::Rebind<int32_t, DD>;
using DL = hn::RebindToSigned<DD>;

// log10f of normal, positive, finite x.
hn::Vec<DF> log10LikeLibm (hn::Vec<DF> x)
{
    const DD dd;
    const DF df;
    const DI di;
    const DL dl;

    // log10f: x = 2^(k+i) m with m in [0.5, 1) or [1, 2) as k is negative or not.
    const auto hx = hn::BitCast (di, x);
    const auto k = hn::Sub (hn::ShiftRight<23> (hx), hn::Set (di, 127));
    const auto i = hn::IfThenElseZero (hn::Lt (k, hn::Zero (di)), hn::Set (di, 1));
    const auto mantissa = hn::Or (hn::And (hx, hn::Set (di, 0x007fffff)),
                                  hn::ShiftLeft<23> (hn::Sub (hn::Set (di, 0x7f), i)));
    const auto y = hn::ConvertTo (df, hn::Add (k, i));

    // logf of the mantissa, ix = its bits.
    const auto ix = mantissa;
    const auto tmp = hn::Sub (ix, hn::Set (di, 0x3f330000));
    const auto index = hn::And (hn::ShiftRight<19> (tmp), hn::Set (di, 15));
    const auto exponent = hn::ShiftRight<23> (tmp);   // arithmetic: tmp may be negative
    const auto iz = hn::Sub (ix, hn::And (tmp, hn::Set (di, static_cast<int32_t> (0xff800000u))));
    const auto z = hn::PromoteTo (dd, hn::BitCast (df, iz));
    const auto wideIndex = hn::PromoteTo (dl, index);
    const auto invc = hn::GatherIndex (dd, libm::inverseC, wideIndex);
    const auto logc = hn::GatherIndex (dd, libm::logC, wideIndex);

    const auto r = hn::MulAdd (z, invc, hn::Set (dd, -1.0));
    const auto y0 = hn::MulAdd (hn::PromoteTo (dd, exponent), hn::Set (dd, 0x1.62e42fefa39efp-1), logc);
    const auto r2 = hn::Mul (r, r);
    auto p = hn::MulAdd (hn::Set (dd, 0x1.5575b0be00b6ap-2), r, hn::Set (dd, -0x1.ffffef20a4123p-2));
    p = hn::MulAdd (hn::Set (dd, -0x1.00ea348b88334p-2), r2, p);
    auto logOfMantissa = hn::DemoteTo (df, hn::MulAdd (p, r2, hn::Add (y0, r)));
    logOfMantissa = hn::IfThenZeroElse (hn::RebindMask (df, hn::Eq (ix, hn::Set (di, 0x3f800000))), logOfMantissa);

    const auto z10 = hn::Add (hn::Mul (y, hn::Set (df, 7.9034151668e-07f)),
                              hn::Mul (hn::Set (df, 4.3429449201e-01f), logOfMantissa));
    return hn::Add (z10, hn::Mul (y, hn::Set (df, 3.0102920532e-01f)));
}

void DesiredReductions (const block::LevelArrays& a, int numFrames)
{
    if (! block::knownCLibrary)
        return desiredReductionsScalar (a, numFrames);

    const DF df;
    const auto lanes = static_cast<int> (hn::Lanes (df));
    const auto one = hn::Set (df, 1.0f);
    const auto zero = hn::Zero (df);
    const auto largest = hn::Set (df, std::numeric_limits<float>::max());
    const auto floorLevel = hn::Set (df, a.floorDecibels);
    const auto linearFloor = hn::Set (df, a.linearFloor);
    const auto notANumber = hn::Set (df, std::numeric_limits<float>::quiet_NaN());
    int i = 0;

    for (; i + lanes <= numFrames; i += lanes)
    {
        const auto detector = hn::LoadU (df, a.detectors + i);
        const auto slope = hn::LoadU (df, a.slopes + i);
        const auto wanted = hn::And (hn::Le (detector, largest),
                                     hn::Or (hn::Ge (detector, one), hn::Not (hn::Ge (slope, zero))));

        if (hn::AllFalse (df, wanted))
            continue;

        // The logarithm only sees the finite detectors above the floor; the others take 1.
        const auto belowFloor = hn::Lt (detector, linearFloor);
        const auto safe = hn::IfThenElse (hn::And (wanted, hn::Not (belowFloor)), detector, one);
        const auto level = hn::IfThenElse (belowFloor, floorLevel, hn::Mul (hn::Set (df, 20.0f), log10LikeLibm (safe)));
        const auto overshoot = hn::Mul (hn::Sub (zero, level), slope);
        const auto desired = hn::Neg (hn::IfThenElse (hn::Gt (overshoot, zero), zero, overshoot));
        const auto finite = hn::IsFinite (desired);
        const auto result = hn::IfThenElse (finite, desired, notANumber);
        hn::StoreU (hn::IfThenElse (wanted, result, hn::LoadU (df, a.desiredReductions + i)), df,
                    a.desiredReductions + i);
    }

    desiredReductionsScalar ({ a.detectors + i, a.slopes + i, a.desiredReductions + i, a.linearFloor, a.floorDecibels },
                             numFrames - i);
}
#else
void DesiredReductions (const block::LevelArrays& a, int numFrames)
{
    desiredReductionsScalar (a, numFrames);
}
#endif

// NOLINTNEXTLINE(google-readability-namespace-comments)
} // namespace HWY_NAMESPACE
} // namespace engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace engine
{
HWY_EXPORT (DesiredReductions);

void block::desiredReductions (const LevelArrays& arrays, int numFrames) noexcept
{
    HWY_DYNAMIC_DISPATCH (DesiredReductions) (arrays, numFrames);
}
} // namespace engine
#endif
