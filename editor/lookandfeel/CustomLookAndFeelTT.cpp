/*
 * Sizes and paints tooltips. getTooltipBounds measures the tip with a font of height 20 to size
 * the box, switching to a fixed wrap width for long tips. drawTooltip then fills that box and
 * draws the text with a font of height 25 on one fitted line.
 */
#include "editor/lookandfeel/CustomLookAndFeelTT.h"

namespace
{
// Measuring and drawing use different heights, so the text is drawn larger than the box was sized
// for, and drawFittedText shrinks or truncates it to fit.
constexpr float measuringFontHeight = 20.0f;
constexpr float drawingFontHeight = 25.0f;
// Tips measuring 255 or wider take the wrapped size: a tip measuring 300 gets a box 275 wide,
// while one measuring 200 gets 220.
constexpr int wrapWidth = 255;
constexpr int padding = 20;
constexpr int maximumWrappedTextHeight = 180;
} // namespace

CustomLookAndFeelTT::CustomLookAndFeelTT() = default;

CustomLookAndFeelTT::~CustomLookAndFeelTT() = default;

juce::Rectangle<int> CustomLookAndFeelTT::getTooltipBounds (const juce::String& tipText,
                                                            juce::Point<int> screenPos,
                                                            juce::Rectangle<int>)
{
    const juce::Font font (measuringFontHeight);
    const auto textWidth = font.getStringWidth (tipText);

    int width = textWidth + padding;
    int height = (int) (font.getHeight() + (float) padding);

    if (textWidth >= wrapWidth)
    {
        juce::AttributedString text;
        text.setJustification (juce::Justification::centredLeft);
        text.append (tipText, font, juce::Colours::white);

        juce::TextLayout layout;
        layout.createLayout (text, (float) wrapWidth);

        width = wrapWidth + padding;
        // The wrapped height is capped at 180 before padding, so the tallest box is 200 high.
        height = juce::jmin ((int) layout.getHeight(), maximumWrappedTextHeight) + padding;
    }

    // Not kept on screen: the box always sits at this offset from the mouse.
    return { screenPos.x - 50, screenPos.y + 50, width, height };
}

void CustomLookAndFeelTT::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Font font (drawingFontHeight);

    g.fillAll (juce::Colour (0xe6000000));

    g.setColour (juce::Colour (0x4cffffff));
    g.drawRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (font);
    // The text is inset 5 on the sides and 2 at the top and bottom, and is limited to a single
    // line even when the box was sized for wrapped lines.
    g.drawFittedText (text, { 5, 2, width - 10, height - 4 }, juce::Justification::centredLeft, 1);
}
