/*
 * Paints the on/off switch by stretching one half of its two-state image, chosen by the toggle
 * state, over the whole button.
 */
#include "editor/widgets/Plexatogglebutton.h"

Plexatogglebutton::Plexatogglebutton (const juce::String& buttonName)
    : juce::ToggleButton (buttonName)
{
}

Plexatogglebutton::~Plexatogglebutton() = default;

void Plexatogglebutton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto halfHeight = image.getHeight() / 2;

    // An odd image height loses its last row: for 41 rows, halfHeight is 20 and "on" draws rows 20
    // to 39.
    g.drawImage (image, 0, 0, getWidth(), getHeight(),
                 0, getToggleState() ? halfHeight : 0, image.getWidth(), halfHeight, false);
}
