/*
 * Checks the one-pole smoothing pieces of the engine: the coefficient function, ParameterSmoother
 * (a value that glides toward a target and snaps onto it once the glide stalls) and AttackRelease
 * (a follower with separate rise and fall coefficients). Each test builds an instance, sets its
 * public fields or times directly and steps it. The tests therefore rely on currentValue,
 * previousValue, state and the coefficients staying readable and writable. The last section
 * requires the block and static step functions to match the per-sample process() bit for bit, so
 * signed zeros and NaN payloads count as differences.
 */
#include "engine/AttackRelease.h"
#include "engine/ParameterSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using Smoother = engine::ParameterSmoother<float>;
using Follower = engine::AttackRelease<float>;

namespace
{
// With this constant a smoother covers 99% of a jump in its set time: the test below takes 0 to
// about 0.99 in 882 steps, which is 20 ms at 44.1 kHz.
constexpr float smootherK = -4.605f;
// With this constant a follower covers about 63.3% of a jump in one set time, as the 48-step test
// at 48 kHz checks.
constexpr float followerK = -1.0023935f;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// The start value is written before the setters, and the tests below expect the setters to keep it
// and to re-arm previousValue from it.
Smoother makeSmoother (float start, float timeMs, float sampleRate = 44100.0f)
{
    Smoother s;
    s.currentValue = start;
    s.setTime (timeMs);
    s.setSampleRate (sampleRate);
    return s;
}
} // namespace

struct CoefficientCase
{
    float timeMs, sampleRate, k, expected;
};

