/*
 * Tests the compressor core inside a default CompressorEngine: level detection against a 0 dB
 * threshold, the ratio and ballistics that turn level into a gain change, recovery after
 * non-finite frames, and how a held reduction sets the saturation amount. The last three tests
 * drive SaturationStage on its own. The fixture owns the engine and binds core to it. settleRatio
 * runs silent frames until the ratio smoother lands exactly on a target, and holdReduction pins
 * the follower at a chosen reduction. Every frame goes through process, which rewrites the two
 * samples in place.
 */
#include "engine/CompressorEngine.h"
#include "engine/SaturationStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// The core as the engine configures it (saturation on, -6 dB reference, follower constant).
class CompressorCoreTest : public ::testing::Test
{
protected:
    engine::CompressorEngine<float> owner;
    // A copy of owner carries its own core, but this reference stays bound to the fixture's
    // engine, so copies are reached through their own .core.
    engine::CompressorCore<float>& core = owner.core;

    void settleRatio (float ratio)
    {
        core.ratioTarget = ratio;
        // Silent frames add no reduction, so only the ratio smoother moves. The 20000-frame bound
        // stops a smoother that never lands exactly from looping forever, and the assertion then
        // fails.
        for (int i = 0; i < 20000 && core.ratioSmoother.currentValue != ratio; ++i)
            frame (0.0f, 0.0f);
        ASSERT_EQ (core.ratioSmoother.currentValue, ratio);
    }

    void frame (float left, float right, float key = 0.0f)
    {
        core.process (left, right, key);
    }

    // A follower that never releases keeps the reduction at `decibels` while the level stays
    // at or below the threshold.
    void holdReduction (float decibels)
    {
        core.gainReductionBallistics.releaseCoefficient = 0.0f;
        // The state holds the reduction as a positive number, and gainChangeDecibels reads back as
        // its negative, so 3 gives -3.
        core.gainReductionBallistics.state = decibels;
    }
};

double decibels (double x) { return 20.0 * std::log10 (x); }
} // namespace

struct DetectionCase
{
    const char* name;
    bool useKey;
    float ratio, left, right, key;
    double expectedGainChange;
};

