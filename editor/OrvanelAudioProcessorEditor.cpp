/*
 * Builds the plugin window: eight rotary knobs, three switches, four type buttons in one radio
 * group, preset buttons and box, an oversampling box and a gain-reduction LED. Each knob, switch,
 * type button and the oversampling box is bound to a processor parameter by an attachment made
 * after the control is set up. The window's scale is kept in a settings file: the constructor
 * reads the stored ratio, checks it with usableSizeRatio and sizes the window from it, and every
 * resized() writes the current ratio back. resized() places each child at fixed design-image
 * coordinates and scales them all with one transform, and the destructor clears every
 * look-and-feel the constructor set.
 */
#include "editor/OrvanelAudioProcessorEditor.h"

#include "processor/OrvanelAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <BinaryData.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
// ImageCache keeps decoded images by their data, so paint's reload of the background on every
// repaint comes from the cache instead of decoding the PNG again.
juce::Image loadImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

constexpr int ledFrames = 129;
// Any id shared by the four type buttons; turning one button of the group on turns the others off.
constexpr int typeRadioGroup = 42;
constexpr int bubbleMilliseconds = 2000;
} // namespace

OrvanelAudioProcessorEditor::OrvanelAudioProcessorEditor (OrvanelAudioProcessor& p)
    : AudioProcessorEditor (&p),
      audioProcessor (p),
      presetBox (p.getPresetManager()),
      gainReductionLed (&p.gainReductionMeter, 1.0f),
      hiddenGainReductionStrip (&p.gainReductionMeter, 1.0f),
      hiddenMeterA (&p.meterLevelsA[0], &p.meterLevelsA[1]),
      hiddenMeterB (&p.meterLevelsB[0], &p.meterLevelsB[1])
{
    tooltipWindow.setMillisecondsBeforeTipAppears (100);
    tooltipWindow.setLookAndFeel (&tooltipLookAndFeel);

    // Knob1 and Knob2 pass no suffix and so get no value bubble; the other six show their value
    // with the suffix while dragged.
    addKnob (knob1Slider, "Knob1", customLookAndFeel, nullptr);
    addKnob (knob2Slider, "Knob2", customLookAndFeelb, nullptr);
    addKnob (knob3Slider, "Knob3", customLookAndFeel2, " Hz");
    addKnob (knob4Slider, "Knob4", customLookAndFeel2b, " Hz ");
    addKnob (knob6Slider, "Knob6", customLookAndFeel2c, " Hz ");
    addKnob (knob5Slider, "Knob5", customLookAndFeel2d, " Hz ");
    addKnob (knob7Slider, "Knob7", customLookAndFeel3, " %");
    addKnob (knob8Slider, "Knob8", customLookAndFeel3, " dB");

    gainReductionLed.setFilmStrip (loadImage (BinaryData::LEDBig_png, BinaryData::LEDBig_pngSize), ledFrames);
    addAndMakeVisible (gainReductionLed);

    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLookAndFeel);

    const auto addPresetButton = [this] (PlexadromeSimpleButton& button, juce::Image image,
                                         std::function<void()> action)
    {
        button.image = std::move (image);
        button.onClick = std::move (action);
        addAndMakeVisible (button);
    };

    addPresetButton (saveButton, loadImage (BinaryData::P_Save_png, BinaryData::P_Save_pngSize),
                     [this] { presetBox.savePreset(); });
    addPresetButton (deleteButton, loadImage (BinaryData::P_Reset_png, BinaryData::P_Reset_pngSize),
                     [this] { presetBox.deleteSelectedPreset(); });
    addPresetButton (previousPresetButton, loadImage (BinaryData::P_Up_png, BinaryData::P_Up_pngSize),
                     [this] { presetBox.selectPreviousPreset(); });
    addPresetButton (nextPresetButton, loadImage (BinaryData::P_Down_png, BinaryData::P_Down_pngSize),
                     [this] { presetBox.selectNextPreset(); });

    // Switched on until the attachments below give them the parameters' values.
    const auto addSwitch = [this] (Plexatogglebutton& button, juce::Image image)
    {
        button.image = std::move (image);
        // dontSendNotification: no listener runs for this start-up state, before any parameter is
        // attached.
        button.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (button);
    };

    addSwitch (attackButton, loadImage (BinaryData::ATK_png, BinaryData::ATK_pngSize));
    addSwitch (powerButton, loadImage (BinaryData::Power_png, BinaryData::Power_pngSize));
    addSwitch (phaseButton, loadImage (BinaryData::Phase_png, BinaryData::Phase_pngSize));

    const auto addTypeButton = [this] (Plexatogglebutton& button, juce::Image image)
    {
        button.image = std::move (image);
        button.setClickingTogglesState (true);
        // Each click toggles the button, and the shared group keeps at most one of the four on in
        // the editor; each still has a parameter of its own below.
        button.setRadioGroupId (typeRadioGroup, juce::sendNotification);
        addAndMakeVisible (button);
    };

    addTypeButton (typeAButton, loadImage (BinaryData::Type1_png, BinaryData::Type1_pngSize));
    addTypeButton (typeBButton, loadImage (BinaryData::Type2_png, BinaryData::Type2_pngSize));
    addTypeButton (typeCButton, loadImage (BinaryData::Type3_png, BinaryData::Type3_pngSize));
    addTypeButton (typeDButton, loadImage (BinaryData::Type4_png, BinaryData::Type4_pngSize));

    // Item ids start at 1 because a ComboBox reserves id 0 for no selection; the attachment maps
    // the parameter's choice index i to item id i + 1, so entry i of this list stands for choice
    // i.
    oversamplingBox.addItemList (audioProcessor.oversamplingChoices, 1);
    addAndMakeVisible (oversamplingBox);
    oversamplingBox.setLookAndFeel (&presetLookAndFeel);

    auto& state = audioProcessor.getValueTreeState();

    // From here on each attachment keeps its control and its parameter in step in both directions.
    knob1Attachment = std::make_unique<SliderAttachment> (state, ParameterIds::knob1, *knob1Slider);
    knob2Attachment = std::make_unique<SliderAttachment> (state, ParameterIds::knob2, *knob2Slider);
    knob3Attachment = std::make_unique<SliderAttachment> (state, ParameterIds::knob3, *knob3Slider);
    knob4Attachment = std::make_unique<SliderAttachment> (state, ParameterIds::knob4, *knob4Slider);
    knob5Attachment = std::make_unique<SliderAttachment> (state, ParameterIds::knob5, *knob5Slider);
    knob6Attachment = std::make_unique<SliderAttachment> (state, ParameterIds::knob6, *knob6Slider);
    knob7Attachment = std::make_unique<SliderAttachment> (state, ParameterIds::knob7, *knob7Slider);
    knob8Attachment = std::make_unique<SliderAttachment> (state, ParameterIds::knob8, *knob8Slider);

    attackAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::attackPower, attackButton);
    powerAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::mainPower, powerButton);
    phaseAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::phasePower, phaseButton);

    oversamplingAttachment = std::make_unique<ComboBoxAttachment> (state, ParameterIds::oversampling, oversamplingBox);

    typeAAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::typeAPower, typeAButton);
    typeBAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::typeBPower, typeBButton);
    typeCAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::typeCPower, typeCButton);
    typeDAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::typeDPower, typeDButton);

    // Must come before the getCommonSettings calls here and in resized(), which read and write the
    // file these options name.
    windowSettings.setStorageParameters (getWindowSettingsOptions());

    // Limits go on the constrainer itself: the editor's setResizeLimits would lay the window out
    // at the minimum size and store that scale before the stored one is read.
    if (auto* sizeLimits = getConstrainer())
    {
        // The fixed ratio means the window can be scaled but never stretched; the limits allow
        // half to one and a half times the design size.
        sizeLimits->setFixedAspectRatio ((double) designWidth / (double) designHeight);
        sizeLimits->setSizeLimits (designWidth / 2, designHeight / 2,
                                    designWidth * 3 / 2, designHeight * 3 / 2);
    }

    // Stays at the default when no settings file is available or the stored value is unusable.
    auto sizeRatio = defaultSizeRatio;

    // true asks for the user's own file when the common one is read-only; a missing key yields
    // defaultSizeRatio.
    if (auto* settings = windowSettings.getCommonSettings (true))
        sizeRatio = usableSizeRatio (settings->getDoubleValue (sizeRatioKey, defaultSizeRatio));

    // The second argument puts the resize handle in the bottom-right corner; sizing waits until
    // the limits and the ratio are in place.
    setResizable (true, true);

    // Rounded: the stored ratio is a single-precision quotient, so truncating would lose a pixel
    // at every opening for about half of all widths.
    setSize (juce::roundToInt (designWidth * sizeRatio), juce::roundToInt (designHeight * sizeRatio));
}

