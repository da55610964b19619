// The block path's level in dB must be the per-frame one bit for bit: one ulp can move the frame
// on which the saturation amount snaps.
#include "engine/BlockKernels.h"
#include "engine/Maths.h"
#include "tests/engine/EveryTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr float linearFloor = 1.5848932e-05f;   // -96 dB
constexpr float floorDecibels = -96.0f;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

float perFrame (float detector, float slope)
{
    const auto level = detector < linearFloor ? floorDecibels : engine::maths::decibels (detector);
    const auto overshoot = (0.0f - level) * slope;
    const auto desired = -(overshoot > 0.0f ? 0.0f : overshoot);
    return std::isfinite (desired) ? desired : notANumber;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

float runKernel (float detector, float slope)
{
    alignas (engine::block::blockAlignment) float detectors[engine::block::blockPadding];
    alignas (engine::block::blockAlignment) float slopes[engine::block::blockPadding];
    alignas (engine::block::blockAlignment) float desired[engine::block::blockPadding];
    std::fill (std::begin (detectors), std::end (detectors), detector);
    std::fill (std::begin (slopes), std::end (slopes), slope);
    std::fill (std::begin (desired), std::end (desired), -0.0f);
    engine::block::desiredReductions ({ detectors, slopes, desired, linearFloor, floorDecibels },
                                      engine::block::blockPadding);
    return desired[0];
}
} // namespace

// Which frames the kernel leaves to the detect kernel's -0: below 0 dB a slope of 0 or more can
// only ask for no reduction, so the level is not needed; at or above 0 dB, or with a negative
// slope (a ratio below 1), it is. A detector that is not finite keeps the detect kernel's NaN,
// which the kernel is never asked to overwrite.
TEST (LevelKernel, TakesTheLevelOnlyWhereItDecidesTheReduction)
{
    struct Case { float detector, slope; bool levelTaken; };
    const Case cases[] {
        { 0.5f,              0.5f,  false },   // below 0 dB, compressing: no reduction
        { 0.999999f,         0.75f, false },
        { 0.0f,              0.5f,  false },
        { 1.0f,              0.5f,  true },    // at the threshold
        { 4.0f,              0.0f,  true },    // a ratio of 1: the level is taken, the reduction is 0
        { 4.0f,              0.5f,  true },
        { 0.5f,              -0.25f, true },   // a ratio below 1 expands below the threshold
        { 1.0e-6f,           -0.25f, true },   // under the floor: -96 dB
        { 0.5f,              notANumber, true },
        { std::numeric_limits<float>::max(), 0.5f, true },
        { inf,               0.5f,  false },
        { notANumber,        0.5f,  false },
    };

    engine::testing::forEachTarget ([&] (const char* target) {
        for (const auto& c : cases)
        {
            const auto got = runKernel (c.detector, c.slope);
            const auto expected = c.levelTaken ? perFrame (c.detector, c.slope) : -0.0f;
            EXPECT_TRUE (sameBits (got, expected) || (std::isnan (got) && std::isnan (expected)))
                << target << ", detector " << c.detector << ", slope " << c.slope << ": " << got
                << " instead of " << expected;
        }
    });
}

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

    // Lengths that end mid-vector take the scalar tail.
    detectors.push_back (1.5f);

    engine::testing::forEachTarget ([&] (const char* target) {
        for (float slope : { 0.9375f, 0.5f, -0.25f })
        {
            std::vector<float> slopes (detectors.size(), slope);
            std::vector<float> desired (detectors.size(), -0.0f);
            engine::block::desiredReductions ({ detectors.data(), slopes.data(), desired.data(), linearFloor, floorDecibels },
                                              static_cast<int> (detectors.size()));

            for (size_t i = 0; i < detectors.size(); ++i)
            {
                const auto x = detectors[i];
                if (x < 1.0f && slope >= 0.0f)
                    continue;   // left to the detect kernel: see the test above

                const auto expected = perFrame (x, slope);
                ASSERT_TRUE (sameBits (desired[i], expected) || (std::isnan (desired[i]) && std::isnan (expected)))
                    << target << ", detector " << x << ", slope " << slope << ": " << desired[i]
                    << " instead of " << expected;
            }
        }
    });
}
