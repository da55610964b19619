#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The combo boxes' look: a transparent body over the background artwork, the embedded font,
// and flat grey menus with white rows and a black highlight.
class PresetLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    PresetLookAndFeel();
    ~PresetLookAndFeel() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

private:
    // A font of the default height 14 in the embedded typeface.
    juce::Font makeEmbeddedFont() const;

    float cornerSize = 0.0f;

    // Built once: every row and box would otherwise decode the font data again.
    juce::Typeface::Ptr embeddedTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
};