// Clears every look-and-feel the constructor set, so no child still points at one while the
// editor's members are torn down.
OrvanelAudioProcessorEditor::~OrvanelAudioProcessorEditor()
{
    for (auto* knob : { knob1Slider.get(), knob2Slider.get(), knob3Slider.get(), knob4Slider.get(),
                        knob5Slider.get(), knob6Slider.get(), knob7Slider.get(), knob8Slider.get() })
        knob->setLookAndFeel (nullptr);

    oversamplingBox.setLookAndFeel (nullptr);
    presetBox.setLookAndFeel (nullptr);
    tooltipWindow.setLookAndFeel (nullptr);
}

// Names the file the window scale is kept in; commonToAllUsers picks the machine-wide folder,
// which the blocks below may replace.
juce::PropertiesFile::Options OrvanelAudioProcessorEditor::getWindowSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "VeltmoorV2";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;

   #if JUCE_WINDOWS
    // The shared file would be in ProgramData, where only the user who made it may change it:
    // everyone else would wait out JUCE's retries at every opening before getting their own file.
    // The window's size is each user's own choice, so the shared file is the user's roaming one.
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile (options.applicationName)
                             .getFullPathName();
   #endif

   #if VELTMOOR_SETTINGS_FOLDER_FROM_ENVIRONMENT
    // Test builds only: a scale stored on the machine must not change a test's result.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VELTMOOR_SETTINGS_FOLDER", {});

    // An empty or relative value leaves the folder chosen above.
    if (juce::File::isAbsolutePath (folder))
        options.folderName = folder; // an absolute folder replaces the one above
   #endif

    return options;
}

