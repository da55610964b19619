/*
 * Styles combo boxes and their popup menus. The constructor decodes the embedded font data once
 * into a typeface and makes the box body and outline transparent. makeEmbeddedFont wraps that
 * typeface for the box text and for every menu row. The two menu drawing overrides paint flat grey
 * shapes whose corners stay square while cornerSize is 0. getOptionsForComboBoxPopupMenu places
 * the opened menu relative to the box on screen.
 */
#include "editor/lookandfeel/PresetLookAndFeel.h"

#include "BinaryData.h"

namespace
{
const juce::Colour menuBackground { 0xff696969 };
const juce::Colour highlightFill { 0xff000000 };
const juce::Colour rowForeground { 0xffffffff };
} // namespace

PresetLookAndFeel::PresetLookAndFeel()
    : embeddedTypeface (juce::Typeface::createSystemTypefaceFor (
          BinaryData::VogieSemiBoldExpanded_ttf, (size_t) BinaryData::VogieSemiBoldExpanded_ttfSize))
{
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff3d392e));
}

PresetLookAndFeel::~PresetLookAndFeel() = default;

juce::Font PresetLookAndFeel::makeEmbeddedFont() const
{
    // When no typeface was created, the default font is returned so that text still draws.
    if (embeddedTypeface == nullptr)
        return {};

    return juce::Font (embeddedTypeface);
}

void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (menuBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);
}

void PresetLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted,
                                           bool isTicked, bool hasSubMenu,
                                           const juce::String& text,
                                           const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // The line sits at the middle of the row: with a height of 11, 5 rows are removed and the
        // 1-pixel line is the sixth.
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));

        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRoundedRectangle (r.removeFromTop (1).toFloat(), cornerSize);
        return;
    }

    // Each row is inset by 1 pixel so that the highlights of neighbouring rows do not touch.
    auto r = area.reduced (1);

    // Rows carry no colour of their own: a disabled row looks like any other and never highlights.
    if (isHighlighted && isActive)
    {
        g.setColour (highlightFill);
        g.fillRoundedRectangle (r.toFloat(), cornerSize);
        // The highlighted text colour comes from the look's colour scheme, not from rowForeground.
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (rowForeground);
    }

    // The horizontal text inset is 5, or a twentieth of the width for rows narrower than 100.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = makeEmbeddedFont();

    if (font.getHeight() > 36.0f)
        font.setHeight (36.0f);

    g.setFont (font);

    // An 18-wide icon column is reserved on every row, with or without an icon, so the row texts
    // line up.
    const auto iconArea = r.removeFromLeft (18).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea,
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
        // An icon adds a further 7-pixel gap before the text.
        r.removeFromLeft (7);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        // The tick is scaled into the icon column with a fifth of its width trimmed from each
        // side.
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f),
                                                         true));
    }

    if (hasSubMenu)
    {
        // The arrow size follows getPopupMenuFont, not the embedded font used for the row text.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();

        // Taking the arrow's width off the right keeps the text from running under it.
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto cy = (float) r.getCentreY();

        juce::Path arrow;
        arrow.startNewSubPath (x, cy - arrowH * 0.5f);
        arrow.lineTo (x + arrowH * 0.6f, cy);
        arrow.lineTo (x, cy + arrowH * 0.5f);

        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);

        // Shortcut text is drawn at three-quarter height in the same remaining area as the row
        // text.
        g.drawText (shortcutKeyText, r, juce::Justification::centredLeft, true);
    }
}

juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    auto font = makeEmbeddedFont();
    // The box text is always 20 high, whatever the box's height.
    font.setHeight (20.0f);
    return font;
}

juce::PopupMenu::Options PresetLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box,
                                                                           juce::Label&)
{
    // Screen bounds are needed because the menu is placed in screen coordinates. For example, a
    // box at screen x 300 targets an area from x 350 that is 500 wide, and the menu itself is at
    // least 800 wide.
    const auto bounds = box.getScreenBounds();

    // The menu opens to the right of the box's left edge and wide enough for long preset paths.
    return juce::PopupMenu::Options()
        .withMinimumWidth (800)
        .withTargetScreenArea ({ bounds.getX() + 50, bounds.getY(), 500, bounds.getHeight() });
}
