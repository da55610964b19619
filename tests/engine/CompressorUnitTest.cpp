/*
 * Drives CompressorUnit through its setters and processMono/processStereo, then reads the engine's
 * internal fields through getEngine() to check the attack, release and ratio tables, the gain
 * targets and their smoothing, mono against stereo, what prepare() keeps, and recovery after an
 * infinite sample. Every test builds its own units, so nothing is shared between tests. Where two
 * units are compared, they get the same calls in the same order, so their samples and gain changes
 * must match bit for bit. Units that never call prepare are taken to run at 44100 Hz.
 */
#include "engine/CompressorUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
// Compared with EXPECT_EQ, so it must equal the engine's constant exactly. The expected
// coefficients below fit 1 - exp(k / (ms · 0.001 · rate)): 10 ms at 44100 Hz is 441 frames, giving
// 1 - exp(-0.0022730) = 0.002270, and 0 ms gives exp(-inf) = 0, so the coefficient is 1.
constexpr float followerK = -1.0023935f;

// Returns a reference into the unit, so reading it after a setter shows the new values; it is
// valid only while the unit lives.
const engine::CompressorCore<float>& coreOf (const CompressorUnit& unit)
{
    return unit.getEngine().core;
}

// Deterministic test signal: a decaying chirp-ish sequence with peaks above 0 dB.
float testSample (int i)
{
    // The amplitude starts at 3 (about +9.5 dB) and decays by exp(-0.0005 i), to about 0.25 at
    // frame 5000. The frequency rises with i, so neighbouring frames differ.
    return 3.0f * std::sin (0.01f * static_cast<float> (i) * (1.0f + 0.001f * static_cast<float> (i)))
           * std::exp (-0.0005f * static_cast<float> (i));
}
} // namespace

static_assert (std::is_base_of_v<CompressorInterface, CompressorUnit>);
// The tests copy the engine returned by getEngine(), never the unit itself.
static_assert (! std::is_copy_constructible_v<CompressorUnit>);

TEST (CompressorUnit, FreshUnitIsNeutral)
{
    CompressorUnit unit;
    EXPECT_EQ (unit.getGainChangeDecibels(), 0.0f);

    const auto& core = coreOf (unit);
    EXPECT_EQ (core.ratioTarget, 1.0f);
    // Enabled, yet with a scale of 0, as ratio indices 0 to 5 leave it.
    EXPECT_TRUE (core.saturationEnabled);
    EXPECT_EQ (core.saturationReferenceDecibels, -6.0f);
    EXPECT_EQ (core.saturationScale, 0.0f);
    EXPECT_FALSE (core.useKeyInput);
    EXPECT_EQ (core.gainReductionBallistics.k, followerK);
    // Both coefficients are 1, the 0 ms table entries, so a fresh follower jumps straight to its
    // target.
    EXPECT_EQ (core.gainReductionBallistics.attackCoefficient, 1.0f);
    EXPECT_EQ (core.gainReductionBallistics.releaseCoefficient, 1.0f);

    // Ratio 1, all gains 1, no saturation: frames come out exactly as they went in.
    for (int i = 0; i < 2000; ++i)
    {
        const auto x = testSample (i);
        float left = x, right = -0.5f * x;
        unit.processStereo (left, right, 0.0f);
        // Exact equality: a neutral unit may not even round a sample.
        ASSERT_EQ (left, x) << i;
        ASSERT_EQ (right, -0.5f * x) << i;
    }
    EXPECT_EQ (unit.getGainChangeDecibels(), 0.0f);
}

struct TableCase
{
    int index;
    float expectedMs, expectedCoefficient;
};

