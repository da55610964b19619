/*
 * Checks CustomLookAndFeelTT's tooltip placement, sizing and painting, using a 20-point font as
 * the measuring reference. Sizes come from getTooltipBounds. textOfWidth builds strings of an
 * exact measured width, so the one-line and wrapped cases can be tested right on their boundary.
 * The paint test renders drawTooltip into an image and reads pixels and the bounds of bright ink
 * to check the fill, the outline and where the text sits.
 */
#include "editor/lookandfeel/CustomLookAndFeelTT.h"
#include "PaintTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Made afresh: a static font would outlive the JUCE set-up of the test main.
juce::Font measuringFont() { return juce::Font (20.0f); }

juce::Rectangle<int> boxFor (CustomLookAndFeelTT& look, const juce::String& text)
{
    return look.getTooltipBounds (text, { 1000, 500 }, { 0, 0, 1920, 1080 });
}

// Red above 128 separates the white text from both the dark fill and the faint outline, whose red
// stays below 128.
bool isBrightText (juce::Colour c) { return c.getRed() > 128; }

// A text of wide, middle and narrow letters that measures exactly the given width.
juce::String textOfWidth (int width)
{
    const auto font = measuringFont();

    // The outer loop stops once the wide letters alone exceed the width. For each count of m, up
    // to 19 x and 19 full stops are tried, so the result is the first combination whose width
    // equals the target.
    for (int wide = 0; font.getStringWidth (juce::String::repeatedString ("m", wide)) <= width; ++wide)
        for (int middle = 0; middle < 20; ++middle)
            for (int narrow = 0; narrow < 20; ++narrow)
            {
                const auto text = juce::String::repeatedString ("m", wide) + juce::String::repeatedString ("x", middle)
                                  + juce::String::repeatedString (".", narrow);
                if (font.getStringWidth (text) == width)
                    return text;
            }

    // ADD_FAILURE marks the test failed without leaving the function, and the empty string lets
    // the calling assertion still run.
    ADD_FAILURE() << "no text measures " << width;
    return {};
}
} // namespace

TEST (CustomLookAndFeelTT, BoxSitsFiftyLeftAndFiftyBelowTheMouseEvenOffScreen)
{
    CustomLookAndFeelTT look;

    // Each pair is a mouse point and the expected top-left corner. At (10, 10) the box starts at x
    // = -40, and at (1900, 1070) it runs past the screen's bottom, so the corner is never pulled
    // back onto the screen.
    const std::pair<juce::Point<int>, juce::Point<int>> cases[] = {
        { { 1000, 500 }, { 950, 550 } },
        { { 10, 10 }, { -40, 60 } },
        { { 1900, 1070 }, { 1850, 1120 } },
    };

    for (const auto& [mouse, corner] : cases)
        EXPECT_EQ (look.getTooltipBounds ("Tip", mouse, { 0, 0, 1920, 1080 }).getPosition(), corner) << mouse.toString();
}

TEST (CustomLookAndFeelTT, ShortTipsTakeOneLineOfTheirMeasuredWidth)
{
    CustomLookAndFeelTT look;

    for (const juce::String text : { "", "Tip", "Output Gain" })
    {
        const auto box = boxFor (look, text);
        EXPECT_EQ (box.getWidth(), measuringFont().getStringWidth (text) + 20) << text;
        EXPECT_EQ (box.getHeight(), 40) << text;
    }

    // With no text the width is the 20 of padding alone.
    EXPECT_EQ (boxFor (look, "").getWidth(), 20);
}

TEST (CustomLookAndFeelTT, TipsFrom255WideWrapIntoA275WideBoxAtMost200High)
{
    CustomLookAndFeelTT look;

    // A text measuring 254 gives 254 + 20 = 274 and stays on one 40-high line. At 255 the box
    // reaches 275, the width every wrapped box below keeps.
    EXPECT_EQ (boxFor (look, textOfWidth (254)).getWidth(), 274);
    EXPECT_EQ (boxFor (look, textOfWidth (254)).getHeight(), 40);
    EXPECT_EQ (boxFor (look, textOfWidth (255)).getWidth(), 275);

    const auto twoLines = boxFor (look, "Sets the amount of smash applied before the saturation stage");
    EXPECT_EQ (twoLines.getWidth(), 275);
    EXPECT_GT (twoLines.getHeight(), 40);
    EXPECT_LT (twoLines.getHeight(), 200);

    // Forty repeats of the phrase need far more than 200 pixels of lines, so the height stops at
    // 200.
    const auto manyLines = boxFor (look, juce::String::repeatedString ("many words wrap here ", 40));
    EXPECT_EQ (manyLines.getWidth(), 275);
    EXPECT_EQ (manyLines.getHeight(), 200);
}

TEST (CustomLookAndFeelTT, PaintsADarkBoxWithAFaintOutlineAndOneLineOfWhiteText)
{
    CustomLookAndFeelTT look;
    const int width = 274, height = 40;

    const auto draw = [&] (const juce::String& text) {
        return painttest::render (width, height, [&] (juce::Graphics& g) { look.drawTooltip (g, text, width, height); });
    };

    const auto box = draw ("Tip");

    EXPECT_EQ (box.getPixelAt (0, 0), juce::Colour (0xe6000000)); // outside the rounded outline
    EXPECT_EQ (box.getPixelAt (200, 20), juce::Colour (0xe6000000));
    // 137 is the middle of the 274-wide box, so row 0 there meets the outline's straight edge
    // rather than a rounded corner.
    EXPECT_GT (box.getPixelAt (137, 0).getRed(), 0);               // the outline's top edge
    EXPECT_LT (box.getPixelAt (137, 0).getRed(), 128);             // faint, not white

    // The text area is inset 5 pixels at each side and 2 at top and bottom. inner drops a 2-pixel
    // band so the outline never counts as ink.
    const juce::Rectangle<int> textArea (5, 2, width - 10, height - 4);
    const auto inner = juce::Rectangle<int> (2, 2, width - 4, height - 4);
    const auto ink = painttest::boundsOf (box, isBrightText, inner);

    EXPECT_TRUE (textArea.contains (ink)) << ink.toString();
    // Ink starting by x = 8, within 3 pixels of the area's left edge, shows left rather than
    // centred justification.
    EXPECT_LE (ink.getX(), 8) << "centred-left";

    // Text drawn at height 25, larger than the height-20 font that sized the box.
    const auto inkAt20 = painttest::render (width, height, [&] (juce::Graphics& g) {
        g.setColour (juce::Colours::white);
        g.setFont (measuringFont());
        g.drawFittedText ("Tip", textArea, juce::Justification::centredLeft, 1);
    });
    EXPECT_GT (ink.getHeight(), painttest::boundsOf (inkAt20, painttest::isVisible).getHeight());

    // A long tip is squeezed onto one line, however tall the box.
    const auto longTip = draw (juce::String::repeatedString ("long tip ", 20));
    const auto longInk = painttest::boundsOf (longTip, isBrightText, inner);
    EXPECT_TRUE (textArea.contains (longInk)) << longInk.toString();
    // Ink under 30 pixels tall is a single line of the larger text.
    EXPECT_LT (longInk.getHeight(), 30);
}
