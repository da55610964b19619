/*
 * Tests two buttons that draw one half of a vertically stacked two-state image.
 * PlexadromeSimpleButton chooses the lower half only while pressed and draws it into the upper
 * half of its bounds. Plexatogglebutton chooses by toggle state alone and stretches the half over
 * its whole bounds. Neither paints without an image. twoStateImage colours each half and any odd
 * last row. areaOf and paintedArea return the bounding box of the matching or visible pixels.
 */
#include "editor/widgets/PlexadromeSimpleButton.h"
#include "editor/widgets/Plexatogglebutton.h"
#include "PaintTestSupport.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour upper { 0xffff0000 };
const juce::Colour lower { 0xff0000ff };
const juce::Colour leftover { 0xff00ff00 };

// Upper half red, lower half blue; with an odd height the last row is green.
juce::Image twoStateImage (int width, int height)
{
    return painttest::render (width, height, [&] (juce::Graphics& g) {
        // Integer halving: a height of 37 gives rows 0–17 red, rows 18–35 blue and row 36 green.
        const auto half = height / 2;
        g.setColour (upper);
        g.fillRect (0, 0, width, half);
        g.setColour (lower);
        g.fillRect (0, half, width, half);
        g.setColour (leftover);
        g.fillRect (0, 2 * half, width, height - 2 * half);
    });
}

juce::Rectangle<int> areaOf (const juce::Image& image, juce::Colour colour)
{
    // A near match, so that colours blended by resampling still count.
    return painttest::boundsOf (image, [=] (juce::Colour c) { return painttest::isNear (c, colour); });
}

juce::Rectangle<int> paintedArea (const juce::Image& image)
{
    return painttest::boundsOf (image, painttest::isVisible);
}
} // namespace

TEST (PlexadromeSimpleButton, DrawsTheStateHalfIntoTheUpperHalfOfItsBounds)
{
    struct Case { int buttonHeight; juce::Button::ButtonState state; juce::Colour colour; int paintedRows; };
    // The painted part is half the button's height rounded down. At 33 it is 16 rows, and at
    // height 1 it is nothing.
    const Case cases[] = {
        { 32, juce::Button::buttonNormal, upper, 16 },
        { 32, juce::Button::buttonOver, upper, 16 },   // hovering is not pressing
        { 32, juce::Button::buttonDown, lower, 16 },
        { 33, juce::Button::buttonDown, lower, 16 },   // odd height: its lower half rounds up
        { 1, juce::Button::buttonNormal, upper, 0 },
    };

    for (const auto& c : cases)
    {
        PlexadromeSimpleButton button ("Save Button");
        button.image = twoStateImage (16, 32);
        button.setSize (16, c.buttonHeight);
        button.setState (c.state);

        const auto image = painttest::snapshot (button);
        // With no painted rows the width is also 0, so the expectation is an empty rectangle at
        // the origin.
        const juce::Rectangle<int> expected (0, 0, c.paintedRows > 0 ? 16 : 0, c.paintedRows);

        EXPECT_EQ (paintedArea (image), expected) << "height " << c.buttonHeight << ", state " << c.state;
        EXPECT_EQ (areaOf (image, c.colour), expected) << "height " << c.buttonHeight << ", state " << c.state;
    }
}

TEST (Plexatogglebutton, DrawsTheHalfOfItsToggleStateOverItsWholeBounds)
{
    struct Case { bool on; juce::Button::ButtonState state; juce::Colour colour; };
    const Case cases[] = {
        { false, juce::Button::buttonNormal, upper },
        { false, juce::Button::buttonDown, upper },   // holding the mouse down changes nothing
        { true, juce::Button::buttonNormal, lower },
        { true, juce::Button::buttonOver, lower },
    };

    for (const auto& c : cases)
    {
        // A 50 x 26 half stretched to 57 x 32.
        Plexatogglebutton button ("AttacK Button");
        // A 52-row image has two 26-row halves. The button stretches one 50 x 26 half onto its 57
        // x 32 bounds.
        button.image = twoStateImage (50, 52);
        button.setSize (57, 32);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setState (c.state);

        const auto image = painttest::snapshot (button);
        EXPECT_EQ (areaOf (image, c.colour), button.getLocalBounds()) << "on " << c.on << ", state " << c.state;
    }
}

TEST (Plexatogglebutton, OddImageHeightNeverShowsTheLastRow)
{
    Plexatogglebutton button ("phasE Button");
    // The on state shows the lower half, rows 18 to 35. The green row 36 must not appear even when
    // stretched.
    button.image = twoStateImage (16, 37); // two halves of 18 rows and one green row
    button.setSize (16, 18);
    button.setToggleState (true, juce::dontSendNotification);

    const auto image = painttest::snapshot (button);
    EXPECT_EQ (areaOf (image, lower), button.getLocalBounds());
    EXPECT_TRUE (areaOf (image, leftover).isEmpty());
}

TEST (ImageButtons, ButtonsWithoutImageDrawNothing)
{
    PlexadromeSimpleButton push ("Delete Button");
    Plexatogglebutton toggle ("TypeA Button");
    push.setSize (16, 32);
    toggle.setSize (60, 59);
    toggle.setToggleState (true, juce::dontSendNotification);

    // Neither button has an image assigned, and the toggle is on, yet nothing is drawn.
    EXPECT_TRUE (paintedArea (painttest::snapshot (push)).isEmpty());
    EXPECT_TRUE (paintedArea (painttest::snapshot (toggle)).isEmpty());
}
