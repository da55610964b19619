/*
 * Paints a button from one image holding two stacked states: the top half shows the button up and
 * the bottom half shows it pressed.
 */
#include "editor/widgets/PlexadromeSimpleButton.h"

PlexadromeSimpleButton::PlexadromeSimpleButton (const juce::String& buttonName)
    : juce::Button (buttonName)
{
}

PlexadromeSimpleButton::~PlexadromeSimpleButton() = default;

void PlexadromeSimpleButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto halfHeight = image.getHeight() / 2;

    // With an odd image height the last row goes unused: an image 41 high gives two halves of 20
    // rows each.
    g.drawImage (image, 0, 0, getWidth(), getHeight() / 2,
                 0, shouldDrawButtonAsDown ? halfHeight : 0, image.getWidth(), halfHeight, false);
}