TEST (CompressorUnit, AttackTableAt44100)
{
    // Times fall by 0.13 ms per index from 0.8 to 0.02 ms, then to 0. Index 0 is the slow 10 ms
    // entry. Out-of-range indices are clamped to the ends.
    const TableCase cases[] {
        { 0, 10.0f, 0.002270f }, { 1, 0.8f, 0.02801f },  { 2, 0.67f, 0.03336f },
        { 3, 0.54f, 0.04122f },  { 4, 0.41f, 0.05393f }, { 5, 0.28f, 0.07797f },
        { 6, 0.15f, 0.1406f },   { 7, 0.02f, 0.6791f },  { 8, 0.0f, 1.0f },
        { -5, 10.0f, 0.002270f }, { 9, 0.0f, 1.0f },     // clamped to the table
    };

    CompressorUnit unit;
    for (const auto& c : cases)
    {
        // Release is reset to index 6 (50 ms) each time, so the last check shows the attack setter
        // left it alone.
        unit.setReleaseIndex (6);
        unit.setAttackIndex (c.index);
        const auto& ballistics = coreOf (unit).gainReductionBallistics;
        EXPECT_EQ (ballistics.attackMs, c.expectedMs) << c.index;
        EXPECT_NEAR (ballistics.attackCoefficient, c.expectedCoefficient, c.expectedCoefficient * 2.0e-4f) << c.index;
        EXPECT_EQ (ballistics.releaseMs, 50.0f) << "attack index " << c.index << " touched the release";
    }
}

TEST (CompressorUnit, ReleaseTableAt44100)
{
    // Release times fall by 175 ms per index from 1100 to 50 ms, then to 0 (coefficient 1). With
    // 50 ms at 44100 Hz: 2205 frames, so 1 - exp(k / 2205) = 0.0004545.
    const TableCase cases[] {
        { 0, 1100.0f, 0.00002068f }, { 1, 925.0f, 0.00002456f }, { 2, 750.0f, 0.00003028f },
        { 3, 575.0f, 0.00003952f },  { 4, 400.0f, 0.00005680f }, { 5, 225.0f, 0.0001010f },
        { 6, 50.0f, 0.0004545f },    { 7, 0.0f, 1.0f },
        { -1, 1100.0f, 0.00002068f }, { 8, 0.0f, 1.0f },      // clamped to the table
    };

    CompressorUnit unit;
    for (const auto& c : cases)
    {
        unit.setAttackIndex (0);
        unit.setReleaseIndex (c.index);
        const auto& ballistics = coreOf (unit).gainReductionBallistics;
        EXPECT_EQ (ballistics.releaseMs, c.expectedMs) << c.index;
        EXPECT_NEAR (ballistics.releaseCoefficient, c.expectedCoefficient, c.expectedCoefficient * 5.0e-4f) << c.index;
        EXPECT_EQ (ballistics.attackMs, 10.0f) << "release index " << c.index << " touched the attack";
    }
}

TEST (CompressorUnit, RatioTableEndsWithSaturatedSixteen)
{
    // The table is not monotonic: index 5 is 20:1, while the last index is 16:1 with
    // saturationScale 1.
    const struct { int index; float ratio, scale; } cases[] {
        { 0, 1.0f, 0.0f },  { 1, 2.0f, 0.0f },  { 2, 4.0f, 0.0f }, { 3, 8.0f, 0.0f },
        { 4, 12.0f, 0.0f }, { 5, 20.0f, 0.0f }, { 6, 16.0f, 1.0f },
        { -2, 1.0f, 0.0f }, { 7, 16.0f, 1.0f }, // clamped to the table
    };

    CompressorUnit unit;
    for (const auto& c : cases)
    {
        unit.setRatioIndex (c.index);
        EXPECT_EQ (coreOf (unit).ratioTarget, c.ratio) << c.index;
        EXPECT_EQ (coreOf (unit).saturationScale, c.scale) << c.index;
    }
}