TEST_F (CompressorCoreTest, GainChangeFollowsLevelAboveZeroDecibels)
{
    const auto plus12 = std::pow (10.0f, 12.0f / 20.0f);

    // Reduction is the level over 0 dB times (1 - 1 / ratio): +12 dB at 4:1 gives 12 x 0.75 = 9,
    // and +20 dB at 20:1 gives 19. Channel magnitudes are averaged, so 4 and -0 detect as 2, about
    // 6.02 dB, giving -4.5. A key of -4 counts by its magnitude. With the key on, a silent key
    // gives no reduction however loud the channels are.
    const DetectionCase cases[] {
        { "+12 dB at 4:1",              false, 4.0f,  plus12, plus12, 0.0f,  -9.0 },
        { "+12 dB at 2:1",              false, 2.0f,  plus12, plus12, 0.0f,  -6.0 },
        { "+20 dB at 20:1",             false, 20.0f, 10.0f,  10.0f,  0.0f,  -19.0 },
        { "0 dB is the threshold",      false, 4.0f,  1.0f,   1.0f,   0.0f,  0.0 },
        { "ratio 1 never reduces",      false, 1.0f,  plus12, plus12, 0.0f,  0.0 },
        { "below the floor",            false, 4.0f,  1.5e-5f, 1.5e-5f, 0.0f, 0.0 },
        { "silence",                    false, 4.0f,  0.0f,   0.0f,   0.0f,  0.0 },
        { "channels are mean-linked",   false, 4.0f,  4.0f,   -0.0f,  0.0f,  -0.75 * decibels (2.0) },
        { "key ignored when off",       false, 4.0f,  0.5f,   0.5f,   100.f, 0.0 },
        { "key drives when on",         true,  4.0f,  0.1f,   0.1f,   -4.0f, -0.75 * decibels (4.0) },
        { "silent key, loud channels",  true,  4.0f,  8.0f,   8.0f,   0.0f,  0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        core.useKeyInput = false;
        settleRatio (c.ratio);
        core.useKeyInput = c.useKey;

        // Attack and release are 0 ms: the reduction is reached in this one frame.
        auto left = c.left, right = c.right;
        core.process (left, right, c.key);

        EXPECT_NEAR (core.gainChangeDecibels, c.expectedGainChange, 1.0e-4);
        EXPECT_LE (core.gainChangeDecibels, 0.0f);

        // Without saturation scale the stage is transparent: only the gain change is applied.
        const auto gain = std::pow (10.0, c.expectedGainChange / 20.0);
        // The tolerance scales with the expected sample, so silent and -0 samples must come out
        // exact.
        EXPECT_NEAR (left, c.left * gain, std::abs (c.left * gain) * 1.0e-5);
        EXPECT_NEAR (right, c.right * gain, std::abs (c.right * gain) * 1.0e-5);
    }
}

TEST_F (CompressorCoreTest, BallisticsShapeRiseAndFall)
{
    settleRatio (4.0f);
    const auto plus12 = std::pow (10.0f, 12.0f / 20.0f);

    frame (plus12, plus12);
    EXPECT_NEAR (core.gainChangeDecibels, -9.0f, 1.0e-4f);
    frame (0.0f, 0.0f);
    // With the instant defaults, one silent frame drops the whole 9 dB at once.
    EXPECT_EQ (core.gainChangeDecibels, 0.0f);

    // 10 ms attack, 50 ms release: partial steps in both directions.
    core.gainReductionBallistics.setAttackTime (10.0f);
    core.gainReductionBallistics.setReleaseTime (50.0f);
    frame (plus12, plus12);
    const auto afterAttack = core.gainChangeDecibels;
    // With a 10 ms attack, one frame covers only a small part of the 9 dB target, less than 0.1
    // dB.
    EXPECT_LT (afterAttack, 0.0f);
    EXPECT_GT (afterAttack, -0.1f);

    frame (0.0f, 0.0f);
    EXPECT_LT (core.gainChangeDecibels, 0.0f);
    // Release moves the reduction back toward 0 but, at 50 ms, not all the way in one frame.
    EXPECT_GT (core.gainChangeDecibels, afterAttack);
}

struct BadFrame
{
    const char* name;
    bool useKey;
    float left, right, key;
};

// Regression: one infinite detector value used to push the reduction to inf and then NaN for
// good. Bad frames must leave the reduction alone so the next finite frame is exact again.
TEST_F (CompressorCoreTest, RecoversAfterNonFiniteDetectorValue)
{
    const BadFrame cases[] {
        { "NaN channel",          false, notANumber,  0.5f, 0.0f },
        { "+inf channel",         false, inf,  0.5f, 0.0f },
        { "-inf channel",         false, 0.5f, -inf, 0.0f },
        { "both channels at max", false, std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), 0.0f },
        { "+inf key",             true,  0.5f, 0.5f, inf },
        { "NaN key",              true,  0.5f, 0.5f, notANumber },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        core.useKeyInput = false;
        core.gainReductionBallistics.state = 0.0f;
        settleRatio (4.0f);
        // Ten frames at 4.0, about +12 dB, build a reduction through this short attack before the
        // bad frame arrives.
        core.gainReductionBallistics.setAttackTime (0.41f);
        core.gainReductionBallistics.setReleaseTime (50.0f);
        core.useKeyInput = c.useKey;

        for (int i = 0; i < 10; ++i)
            frame (4.0f, 4.0f, 4.0f);

        // The copy is an engine with the same history. Processing the same finite frame on it
        // gives the result the core must match bit for bit.
        const auto reference = owner;   // the same history without the bad frame
        const auto heldReduction = core.gainChangeDecibels;

        frame (c.left, c.right, c.key);
        // Each bad frame, including two channels at the float maximum, must leave the gain change
        // exactly where it was.
        EXPECT_EQ (core.gainChangeDecibels, heldReduction);

        auto left = 3.0f, right = 3.0f;
        core.process (left, right, 3.0f);

        auto twin = reference;
        auto twinLeft = 3.0f, twinRight = 3.0f;
        twin.core.process (twinLeft, twinRight, 3.0f);

        EXPECT_TRUE (std::isfinite (core.gainChangeDecibels));
        EXPECT_EQ (core.gainChangeDecibels, twin.core.gainChangeDecibels);
        EXPECT_EQ (left, twinLeft);
        EXPECT_EQ (right, twinRight);
    }
}

struct AmountCase
{
    float reductionDecibels, scale, expectedPercent;
};

TEST_F (CompressorCoreTest, SaturationAmountGrowsWithReductionUpToReference)
{
    // Amount is the held reduction over the 6 dB reference, as a percentage capped at 100: 1.5 dB
    // gives 25 and 3 dB gives 50. A scale of 0 gives 0 whatever the reduction.
    const AmountCase cases[] {
        { 0.0f,  1.0f, 0.0f },
        { 1.5f,  1.0f, 25.0f },
        { 3.0f,  1.0f, 50.0f },
        { 6.0f,  1.0f, 100.0f },
        { 9.0f,  1.0f, 100.0f },   // capped at the reference
        { 3.0f,  0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reductionDecibels);
        core.saturationScale = c.scale;
        holdReduction (c.reductionDecibels);
        // A level of 0.5 is about -6 dB, below the threshold, so the held reduction is neither
        // added to nor released.
        frame (0.5f, 0.5f);
        EXPECT_EQ (core.gainChangeDecibels, -c.reductionDecibels);
        EXPECT_EQ (core.saturationStage.amountPercent, c.expectedPercent);
    }
}

struct SaturatedFrameCase
{
    float reductionDecibels, scale;
    double expectedAmount, expectedWet;
};

