// The block path's level in dB must be the per-frame log10f bit for bit: one ulp can move the
// frame on which the saturation amount snaps.
#include "engine/BlockKernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr float linearFloor = 1.5848932e-05f;   // -96 dB
constexpr float floorDecibels = -96.0f;

float perFrame (float detector, float slope)
{
    const auto level = detector < linearFloor ? floorDecibels : 20.0f * std::log10 (detector);
    const auto overshoot = (0.0f - level) * slope;
    const auto desired = -(overshoot > 0.0f ? 0.0f : overshoot);
    return std::isfinite (desired) ? desired : std::numeric_limits<float>::quiet_NaN();
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

TEST (LevelKernel, EveryFrameAtOrAbove0dBGetsThePerFrameReductionBitForBit)
{
    // A spread of bit patterns from the floor to the largest float, their neighbours, and the
    // values around the powers of two, where the logarithm's reduction changes interval.
    std::vector<float> detectors;
    std::uint32_t bits;
    std::memcpy (&bits, &linearFloor, sizeof bits);

    for (; bits < 0x7f800000u; bits += 0x1357u)
        for (std::uint32_t step : { 0u, 1u })
        {
            float x;
            const auto b = bits + step;
            std::memcpy (&x, &b, sizeof x);
            detectors.push_back (x);
        }

    for (int e = -16; e < 128; ++e)
        for (float m : { 1.0f, 1.0f - 1.0e-7f, 1.0f + 2.0e-7f, 1.4f, 1.99999f })
            detectors.push_back (std::ldexp (m, e));

    const float special[] { 0.0f, 1.0f, linearFloor, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max() };
    detectors.insert (detectors.end(), std::begin (special), std::end (special));

    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        hwy::GetChosenTarget().Update (hwy::SupportedTargets());

        for (float slope : { 0.9375f, 0.0f, 0.5f, -0.25f })
        {
            std::vector<float> slopes (detectors.size(), slope);
            std::vector<float> desired (detectors.size(), -0.0f);
            engine::block::desiredReductions ({ detectors.data(), slopes.data(), desired.data(), linearFloor, floorDecibels },
                                              static_cast<int> (detectors.size()));

            for (size_t i = 0; i < detectors.size(); ++i)
            {
                const auto x = detectors[i];
                const auto wanted = x <= std::numeric_limits<float>::max() && (x >= 1.0f || ! (slope >= 0.0f));
                const auto expected = wanted ? perFrame (x, slope) : -0.0f;
                ASSERT_TRUE (sameBits (desired[i], expected) || (std::isnan (desired[i]) && std::isnan (expected)))
                    << hwy::TargetName (target) << ", detector " << x << ", slope " << slope << ": "
                    << desired[i] << " instead of " << expected;
            }
        }
    }

    hwy::SetSupportedTargetsForTest (0);
    hwy::GetChosenTarget().Update (hwy::SupportedTargets());
}