TEST (CompressorUnit, InstantBallisticsFollowDesiredReductionFrameByFrame)
{
    for (const float rate : { 44100.0f, 96000.0f })
    {
        CompressorUnit unit;
        unit.prepare (rate);
        unit.setAttackIndex (8);
        unit.setReleaseIndex (7);
        EXPECT_EQ (coreOf (unit).gainReductionBallistics.attackCoefficient, 1.0f);
        EXPECT_EQ (coreOf (unit).gainReductionBallistics.releaseCoefficient, 1.0f);

        unit.setRatioIndex (2);
        // The ratio is smoothed, so silent frames are run until its smoother lands exactly on 4.
        // The 20000-frame limit keeps a smoother that never lands from hanging the test.
        for (int i = 0; i < 20000 && coreOf (unit).ratioSmoother.currentValue != 4.0f; ++i)
        {
            float silent = 0.0f;
            unit.processMono (silent, 0.0f);
        }

        for (const float x : { 4.0f, 1.0f, 8.0f, 0.25f, 2.0f })
        {
            float left = x, right = x;
            unit.processStereo (left, right, 0.0f);
            // Ratio 4 gives a slope of 1 - 1/4 = 0.75 above a 0 dB threshold. For x = 4 (12.04 dB)
            // that is -9.03 dB. Inputs at or below 1 get no reduction.
            const auto expected = x > 1.0f ? -0.75 * 20.0 * std::log10 (static_cast<double> (x)) : 0.0;
            EXPECT_NEAR (unit.getGainChangeDecibels(), expected, 1.0e-4) << x << " at " << rate;
            // With instant ballistics the whole reduction applies in the same frame: 4 · 10^(-9.03
            // / 20) = 4^0.25 = 1.414.
            EXPECT_NEAR (left, x * std::pow (10.0, expected / 20.0), 1.0e-5) << x << " at " << rate;
        }
    }
}

TEST (CompressorUnit, MonoFrameEqualsStereoFrameWithEqualChannels)
{
    CompressorUnit mono, stereo;
    for (auto* unit : { &mono, &stereo })
    {
        unit->prepare (48000.0f);
        unit->setRatioIndex (6);   // saturation on
        unit->setReleaseIndex (5);
        unit->setInputGainDecibels (6.0f);
        unit->setOutputGainDecibels (-3.0f);
    }

    for (int i = 0; i < 6000; ++i)
    {
        // The key input is switched off and on every 1000 frames.
        const bool useKey = (i / 1000) % 2 == 1;
        const auto key = 0.7f * testSample (i + 333);
        for (auto* unit : { &mono, &stereo })
        {
            // The attack index cycles through all nine entries, changing the coefficient on every
            // frame.
            unit->setAttackIndex (i % 9);
            unit->setUseKeyInput (useKey);
        }

        auto sample = testSample (i);
        auto left = sample, right = sample;
        mono.processMono (sample, key);
        stereo.processStereo (left, right, key);

        // processMono must give the same bits as processStereo with equal channels, key path
        // included.
        ASSERT_EQ (sample, left) << "frame " << i;
        ASSERT_EQ (mono.getGainChangeDecibels(), stereo.getGainChangeDecibels()) << "frame " << i;
    }
    // Makes sure the comparison ran while the units were actually compressing.
    EXPECT_LT (mono.getGainChangeDecibels(), 0.0f);
}

TEST (CompressorUnit, GainSettersSetTargets)
{
    CompressorUnit unit;
    const auto& engine = unit.getEngine();

    unit.setInputGainDecibels (-20.0f);
    // The input gain setter also sets the key gain's target.
    EXPECT_FLOAT_EQ (engine.smoothedInputGain.target, 0.1f);
    EXPECT_FLOAT_EQ (engine.smoothedKeyGain.target, 0.1f);
    // The output gain is independent of the input gain.
    EXPECT_EQ (engine.smoothedOutputGain.target, 1.0f);

    unit.setInputGainDecibels (0.0f);
    EXPECT_EQ (engine.smoothedInputGain.target, 1.0f);
    EXPECT_EQ (engine.smoothedKeyGain.target, 1.0f);

    unit.setOutputGainDecibels (-20.0f);
    EXPECT_FLOAT_EQ (engine.smoothedOutputGain.target, 0.1f);
    unit.setOutputGainDecibels (6.0f);
    EXPECT_NEAR (engine.smoothedOutputGain.target, 1.9952623f, 1.0e-6f);
}

