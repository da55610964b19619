// The detector's level in dB, 20 log10 (detector), for the frames at or above the threshold, with
// the per-frame code's own logarithm (engine/VectorMaths-inl.h): the saturation amount's smoother
// snaps when a step no longer moves it, so the two paths must agree on every bit of the level.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/LevelKernels.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "engine/BlockKernels.h"
#include "engine/VectorMaths-inl.h"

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
            const hn::ScalableTag<float> d;
            const auto level = detector < a.linearFloor ? a.floorDecibels
                                                        : hn::GetLane (maths::Decibels (d, hn::Set (d, detector)));
            a.desiredReductions[i] = desiredFrom (level, a.slopes[i]);
        }
    }
}

void DesiredReductions (const block::LevelArrays& a, int numFrames)
{
    const hn::ScalableTag<float> df;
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
        const auto level = hn::IfThenElse (belowFloor, floorLevel, maths::Decibels (df, safe));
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
