/*
 * Renders PresetLookAndFeel's popup-menu rows, menu background and combo box into software images
 * and checks them by pixel bounds and colours. Row holds the arguments of drawPopupMenuItem, with
 * defaults for an active, plain 300x22 row, and drawRow paints it through painttest::render.
 * isBright picks out opaque white ink against the black backgrounds that most tests use.
 * embeddedFont rebuilds the embedded typeface so that text sizes can be measured against a
 * reference. A final test checks where the combo box popup opens.
 */
#include "editor/lookandfeel/PresetLookAndFeel.h"
#include "PaintTestSupport.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
// Defaults describe an active, unhighlighted, unticked row with no icon and no text colour; each
// test changes only the fields it needs.
struct Row
{
    int width = 300, height = 22;
    bool isSeparator = false, isActive = true, isHighlighted = false, isTicked = false, hasSubMenu = false;
    juce::String text, shortcut;
    const juce::Drawable* icon = nullptr;
    // A null pointer means no text colour is given at all.
    const juce::Colour* textColour = nullptr;
};

// The background defaults to transparent; tests that need opaque ink edges pass black.
juce::Image drawRow (PresetLookAndFeel& look, const Row& row,
                     juce::Colour background = juce::Colours::transparentBlack)
{
    return painttest::render (row.width, row.height, [&] (juce::Graphics& g) {
        look.drawPopupMenuItem (g, { 0, 0, row.width, row.height }, row.isSeparator, row.isActive,
                                row.isHighlighted, row.isTicked, row.hasSubMenu, row.text, row.shortcut,
                                row.icon, row.textColour);
    }, background);
}

// Only fully opaque pixels count, so antialiased edges on a transparent background drop out and
// the ink bounds come out slightly tight.
bool isBright (juce::Colour c) { return c.getAlpha() == 255 && c.getRed() > 100; }

juce::Font embeddedFont (float height)
{
    // A new typeface is created from the embedded TrueType bytes on every call; only its metrics
    // and name are used.
    const auto typeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::VogieSemiBoldExpanded_ttf, (size_t) BinaryData::VogieSemiBoldExpanded_ttfSize);
    return juce::Font (typeface).withHeight (height);
}
} // namespace

TEST (PresetLookAndFeel, MenuBackgroundIsFlatGrey)
{
    PresetLookAndFeel look;
    const auto image = painttest::render (40, 30, [&] (juce::Graphics& g) { look.drawPopupMenuBackground (g, 40, 30); });

    // boundsOf with the negated predicate collects every pixel that is more than 3 steps away from
    // the grey in any channel; an empty result means the whole 40x30 area is that grey.
    EXPECT_EQ (painttest::boundsOf (image, [] (juce::Colour c) { return ! painttest::isNear (c, juce::Colour (0xff696969)); }),
               juce::Rectangle<int>());
}

TEST (PresetLookAndFeel, SeparatorIsAFaintLineJustAboveTheMiddle)
{
    PresetLookAndFeel look;

    // Row height mapped to the expected line: 5 pixels in from each side of the 200-wide row, and
    // one pixel tall on the row's middle row or just above it, at y 0 for a 1-pixel row.
    const std::pair<int, juce::Rectangle<int>> cases[] = {
        { 10, { 5, 4, 190, 1 } }, // roundToInt (4.5) is 4
        { 11, { 5, 5, 190, 1 } },
        { 9, { 5, 4, 190, 1 } },
        { 1, { 5, 0, 190, 1 } },
    };

    for (const auto& [height, line] : cases)
    {
        Row row;
        row.width = 200;
        row.height = height;
        row.isSeparator = true;
        // Separators draw no text, so this string must leave no ink.
        row.text = "ignored";

        const auto image = drawRow (look, row);
        EXPECT_EQ (painttest::boundsOf (image, painttest::isVisible), line) << "height " << height;

        const auto c = image.getPixelAt (line.getX(), line.getY());
        // The line is near-white at alpha 0x4c, which makes it the faint line of the test's name.
        EXPECT_EQ (c.getAlpha(), 0x4c);
        EXPECT_GE (c.getRed(), 250);
    }
}

TEST (PresetLookAndFeel, HighlightedActiveRowIsBlackWithTickAndTextInWhite)
{
    PresetLookAndFeel look;

    Row row;
    row.isHighlighted = row.isTicked = true;
    row.text = "Preset";
    const auto image = drawRow (look, row);

    const juce::Colour black (0xff000000);
    // The black fill is inset by one pixel on every side of the 300x22 row.
    EXPECT_EQ (painttest::boundsOf (image, painttest::isVisible), juce::Rectangle<int> (1, 1, 298, 20));

    for (const auto corner : { juce::Point<int> (1, 1), { 298, 1 }, { 1, 20 }, { 298, 20 } })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y), black) << corner.toString();

    // The tick fits into (9.6, 1, 10.8, 20), the text starts at 24.
    const auto tick = painttest::boundsOf (image, isBright, { 0, 0, 24, 22 });
    const auto text = painttest::boundsOf (image, isBright, { 24, 0, 276, 22 });

    ASSERT_FALSE (tick.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (9, 1, 12, 20).contains (tick)) << tick.toString();
    ASSERT_FALSE (text.isEmpty());
    // Text centred-left from 24 must start within 3 pixels of it, which allows for glyph side
    // bearing.
    EXPECT_LE (text.getX(), 27) << "centred-left from 24";
    EXPECT_TRUE (juce::Rectangle<int> (24, 1, 267, 20).contains (text)) << text.toString();
}