// Returns the stored ratio only if it can size a real window: finite and positive, a width that
// fits in an int, and a height that rounds to at least one pixel. Anything else, such as NaN, 0,
// or a ratio so small the height rounds to zero, gives defaultSizeRatio. A usable ratio outside
// the constrainer's half to one and a half is returned unchanged.
double OrvanelAudioProcessorEditor::usableSizeRatio (double storedRatio)
{
    // The width test runs in double against the largest int, so the product itself cannot overflow
    // before it is compared.
    constexpr auto largestSide = (double) std::numeric_limits<int>::max();

    const bool usable = std::isfinite (storedRatio)
                        && storedRatio > 0.0
                        && designWidth * storedRatio < largestSide
                        && juce::roundToInt (designHeight * storedRatio) >= 1;

    return usable ? storedRatio : defaultSizeRatio;
}

// Creates the knob into the editor-owned pointer as a vertical-drag rotary with no text box, drawn
// by look.
void OrvanelAudioProcessorEditor::addKnob (std::unique_ptr<juce::Slider>& knob, const juce::String& name,
                                           juce::LookAndFeel& look, const char* valueSuffix)
{
    knob = std::make_unique<juce::Slider> (name);
    addAndMakeVisible (*knob);
    knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob->setLookAndFeel (&look);

    if (valueSuffix != nullptr)
    {
        // Bubble shown while dragging, not on hover, inside this editor, and hidden
        // bubbleMilliseconds after the drag ends.
        knob->setPopupDisplayEnabled (true, false, this, bubbleMilliseconds);
        knob->setTextValueSuffix (valueSuffix);
    }
}

// Fills first so any transparent part of the background shows a solid colour, then draws the whole
// design-size image stretched to the current bounds; false draws the image's own colours rather
// than filling with the current colour.
void OrvanelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
    g.setColour (juce::Colours::black);

    backgroundImage = loadImage (BinaryData::Veltmoor_BG_png, BinaryData::Veltmoor_BG_pngSize);
    g.drawImage (backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, designWidth, designHeight, false);
}

// Scale comes from the width alone, since the constrainer keeps the design's aspect ratio. It is
// written to the settings on every resize, the constructor's setSize included, so the last size is
// the one the next editor opens at.
void OrvanelAudioProcessorEditor::resized()
{
    const float scale = (float) getWidth() / (float) designWidth;

    if (auto* settings = windowSettings.getCommonSettings (true))
        settings->setValue (sizeRatioKey, (double) scale);

    // One transform for all children scales each child's position as well as its size about the
    // editor's origin. Example: at scale 1.5, knob1 at (260, 97), 182 by 175, appears at (390,
    // 145.5), 273 by 262.5.
    const auto transform = juce::AffineTransform::scale (scale);

    const auto place = [&transform] (juce::Component& component, int x, int y, int w, int h)
    {
        component.setBounds (x, y, w, h);
        component.setTransform (transform);
    };

    // Coordinates are pixels of the unscaled design image.
    place (*knob1Slider, 260, 97, 182, 175);
    place (*knob2Slider, 657, 94, 180, 179);
    place (*knob3Slider, 139, 116, 79, 77);
    place (*knob4Slider, 163, 253, 80, 81);
    place (*knob6Slider, 855, 255, 80, 79);
    place (*knob5Slider, 881, 114, 80, 78);
    place (*knob7Slider, 463, 231, 54, 55);
    place (*knob8Slider, 580, 231, 53, 54);
    place (presetBox, 280, 390, 215, 45);
    place (saveButton, 548, 405, 16, 32);
    place (deleteButton, 570, 405, 16, 32);
    place (previousPresetButton, 500, 405, 16, 32);
    place (nextPresetButton, 521, 405, 16, 32);
    place (attackButton, 739, 334, 57, 32);
    place (powerButton, 518, 195, 65, 41);
    place (phaseButton, 534, 243, 30, 19);
    place (typeAButton, 404, 300, 60, 59);
    place (typeBButton, 480, 297, 61, 61);
    place (typeCButton, 557, 297, 62, 62);
    place (typeDButton, 636, 298, 62, 62);
    place (gainReductionLed, 521, 22, 56, 56);
    place (oversamplingBox, 740, 397, 90, 33);
}
