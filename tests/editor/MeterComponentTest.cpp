/*
 * Tests MeterComponent, which reads two MeterLevelPair objects through the pointers it is given.
 * The first test writes levels into the pairs' atomics and calls timerCallback directly, so each
 * check runs synchronously without waiting for the timer. It then checks which clip indicator is
 * visible. The second test checks the 33 ms timer, the two child strips' fixed bounds at any meter
 * size, and that each strip reads the primary level of its own pair.
 */
#include "editor/widgets/MeterComponent.h"
#include "PaintTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

TEST (MeterComponent, ClipIndicatorShowsWhileEitherLevelOfItsPairIsAboveOne)
{
    MeterLevelPair left, right;
    // The meter keeps pointers to left and right, so the pairs are declared first and outlive it.
    MeterComponent meter (&left, &right);

    struct Step { float leftSecondary, leftPrimary, rightSecondary, rightPrimary; bool leftShown, rightShown; };
    // The last step puts NaN in the left pair; a comparison with NaN is false, so the left
    // indicator stays hidden.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    // Applied in order on one meter: nothing latches, each tick decides afresh.
    const Step steps[] = {
        { 0.5f, 1.2f, 0.0f, 0.0f, true, false },
        { 1.0f, 1.0f, 0.0f, 0.0f, false, false },  // exactly full scale is not clipping
        { 0.0f, 0.0f, 1.01f, 0.0f, false, true },
        { 1.2f, 1.2f, 1.2f, 1.2f, true, true },
        { 0.9f, 0.9f, 0.9f, 0.9f, false, false },
        { nan, nan, 0.0f, 2.0f, false, true },
    };

    for (const auto& s : steps)
    {
        left.secondaryLevel.store (s.leftSecondary);
        left.primaryLevel.store (s.leftPrimary);
        right.secondaryLevel.store (s.rightSecondary);
        right.primaryLevel.store (s.rightPrimary);

        // Called by hand so each step's levels are read exactly once before the visibility checks.
        meter.timerCallback();

        EXPECT_EQ (meter.getLeftClipIndicator().isVisible(), s.leftShown)
            << s.leftSecondary << " / " << s.leftPrimary;
        EXPECT_EQ (meter.getRightClipIndicator().isVisible(), s.rightShown)
            << s.rightSecondary << " / " << s.rightPrimary;
    }
}

TEST (MeterComponent, ShowsOnlyThePrimaryStripsAtFixedBounds)
{
    MeterLevelPair left, right;
    MeterComponent meter (&left, &right);

    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_EQ (meter.getTimerInterval(), 33);
    ASSERT_EQ (meter.getNumChildComponents(), 2);

    // A 10x10 meter and a 1200x300 meter get the same child bounds, so the layout does not scale
    // with the component.
    for (const auto size : { juce::Rectangle<int> (0, 0, 10, 10), juce::Rectangle<int> (0, 0, 1200, 300) })
    {
        meter.setBounds (size);
        EXPECT_EQ (meter.getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 296, 50));
        EXPECT_EQ (meter.getChildComponent (1)->getBounds(), juce::Rectangle<int> (643, 0, 296, 50));
    }

    // Each primary strip reads the primary level of its own pair.
    left.primaryLevel.store (1.0f);
    right.primaryLevel.store (0.0f);
    left.secondaryLevel.store (0.0f);
    // Secondary levels are set opposite to the primary ones, so a strip reading the wrong level
    // would show the other end frame.
    right.secondaryLevel.store (1.0f);

    // Replaces the child's artwork with a synthetic 2x2, 3-frame strip and reads the frame code of
    // the centre pixel, so a level of 1 should show frame 2 and a level of 0 frame 0.
    const auto shownFrame = [&] (int child) {
        auto* strip = dynamic_cast<FilmStripComponent*> (meter.getChildComponent (child));
        EXPECT_NE (strip, nullptr);
        strip->setFilmStrip (painttest::makeFrameCodedStrip (2, 2, 3), 3);
        return painttest::frameAt (painttest::snapshot (*strip), 1, 1);
    };

    EXPECT_EQ (shownFrame (0), 2);
    EXPECT_EQ (shownFrame (1), 0);
}
