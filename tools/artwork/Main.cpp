// Draws every image of the editor into the resources folder given as the only argument. The font
// that the labels use is read from the same folder, so run it after the font is in place.

#include "BackgroundArt.h"
#include "ButtonArt.h"
#include "KnobArt.h"
#include "LedArt.h"

#include <iostream>

int main (int argc, char** argv)
{
    using namespace artwork;

    // Exit status 2 marks a usage error; 1 marks a missing font or any failed write.
    if (argc != 2)
    {
        std::cerr << "usage: VeltmoorArtwork <resources folder>\n";
        return 2;
    }

    // A relative argument is resolved against the current folder.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::MemoryBlock fontData;

    // Without the font nothing is drawn, so no image is written.
    if (! folder.getChildFile ("Vogie-SemiBoldExpanded.ttf").loadFileAsData (fontData))
    {
        std::cerr << "missing font in " << folder.getFullPathName() << "\n";
        return 1;
    }

    const auto typeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
    bool ok = true;

    // Writes one PNG and logs its size; a failed write clears ok, but the remaining images are
    // still attempted.
    auto write = [&] (const juce::Image& image, const juce::String& name)
    {
        const auto file = folder.getChildFile (name);
        const auto written = writePng (image, file);
        std::cout << (written ? "wrote " : "FAILED ") << name << " " << image.getWidth() << " x " << image.getHeight() << "\n";
        ok = ok && written;
    };

    write (renderBackground (typeface), "Veltmoor_BG.png");

    juce::StringArray knobsDone;

    // Several specs may name the same file; only the first spec for each file name is rendered,
    // and later ones are skipped along with their geometry.
    for (const auto& knob : knobSpecs())
    {
        if (knobsDone.contains (knob.fileName))
            continue;

        knobsDone.add (knob.fileName);
        write (renderKnobStrip (knob.frameWidth, knob.frameHeight, *knob.geometry), knob.fileName);
    }

    write (renderLedStrip(), "LEDBig.png");
    write (renderPowerSwitch(), "Power.png");
    write (renderPhaseSwitch(), "Phase.png");
    write (renderAttackSwitch(), "ATK.png");
    write (renderTypeSwitch (1, 60, 59), "Type1.png");
    write (renderTypeSwitch (2, 61, 61), "Type2.png");
    write (renderTypeSwitch (3, 62, 62), "Type3.png");
    write (renderTypeSwitch (4, 62, 61), "Type4.png");
    write (renderPresetButton (PresetIcon::previous), "P_Up.png");
    write (renderPresetButton (PresetIcon::next), "P_Down.png");
    write (renderPresetButton (PresetIcon::save), "P_Save.png");
    write (renderPresetButton (PresetIcon::remove), "P_Reset.png");

    // The run fails if any single write failed.
    return ok ? 0 : 1;
}