TEST (PresetLookAndFeel, DisabledOrUnhighlightedRowsIgnoreTheirOwnColour)
{
    PresetLookAndFeel look;
    const juce::Colour red (0xffff0000);

    Row plain;
    plain.text = "Empty";

    Row disabledUnderMouse = plain;
    disabledUnderMouse.isActive = false;
    disabledUnderMouse.isHighlighted = true;

    Row coloured = plain;
    coloured.textColour = &red;

    const auto reference = drawRow (look, plain);
    // A disabled row under the mouse must not draw a highlight, and a caller's text colour must
    // not reach an unhighlighted row; both renders must equal the plain row exactly.
    EXPECT_TRUE (painttest::samePixels (drawRow (look, disabledUnderMouse), reference));
    EXPECT_TRUE (painttest::samePixels (drawRow (look, coloured), reference));

    // White text on nothing: no fill, no red.
    EXPECT_EQ (reference.getPixelAt (1, 1).getAlpha(), 0);
    // Every visible pixel must keep blue at 250 or more, so any red ink from the red text colour
    // would show up here.
    EXPECT_TRUE (painttest::boundsOf (reference, [] (juce::Colour c) { return c.getAlpha() > 0 && c.getBlue() < 250; })
                     .isEmpty());
}

TEST (PresetLookAndFeel, RowTextIsTheEmbeddedFontAtHeight14WhateverTheRowHeight)
{
    PresetLookAndFeel look;
    const juce::String text = "Mellow Bus Glue";

    juce::Rectangle<int> inks[2];
    int i = 0;

    for (const auto height : { 22, 40 })
    {
        Row row;
        row.height = height;
        row.text = text;
        // Black backgrounds make the glyph edges opaque, so isBright measures the full ink.
        inks[i++] = painttest::boundsOf (drawRow (look, row, juce::Colours::black), isBright);
    }

    // Equal ink sizes at row heights 22 and 40 show that the font size does not follow the row
    // height.
    EXPECT_EQ (inks[0].getWidth(), inks[1].getWidth());
    EXPECT_EQ (inks[0].getHeight(), inks[1].getHeight());

    const auto expectedWidth = embeddedFont (14.0f).getStringWidthFloat (text);
    // Ink width and advance width differ by the side bearings, hence the 3-pixel allowance.
    EXPECT_NEAR ((float) inks[0].getWidth(), expectedWidth, 3.0f);
    EXPECT_LE (inks[0].getHeight(), 14);
}

TEST (PresetLookAndFeel, SubmenuArrowTakesItsColumnsFromTheRightOfTheText)
{
    PresetLookAndFeel look;

    Row row;
    row.hasSubMenu = true;
    // 60 W's overflow the row, so the right edge of the text shows where the text area ends.
    row.text = juce::String::repeatedString ("W", 60); // far too long: squeezed and cut at the text edge
    const auto image = drawRow (look, row, juce::Colours::black);

    // Row (0, 0, 300, 22): r is (24, 1, 270, 20) before the arrow.
    const auto arrowH = 0.6f * look.getPopupMenuFont().getAscent();
    const int arrowX = 294 - (int) arrowH;
    const int textRight = arrowX - 3;

    const auto arrow = painttest::boundsOf (image, isBright, { textRight, 0, 300 - textRight, 22 });
    ASSERT_FALSE (arrow.isEmpty());
    EXPECT_GE (arrow.getX(), arrowX - 1);
    // The arrow is at most 0.6 * arrowH wide, plus one pixel for antialiasing.
    EXPECT_LE (arrow.getRight(), (int) std::ceil ((float) arrowX + 0.6f * arrowH) + 1);
    EXPECT_NEAR ((float) arrow.getCentreY(), 11.0f, 1.0f);
    EXPECT_NEAR ((float) arrow.getHeight(), arrowH, 2.5f);

    const auto text = painttest::boundsOf (image, isBright, { 0, 0, textRight, 22 });
    EXPECT_GE (text.getX(), 24);
    // The squeezed text must reach to within 6 pixels of its right edge, which shows it is cut
    // there rather than shrunk away from it.
    EXPECT_GE (text.getRight(), textRight - 6) << "the text runs up to its edge";
}

