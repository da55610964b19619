/*
 * Checks the level-measuring pieces against worked numbers: the peak envelope follower's instant
 * rise and exponential fall, its two-channel pair stepper against two single followers, the RMS
 * window's size and ring overwrite, and the curve that places the gain-reduction needle. Each test
 * builds its object fresh, prepares it, then checks outputs sample by sample, including with NaN
 * and infinite input and with zero, negative or oversized block sizes.
 */
#include "processor/OrvanelAudioProcessor.h"
#include "processor/PeakEnvelopeFollower.h"
#include "processor/RmsWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

TEST (PeakEnvelopeFollower, RisesAtOnceAndFallsByEEveryTenthOfASecond)
{
    PeakEnvelopeFollower follower (44100.0f);

    // The rise takes the magnitude, so an input of -0.5 lifts the envelope from 0 to 0.5 in a
    // single step.
    EXPECT_FLOAT_EQ (follower.process (-0.5f), 0.5f);

    float envelope = 0.0f;

    // 4410 samples at 44.1 kHz are 0.1 s, after which the envelope is expected at 0.5 / e, about
    // 0.184, within 2e-4.
    for (int i = 0; i < 4410; ++i)
        envelope = follower.process (0.0f);

    EXPECT_NEAR (envelope, 0.5f / std::exp (1.0f), 2e-4f);

    // An input equal to the envelope leaves it where it is.
    EXPECT_EQ (follower.process (envelope), envelope);

    // At twice the rate the same fall takes twice the steps.
    follower.setSampleRate (88200.0f);
    // The check shows that changing the rate drops the envelope to zero, so the test lifts it back
    // to 0.5 before timing the slower fall.
    EXPECT_EQ (follower.getEnvelope(), 0.0f);
    follower.process (0.5f);

    // 8820 samples at 88.2 kHz are again 0.1 s.
    for (int i = 0; i < 8820; ++i)
        envelope = follower.process (0.0f);

    EXPECT_NEAR (envelope, 0.5f / std::exp (1.0f), 2e-4f);
}

TEST (PeakEnvelopeFollower, IgnoresNonFiniteInput)
{
    PeakEnvelopeFollower follower (48000.0f);
    follower.process (0.25f);

    // Each of NaN, +inf and -inf leaves the envelope at exactly 0.25.
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity() })
        EXPECT_EQ (follower.process (bad), 0.25f);

    // A finite input afterwards resumes the fall, which shows that the bad samples left no
    // non-finite value behind.
    EXPECT_LT (follower.process (0.0f), 0.25f);
    EXPECT_TRUE (std::isfinite (follower.getEnvelope()));
}

// The pair's vector step, and its way around a non-finite sample in one channel, give each
// channel exactly what its own follower gives.
TEST (PeakEnvelopeFollower, PairStepsAsTwoFollowers)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::pair<float, float>> inputs { { 0.5f, -0.25f }, { 0.1f, 0.3f }, { nan, 0.2f },
                                                        { 0.05f, -inf }, { -0.7f, 0.0f }, { inf, nan },
                                                        { 0.0f, 0.01f }, { 0.6f, 0.6f } };

    // The two sides run at different rates, so if the pair swapped channels or shared one
    // coefficient, the results would differ.
    PeakEnvelopeFollower left (48000.0f), right (96000.0f), pairLeft (48000.0f), pairRight (96000.0f);
    PeakEnvelopeFollower::PairStepper pair (pairLeft, pairRight);

    // 50 rounds of the 8 rows give 400 frames, so the non-finite rows recur between both rising
    // and falling stretches.
    for (int round = 0; round < 50; ++round)
    {
        for (const auto& [l, r] : inputs)
        {
            const auto [pl, pr] = pair (l, r);
            EXPECT_EQ (pl, left.process (l));
            EXPECT_EQ (pr, right.process (r));
        }
    }

    // finish() comes before the envelopes are read; the checks below expect the followers to hold
    // the pair's final state.
    pair.finish();
    EXPECT_EQ (pairLeft.getEnvelope(), left.getEnvelope());
    EXPECT_EQ (pairRight.getEnvelope(), right.getEnvelope());

    // After finish() the followers go on from where the pair left them.
    EXPECT_EQ (pairLeft.process (0.01f), left.process (0.01f));
    EXPECT_EQ (pairRight.process (0.9f), right.process (0.9f));
}