TEST (OnePoleCoefficient, MatchesReferenceValues)
{
    // For example, 20 ms at 44.1 kHz is 882 samples. Each expected value must match to a relative
    // tolerance of 0.01%.
    const CoefficientCase cases[] {
        { 20.0f, 44100.0f, smootherK, 0.0052075f },
        { 1.0f,  44100.0f, followerK, 0.022474f },
        { 20.0f, 48000.0f, smootherK, 0.0047854f },
        { 1.0f,  48000.0f, followerK, 0.020667f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (engine::onePoleCoefficient (c.timeMs, c.sampleRate, c.k), c.expected, c.expected * 1.0e-4f)
            << c.timeMs << " ms at " << c.sampleRate << " Hz";

    // No division for an instant time, whatever the rate.
    EXPECT_EQ (engine::onePoleCoefficient (0.0f, 44100.0f, smootherK), 1.0f);
    EXPECT_EQ (engine::onePoleCoefficient (0.0f, 1.0f, followerK), 1.0f);
}

TEST (ParameterSmoother, ZeroTimeLandsOnTargetAtOnce)
{
    auto s = makeSmoother (1.0f, 0.0f);
    // With a coefficient of 1 each step covers the whole distance, so any target, above or below,
    // is reached in one step.
    EXPECT_EQ (s.process (0.25f), 0.25f);
    EXPECT_EQ (s.process (3.0f), 3.0f);
}

TEST (ParameterSmoother, ApproachesMonotonicallyAndSnapsExactlyOntoTarget)
{
    auto s = makeSmoother (1.0f, 20.0f);
    std::vector<float> values { 1.0f };

    // The 100000 cap stops the loop if the value never reaches the target; the ASSERT_LT below
    // then requires it to arrive well within 10000 steps.
    while (s.currentValue != 0.5f && values.size() < 100000)
    {
        const auto value = s.process (0.5f);
        ASSERT_GE (value, 0.5f) << "overshoot at step " << values.size();
        ASSERT_LE (value, values.back()) << "turned back at step " << values.size();
        values.push_back (value);
    }

    ASSERT_EQ (s.currentValue, 0.5f);
    ASSERT_LT (values.size(), 10000u);
    // Worked value: one step from 1 toward 0.5 with the 20 ms coefficient 0.0052075 moves 0.5 ×
    // 0.0052075, giving 0.9973962.
    EXPECT_NEAR (values[1], 0.9973962f, 1.0e-7f);

    // The approach stalls (one step repeats the value), then the next step lands on the target.
    const auto n = values.size();
    EXPECT_NE (values[n - 2], 0.5f);
    EXPECT_EQ (values[n - 2], values[n - 3]);

    // Once on the target, the smoother must stay exactly there and not drift by rounding.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (s.process (0.5f), 0.5f);
}

TEST (ParameterSmoother, CoversNinetyNinePercentInItsTime)
{
    auto s = makeSmoother (0.0f, 20.0f, 44100.0f);
    // 882 steps are 20 ms at 44.1 kHz, the smoother's own time.
    for (int i = 0; i < 882; ++i)   // 20 ms
        s.process (1.0f);

    EXPECT_NEAR (s.currentValue, 0.99f, 1.0e-4f);
}

TEST (ParameterSmoother, RearmingKeepsTheValueAndDelaysTheSnap)
{
    // A fresh smoother's previousValue must differ from its value, so its first step is not taken
    // for a stall. The tests expect 1 for a start of 0, and the negated start for 1 and 0.7.
    EXPECT_EQ (makeSmoother (0.0f, 20.0f).previousValue, 1.0f);
    EXPECT_EQ (makeSmoother (1.0f, 20.0f).previousValue, -1.0f);

    // A smoother at rest on its target, re-armed by a new rate, steps onto the target again.
    auto s = makeSmoother (0.7f, 20.0f);
    for (int i = 0; i < 10; ++i)
        s.process (0.7f);

    s.setSampleRate (48000.0f);
    EXPECT_EQ (s.currentValue, 0.7f);
    EXPECT_EQ (s.previousValue, -0.7f);
    // At rest, the re-armed smoother's step onto its own target brings previousValue back to the
    // value.
    EXPECT_EQ (s.process (0.7f), 0.7f);
    EXPECT_EQ (s.previousValue, 0.7f);

    // A value in motion carries on from where it was at the new rate's speed.
    auto moving = makeSmoother (1.0f, 20.0f, 44100.0f);
    moving.process (0.0f);
    const auto before = moving.currentValue;
    moving.setSampleRate (96000.0f);
    EXPECT_EQ (moving.currentValue, before);
    // Only the coefficient follows the new rate; currentValue stays where the glide had reached.
    EXPECT_EQ (moving.coefficient, engine::onePoleCoefficient (20.0f, 96000.0f, smootherK));
}

TEST (AttackRelease, EqualOrNaNInputLeavesStateAlone)
{
    Follower f;
    f.setSampleRate (44100.0f);
    f.setAttackTime (1.0f);
    f.setReleaseTime (1.0f);
    // state is written directly after the setters, so the follower starts from 0.3 without any
    // steps.
    f.state = 0.3f;

    EXPECT_EQ (f.process (0.3f), 0.3f);
    // A NaN input must leave the state as it was, so one bad sample cannot spoil every later
    // output.
    EXPECT_EQ (f.process (std::numeric_limits<float>::quiet_NaN()), 0.3f);
}

TEST (AttackRelease, EachDirectionUsesItsOwnCoefficient)
{
    Follower f;
    f.setAttackTime (0.0f);
    // No rate is set here. The expected 0.988763 is 1 − 0.5 × 0.022474, the 1 ms coefficient at
    // 44.1 kHz from the table above.
    f.setReleaseTime (1.0f);

    f.state = 1.0f;
    EXPECT_NEAR (f.process (0.5f), 0.988763f, 1.0e-6f);

    f.state = 1.0f;
    // An attack time of 0 gives a coefficient of 1, so a rise lands on the input in one step.
    EXPECT_EQ (f.process (2.0f), 2.0f);
}

TEST (AttackRelease, SettersTouchOnlyTheirOwnSideAndRateKeepsState)
{
    Follower f;
    f.setAttackTime (10.0f);
    f.setReleaseTime (50.0f);
    f.state = 4.0f;

    // Each setter must recompute only its own coefficient and keep the other side's time, which
    // setSampleRate later uses to recompute both.
    const auto release = f.releaseCoefficient;
    f.setAttackTime (0.15f);
    EXPECT_EQ (f.releaseCoefficient, release);
    EXPECT_EQ (f.releaseMs, 50.0f);

    const auto attack = f.attackCoefficient;
    f.setReleaseTime (0.0f);
    EXPECT_EQ (f.attackCoefficient, attack);
    EXPECT_EQ (f.releaseCoefficient, 1.0f);

    // A new rate recomputes both coefficients from the stored times and leaves state untouched; a
    // release time of 0 still gives 1.
    f.setSampleRate (96000.0f);
    EXPECT_EQ (f.state, 4.0f);
    EXPECT_EQ (f.attackMs, 0.15f);
    EXPECT_EQ (f.attackCoefficient, engine::onePoleCoefficient (0.15f, 96000.0f, followerK));
    EXPECT_EQ (f.releaseCoefficient, 1.0f);
}

TEST (AttackRelease, OneTimeConstantCoversSixtyThreePercent)
{
    Follower f;
    f.setSampleRate (48000.0f);
    f.setAttackTime (1.0f);
    f.state = 0.0f;

    // 48 steps are 1 ms at 48 kHz, one attack time.
    for (int i = 0; i < 48; ++i)   // 1 ms
        f.process (1.0f);

    EXPECT_NEAR (f.state, 0.633f, 1.0e-4f);
}

//==============================================================================
// The block path's steps must be process() bit for bit.

namespace
{
// Compares representations, so +0 and −0 differ and a NaN matches only a NaN with the same bits.
bool sameBits (float a, float b)   { return std::memcmp (&a, &b, sizeof a) == 0; }

struct BlockStepCase
{
    const char* name;
    float start, timeMs;
    int stepsBefore;          // toward target, before the block
    bool rearmBefore;         // a new rate just before the block
    float target;
};
} // namespace

TEST (ParameterSmoother, StepsTowardOneTargetEqualProcessBitForBit)
{
    // Each case sets the state before a block: a fresh glide, settled, re-armed, 2400 steps in,
    // signed zeros, instant time and non-finite targets. Lengths from 0 to 4000 cover an empty
    // block and blocks that run through the stall and the snap.
    const BlockStepCase cases[] {
        { "fresh, in motion",              1.0f, 20.0f, 0,     false, 0.25f },
        { "settled on its target",         1.0f, 20.0f, 20000, false, 0.25f },
        { "re-armed while settled",        1.0f, 20.0f, 20000, true,  0.25f },
        { "just before the stall",         1.0f, 20.0f, 2400,  false, 0.25f },
        { "at rest on 0, re-armed",        0.0f, 20.0f, 0,     true,  0.0f },
        { "+0 toward -0",                  0.0f, 20.0f, 0,     false, -0.0f },
        { "+0 toward -0, one step in",     0.0f, 20.0f, 1,     false, -0.0f },
        { "instant time",                  1.0f, 0.0f,  0,     false, 3.0f },
        { "NaN target",                    1.0f, 20.0f, 0,     false, notANumber },
        { "infinite target",               1.0f, 20.0f, 5,     false, std::numeric_limits<float>::infinity() },
    };

    for (const auto& c : cases)
        for (const int length : { 0, 1, 2, 300, 4000 })
        {
            SCOPED_TRACE (c.name);
            auto frameByFrame = makeSmoother (c.start, c.timeMs);
            for (int i = 0; i < c.stepsBefore; ++i)
                frameByFrame.process (c.target);
            if (c.rearmBefore)
                frameByFrame.setSampleRate (44100.0f);

            // The copy starts the block from exactly the state the per-sample smoother has.
            auto block = frameByFrame;
            std::vector<float> values (static_cast<size_t> (length));
            block.process (c.target, values.data(), length);

            for (int i = 0; i < length; ++i)
                ASSERT_TRUE (sameBits (values[static_cast<size_t> (i)], frameByFrame.process (c.target)))
                    << "step " << i << " of " << length;
            // Both fields must match after the block too, so a later call continues identically.
            EXPECT_TRUE (sameBits (block.currentValue, frameByFrame.currentValue)) << length;
            EXPECT_TRUE (sameBits (block.previousValue, frameByFrame.previousValue)) << length;
        }
}

TEST (ParameterSmoother, StaticStepEqualsProcessBitForBit)
{
    // Targets that move, hold (so the value stalls and snaps), cross zero and go missing.
    std::vector<float> targets;
    // 3000 targets: a sine of amplitude 0.8 for 1500 steps, then 0.5 held until step 2600 so the
    // value stalls and snaps, then 0, with one NaN at step 2700.
    for (int i = 0; i < 3000; ++i)
        targets.push_back (i < 1500 ? 0.8f * std::sin (0.01f * static_cast<float> (i)) : (i < 2600 ? 0.5f : 0.0f));
    targets[2700] = notANumber;

    auto smoother = makeSmoother (0.0f, 1.0f);
    // step() gets its own copies of current and previous, and the test expects it to update them
    // in place as process() updates the fields.
    auto current = smoother.currentValue, previous = smoother.previousValue;
    for (const auto target : targets)
    {
        const auto expected = smoother.process (target);
        ASSERT_TRUE (sameBits (Smoother::step (current, previous, target, smoother.coefficient), expected));
        ASSERT_TRUE (sameBits (previous, smoother.previousValue));
    }
}

TEST (AttackRelease, StaticFollowEqualsProcess)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float big = std::numeric_limits<float>::infinity();
    const float states[] { 0.0f, 0.3f, 6.0f, 1.0e-30f };
    const float inputs[] { 0.0f, -0.0f, 0.3f, 6.0f, 0.29999998f, 100.0f, 1.0e-30f, nan, big, -big };
    // Coefficient pairs: both 1 (instant), two fractional values, and a fractional attack with an
    // instant release.
    const float coefficients[][2] { { 1.0f, 1.0f }, { 0.6791f, 0.0004545f }, { 0.022474f, 1.0f } };

    // Equal as values: a state of -0 never arises (the reduction starts at +0 and the gain
    // ratio is positive), so the sign of a zero result does not matter.
    for (const auto& c : coefficients)
        for (const auto state : states)
            for (const auto input : inputs)
            {
                Follower f;
                f.attackCoefficient = c[0];
                f.releaseCoefficient = c[1];
                f.state = state;
                const auto expected = f.process (input);
                // EXPECT_EQ compares values, so a NaN result would fail; a NaN input still passes
                // because it leaves the finite state unchanged.
                EXPECT_EQ (Follower::follow (state, input, c[0], c[1]), expected)
                    << "state " << state << ", input " << input << ", coefficients " << c[0] << " " << c[1];
            }
}