TEST (PresetLookAndFeel, ShortcutIsSmallerAndAlsoCentredLeft)
{
    PresetLookAndFeel look;

    Row asText;
    asText.text = "Ctrl+S";

    Row asShortcut;
    // The same string goes into the shortcut slot with empty row text, so the two renders differ
    // only in how the look draws each slot.
    asShortcut.shortcut = "Ctrl+S";

    const auto textInk = painttest::boundsOf (drawRow (look, asText, juce::Colours::black), isBright);
    const auto shortcutInk = painttest::boundsOf (drawRow (look, asShortcut, juce::Colours::black), isBright);

    ASSERT_FALSE (shortcutInk.isEmpty());
    EXPECT_LE (shortcutInk.getX(), 27);
    // Narrower and shorter ink than the same string as row text shows the shortcut font is
    // smaller.
    EXPECT_LT (shortcutInk.getWidth(), textInk.getWidth());
    EXPECT_LT (shortcutInk.getHeight(), textInk.getHeight());
}

TEST (PresetLookAndFeel, IconIsCentredInTheIconAreaAndPushesTheTextRight)
{
    PresetLookAndFeel look;

    juce::DrawableImage icon;
    // An opaque 8x8 red square makes the icon's exact footprint easy to find.
    icon.setImage (painttest::render (8, 8, [] (juce::Graphics& g) { g.fillAll (juce::Colours::red); }));

    Row row;
    row.isTicked = true; // an icon wins over the tick
    row.icon = &icon;
    row.text = "Folder";
    const auto image = drawRow (look, row, juce::Colours::black);

    // Icon area (6, 1, 18, 20); the text starts 7 columns after it.
    EXPECT_EQ (painttest::boundsOf (image, [] (juce::Colour c) { return c == juce::Colours::red; }),
               juce::Rectangle<int> (11, 7, 8, 8));

    // Pure red icon pixels fail the green test, so only the white text is collected.
    const auto white = painttest::boundsOf (image, [] (juce::Colour c) { return c.getRed() > 100 && c.getGreen() > 100; });
    EXPECT_GE (white.getX(), 31);
    // The icon area ends at column 24, so the text starts 7 columns after it, plus up to 3 columns
    // of side bearing.
    EXPECT_LE (white.getX(), 34);
}

TEST (PresetLookAndFeel, ComboBoxHasNoBodyAndUsesTheEmbeddedFontAt20)
{
    PresetLookAndFeel look;
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    // Items get ids 1 to 4, so id 3 selects "4x".
    box.addItemList ({ "off", "2x", "4x", "8x" }, 1);
    box.setSelectedId (3, juce::dontSendNotification);
    box.setSize (215, 45);

    const auto font = look.getComboBoxFont (box);
    EXPECT_EQ (font.getHeight(), 20.0f);
    // The combo box font must use the embedded typeface; the 14-point reference is only used for
    // its name.
    EXPECT_EQ (font.getTypefaceName(), embeddedFont (14.0f).getTypefaceName());

    // Only text and arrow are painted: no background, no outline along the edges.
    const auto image = painttest::snapshot (box);
    // The top three rows, the bottom three rows and the left three columns must be empty, so no
    // body or outline is drawn along those edges.
    EXPECT_TRUE (painttest::boundsOf (image, painttest::isVisible, { 0, 0, 215, 3 }).isEmpty());
    EXPECT_TRUE (painttest::boundsOf (image, painttest::isVisible, { 0, 42, 215, 3 }).isEmpty());
    EXPECT_TRUE (painttest::boundsOf (image, painttest::isVisible, { 0, 0, 3, 45 }).isEmpty());
    // Something is still drawn, so the empty edges are not just an empty render.
    EXPECT_FALSE (painttest::boundsOf (image, painttest::isVisible).isEmpty());

    // Detaches the look before the test ends, so the box no longer refers to it.
    box.setLookAndFeel (nullptr);
}

TEST (PresetLookAndFeel, MenuOpensAgainstA500WideAreaFiftyRightOfTheBox)
{
    PresetLookAndFeel look;
    juce::ComboBox box;
    juce::Label label;

    // Box bounds mapped to the expected target area: 50 pixels to the right of the box, 500 wide,
    // with the box's own y and height.
    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> cases[] = {
        { { 400, 300, 215, 45 }, { 450, 300, 500, 45 } },
        { { 0, 0, 90, 33 }, { 50, 0, 500, 33 } },
    };

    for (const auto& [bounds, target] : cases)
    {
        box.setBounds (bounds);
        const auto options = look.getOptionsForComboBoxPopupMenu (box, label);

        EXPECT_EQ (options.getTargetScreenArea(), target);
        // The popup asks for at least 800 pixels of width and is tied to no target component, only
        // to the screen area.
        EXPECT_EQ (options.getMinimumWidth(), 800);
        EXPECT_EQ (options.getTargetComponent(), nullptr);
    }
}