TEST_F (CompressorCoreTest, SaturationShapesFrameBeforeGainChange)
{
    // Expected wet is the square root of the amount fraction. For 3 dB: amount 0.5, wet 0.7071,
    // shaped 0.7616 x 0.7071 + 0.2929 = 0.8314, which times 10^(-3/20) = 0.7079 gives about
    // 0.5886.
    const SaturatedFrameCase cases[] {
        { 3.0f, 1.0f, 0.5, 0.70710677 },
        { 6.0f, 1.0f, 1.0, 1.0 },
        { 6.0f, 0.0f, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reductionDecibels);
        // A fresh engine per case, so the smoothers start from their defaults rather than from the
        // previous case's state.
        engine::CompressorEngine<float> fresh;
        auto& core2 = fresh.core;
        core2.saturationScale = c.scale;
        core2.gainReductionBallistics.releaseCoefficient = 0.0f;
        core2.gainReductionBallistics.state = c.reductionDecibels;

        // A steady 0 dB frame: no new reduction, the held one stays.
        float left = 0.0f, right = 0.0f;
        // 20000 frames give the amount smoother time to reach its target exactly, which the
        // EXPECT_EQ below needs. The samples are reset each frame because process overwrites them.
        for (int i = 0; i < 20000; ++i)
        {
            left = 1.0f;
            // -1 on the right keeps the mean magnitude at 1, exactly the threshold, so no new
            // reduction builds.
            right = -1.0f;
            core2.process (left, right, 0.0f);
        }

        EXPECT_EQ (core2.saturationStage.amountSmoother.currentValue, static_cast<float> (c.expectedAmount));
        if (c.expectedAmount == 0.5)
            EXPECT_EQ (std::pow (core2.saturationStage.amountSmoother.currentValue, 0.5f), 0.70710677f);

        // The stage sees the magnitude before the gain change (tanh (1), not tanh of the reduced
        // level), and the gain change applies on top.
        const auto shaped = std::tanh (1.0) * c.expectedWet + (1.0 - c.expectedWet);
        const auto expected = shaped * std::pow (10.0, -c.reductionDecibels / 20.0);
        EXPECT_NEAR (left, expected, 1.0e-6);
        EXPECT_NEAR (right, -expected, 1.0e-6);
    }
}

TEST (SaturationStage, SettlesTowardTanhOfOneAtFullAmount)
{
    engine::SaturationStage<float> stage;
    stage.amountPercent = 100.0f;

    float left = 0.0f, right = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        left = 1.0f;
        right = 1.0f;
        stage.process (left, right);
    }

    // No snap in the follower: it stalls a few ulps short of the target.
    EXPECT_NEAR (stage.ballistics.state, 0.7615942f, 2.0e-6f);
    EXPECT_NEAR (left, 0.7615942f, 2.0e-6f);
    EXPECT_EQ (left, right);

    // A quieter frame raises the gain at once (instant rise of the ratio).
    left = right = 0.1f;
    stage.process (left, right);
    // At 0.1, the ratio tanh (0.1) / 0.1 is about 0.9967, above the settled 0.7616, and the
    // follower takes it in one frame.
    EXPECT_FLOAT_EQ (stage.ballistics.state, std::tanh (0.1f) / 0.1f);
}

TEST (SaturationStage, SilenceKeepsGainStateAndStaysSilent)
{
    engine::SaturationStage<float> stage;
    stage.amountPercent = 100.0f;
    // A preset 0.8 that silence must not move, since at magnitude 0 tanh (m) / m is 0 / 0.
    stage.ballistics.state = 0.8f;

    for (int i = 0; i < 100; ++i)
    {
        float left = 0.0f, right = -0.0f;
        stage.process (left, right);
        ASSERT_EQ (left, 0.0f);
        // ASSERT_EQ treats -0 as equal to 0, so the sign of the silent right channel is not
        // checked.
        ASSERT_EQ (right, 0.0f);
    }

    EXPECT_EQ (stage.ballistics.state, 0.8f);
}

TEST (SaturationStage, ZeroAmountLeavesFrameUntouched)
{
    engine::SaturationStage<float> stage;
    // Loud frames first drive the amount up, so the test covers the smoother falling back to 0
    // rather than starting there.
    stage.amountPercent = 100.0f;
    for (int i = 0; i < 200; ++i)
    {
        float left = 2.0f, right = 2.0f;
        stage.process (left, right);
    }

    stage.amountPercent = 0.0f;
    for (int i = 0; i < 20000 && stage.amountSmoother.currentValue != 0.0f; ++i)
    {
        float left = 0.3f, right = 0.3f;
        stage.process (left, right);
    }
    // Only an amount smoother at exactly 0 is required to pass samples through bit for bit. The
    // values below cover tiny, negative and large inputs.
    ASSERT_EQ (stage.amountSmoother.currentValue, 0.0f);

    for (const float value : { 0.123f, -0.9f, 3.5f, 1.0e-20f, -250.0f })
    {
        float left = value, right = -value * 0.5f;
        stage.process (left, right);
        EXPECT_EQ (left, value);
        EXPECT_EQ (right, -value * 0.5f);
    }
}