TEST (RmsWindow, SizeFollowsRateAndBlockAndWraps)
{
    struct Case { float rate, block; size_t size; };

    // The sizes agree with the number of whole blocks in 300 ms, rounded down: 0.3 × 44100 / 512 ≈
    // 25.8 gives 25, 0.3 × 48000 / 512 = 28.1 gives 28, and 14400 / 20000 gives 0.
    const Case cases[] = {
        { 44100.0f, 512.0f, 25 },
        { 48000.0f, 512.0f, 28 },
        { 48000.0f, 20000.0f, 0 },   // a block longer than the window
        { 48000.0f, 0.0f, 0 },       // hosts may announce no block size
        { 48000.0f, -1.0f, 0 },
    };

    for (const auto& c : cases)
    {
        RmsWindow window;
        window.prepare (c.rate, c.block, 300);
        EXPECT_EQ (window.size(), c.size) << c.rate << " " << c.block;
        window.addValue (1.0f);
        // A zero-size window still reports 0 after a value is added, while any sized window
        // reports a non-zero RMS.
        EXPECT_EQ (window.getRms() == 0.0f, c.size == 0);
    }

    RmsWindow window;
    window.prepare (44100.0f, 512.0f, 300);

    for (int i = 0; i < 25; ++i)
        window.addValue (2.0f);

    EXPECT_FLOAT_EQ (window.getRms(), 2.0f);
    window.addValue (0.0f); // the 26th overwrites the first
    // The window then holds 24 twos and one zero: sqrt (4 × 24 / 25) ≈ 1.96.
    EXPECT_FLOAT_EQ (window.getRms(), std::sqrt (4.0f * 24.0f / 25.0f));
}

TEST (RmsWindow, AveragesTheWholeWindow)
{
    RmsWindow window;
    // 0.3 × 1000 / 75 = 4.
    window.prepare (1000.0f, 75.0f, 300); // 4 entries
    ASSERT_EQ (window.size(), 4u);

    window.addValue (1.0f);
    window.addValue (1.0f);
    window.addValue (0.0f);
    // Slots not yet written count as zeros, so the mean square is 2 / 4 and not 2 / 3.
    EXPECT_FLOAT_EQ (window.getRms(), std::sqrt (0.5f));

    // Preparing again starts from zeros.
    window.prepare (1000.0f, 75.0f, 300);
    EXPECT_EQ (window.getRms(), 0.0f);
}

TEST (GainReductionNeedle, PositionsForGainChanges)
{
    struct Case { double gainChangeDb; float position; };

    const Case cases[] = {
        { 0.0, 0.742f }, { -1.0, 0.629f }, { -3.0, 0.453f }, { -6.0, 0.284f },
        { -10.0, 0.158f }, { -20.0, 0.0388f }, { -40.0, 0.00343f }, { -96.0, 0.00027f },
    };

    for (const auto& c : cases)
    {
        // gainChangeToMeter takes a linear factor; b applies a 2.15 dB offset first, so 0 dB gives
        // b ≈ 0.781 and a position of about 0.742, within 0.5 %.
        const auto b = std::pow (10.0, (c.gainChangeDb - 2.15) / 20.0);
        EXPECT_NEAR (OrvanelAudioProcessor::gainChangeToMeter (b), c.position, c.position * 0.005f) << c.gainChangeDb;
    }

    // At b = 1 the curve's coefficients sum to about 0.99942, just under the clamp.
    EXPECT_NEAR (OrvanelAudioProcessor::gainChangeToMeter (1.0), 0.99942f, 1e-5f);
    EXPECT_EQ (OrvanelAudioProcessor::gainChangeToMeter (1.1), 1.0f);   // the fit overshoots: clamped
    EXPECT_EQ (OrvanelAudioProcessor::gainChangeToMeter (1.5), 0.0f);   // and then dives: clamped
}