TEST (CompressorUnit, OutputGainGlidesToItsTarget)
{
    CompressorUnit unit;
    unit.setOutputGainDecibels (-20.0f);

    float previous = 1.0f;
    for (int i = 0; i < 882; ++i)   // 20 ms at 44100 Hz
    {
        float left = 1.0f, right = 1.0f;
        unit.processStereo (left, right, 0.0f);
        // The glide must never overshoot or turn back upward.
        ASSERT_LE (left, previous);
        previous = left;
    }
    // The smoothers close 99% of the gap in 20 ms: from 1 toward 0.1, 882 frames leave 0.01 of the
    // 0.9 gap.
    EXPECT_NEAR (previous, 0.1f + 0.9f * 0.01f, 1.0e-4f);

    for (int i = 0; i < 20000; ++i)
    {
        float left = 1.0f, right = 1.0f;
        unit.processStereo (left, right, 0.0f);
        previous = left;
    }
    // After enough frames the smoother must settle exactly on its target, not just near it.
    EXPECT_FLOAT_EQ (previous, 0.1f);
}

TEST (CompressorUnit, KeyGainMovesOnlyWhileKeyIsListenedTo)
{
    CompressorUnit unit;
    const auto& engine = unit.getEngine();
    unit.setInputGainDecibels (-20.0f);

    for (int i = 0; i < 100; ++i)
    {
        float left = 0.5f, right = 0.5f;
        unit.processStereo (left, right, 0.5f);
    }
    // Without useKeyInput the key gain smoother is not advanced at all, while the input gain
    // smoother is.
    EXPECT_EQ (engine.smoothedKeyGain.smoother.currentValue, 1.0f);
    EXPECT_LT (engine.smoothedInputGain.smoother.currentValue, 1.0f);

    unit.setUseKeyInput (true);
    const auto coefficient = engine.smoothedKeyGain.smoother.coefficient;
    float left = 0.5f, right = 0.5f;
    unit.processStereo (left, right, 0.5f);
    // Compared exactly, so one step must be computed as (target - current) · coefficient + current
    // in float, here from 1 toward 0.1.
    EXPECT_EQ (engine.smoothedKeyGain.smoother.currentValue, (0.1f - 1.0f) * coefficient + 1.0f);
}

TEST (CompressorUnit, PrepareChangesOnlyCoefficients)
{
    CompressorUnit unit;
    unit.setAttackIndex (0);
    unit.setReleaseIndex (4);
    unit.setRatioIndex (6);
    unit.setInputGainDecibels (3.0f);
    unit.setOutputGainDecibels (-2.0f);
    for (int i = 0; i < 500; ++i)
    {
        float left = testSample (i), right = left;
        unit.processStereo (left, right, 0.0f);
    }

    // A by-value copy; after is a reference and also shows the later prepare(48000.0f).
    const auto before = unit.getEngine();
    const auto gainChange = unit.getGainChangeDecibels();

    // The same rate again: nothing but the re-arming of the smoothers.
    unit.prepare (44100.0f);
    const auto& after = unit.getEngine();
    EXPECT_EQ (after.core.gainReductionBallistics.attackCoefficient, before.core.gainReductionBallistics.attackCoefficient);
    EXPECT_EQ (after.core.gainReductionBallistics.releaseCoefficient, before.core.gainReductionBallistics.releaseCoefficient);
    EXPECT_EQ (after.core.gainReductionBallistics.state, before.core.gainReductionBallistics.state);
    EXPECT_EQ (after.core.saturationStage.ballistics.state, before.core.saturationStage.ballistics.state);
    EXPECT_EQ (after.core.saturationStage.ballistics.releaseCoefficient, before.core.saturationStage.ballistics.releaseCoefficient);
    EXPECT_EQ (after.core.saturationStage.amountSmoother.currentValue, before.core.saturationStage.amountSmoother.currentValue);
    EXPECT_EQ (after.core.ratioSmoother.currentValue, before.core.ratioSmoother.currentValue);
    EXPECT_EQ (after.smoothedInputGain.smoother.currentValue, before.smoothedInputGain.smoother.currentValue);
    EXPECT_EQ (after.smoothedOutputGain.smoother.coefficient, before.smoothedOutputGain.smoother.coefficient);
    EXPECT_EQ (unit.getGainChangeDecibels(), gainChange);

    // A new rate: the same times in milliseconds, coefficients of a unit built for that rate.
    unit.prepare (48000.0f);
    // Built fresh at 48000 Hz with the same attack and release indices, so its coefficients are
    // the ones the re-prepared unit must match exactly.
    CompressorUnit reference;
    reference.prepare (48000.0f);
    reference.setAttackIndex (0);
    reference.setReleaseIndex (4);
    const auto& ref = reference.getEngine();

    EXPECT_EQ (after.core.gainReductionBallistics.attackMs, 10.0f);
    EXPECT_EQ (after.core.gainReductionBallistics.releaseMs, 400.0f);
    // The follower's state survives a change of rate; only coefficients change.
    EXPECT_EQ (after.core.gainReductionBallistics.state, before.core.gainReductionBallistics.state);
    EXPECT_EQ (after.core.gainReductionBallistics.attackCoefficient, ref.core.gainReductionBallistics.attackCoefficient);
    EXPECT_EQ (after.core.gainReductionBallistics.releaseCoefficient, ref.core.gainReductionBallistics.releaseCoefficient);
    // 10 ms at 48000 Hz is 480 frames: 1 - exp(k / 480) = 0.0020861.
    EXPECT_NEAR (after.core.gainReductionBallistics.attackCoefficient, 0.0020861f, 1.0e-7f);
    // Fits 1 ms (48 frames) under the same formula.
    EXPECT_NEAR (after.core.saturationStage.ballistics.releaseCoefficient, 0.020667f, 1.0e-6f);
    // The 20 ms smoothers at 48000 Hz: (1 - c)^960 = 0.01 gives c = 0.0047854.
    EXPECT_NEAR (after.core.saturationStage.amountSmoother.coefficient, 0.0047854f, 1.0e-7f);
    EXPECT_NEAR (after.core.ratioSmoother.coefficient, 0.0047854f, 1.0e-7f);
    EXPECT_NEAR (after.smoothedInputGain.smoother.coefficient, 0.0047854f, 1.0e-7f);
    EXPECT_NEAR (after.smoothedOutputGain.smoother.coefficient, 0.0047854f, 1.0e-7f);
    EXPECT_NEAR (after.smoothedKeyGain.smoother.coefficient, 0.0047854f, 1.0e-7f);
}

// Regression: an infinite sample (say, a blown-up filter upstream) must not leave the unit
// putting out NaN for ever.
TEST (CompressorUnit, RecoversAfterInfiniteSample)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();

    // Index 3 is 575 ms and index 7 is instant, so recovery is checked with and without a long
    // release memory.
    for (const int releaseIndex : { 3, 7 })
    {
        // The reference never sees the infinite sample, so from the next frame on, any difference
        // comes from state the infinite frame left behind.
        CompressorUnit unit, reference;
        for (auto* u : { &unit, &reference })
        {
            u->setAttackIndex (4);
            u->setReleaseIndex (releaseIndex);
            u->setRatioIndex (3);
            // +20 dB keeps the decayed signal (about 0.25 at frame 5000) above 1, so the
            // comparison runs while the unit is compressing.
            u->setInputGainDecibels (20.0f);   // keeps the decaying signal above 0 dB
        }

        for (int i = 0; i < 5000; ++i)
        {
            auto a = testSample (i), b = a;
            unit.processMono (a, 0.0f);
            reference.processMono (b, 0.0f);
        }

        float bad = inf;
        unit.processMono (bad, 0.0f);

        float deepestGainChange = 0.0f;
        for (int i = 5000; i < 5100; ++i)
        {
            auto a = testSample (i), b = a;
            unit.processMono (a, 0.0f);
            reference.processMono (b, 0.0f);
            ASSERT_TRUE (std::isfinite (a)) << "frame " << i;
            // Matching the reference bit for bit on the very next frame means the infinite frame
            // left no trace, not even a slowly decaying one.
            ASSERT_EQ (a, b) << "frame " << i;
            ASSERT_EQ (unit.getGainChangeDecibels(), reference.getGainChangeDecibels());
            deepestGainChange = std::min (deepestGainChange, unit.getGainChangeDecibels());
        }
        // Confirms the frames compared were under real gain reduction, not a trivially neutral 0
        // dB.
        EXPECT_LT (deepestGainChange, -1.0f);
    }
}
