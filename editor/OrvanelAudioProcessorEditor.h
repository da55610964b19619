#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/lookandfeel/CustomLookAndFeelTT.h"
#include "editor/lookandfeel/KnobLookAndFeels.h"
#include "editor/lookandfeel/PresetLookAndFeel.h"
#include "editor/widgets/FilmStripComponent.h"
#include "editor/widgets/MeterComponent.h"
#include "editor/widgets/PlexadromeSimpleButton.h"
#include "editor/widgets/Plexatogglebutton.h"
#include "presets/PresetBox.h"

class OrvanelAudioProcessor;

// The plug-in window: one bitmap design of 1100 x 444 units, scaled as a whole by the width.
class OrvanelAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    static constexpr int designWidth = 1100;
    static constexpr int designHeight = 444;
    static constexpr double defaultSizeRatio = 0.75;
    static constexpr const char* sizeRatioKey = "sizeRatio";

    explicit OrvanelAudioProcessorEditor (OrvanelAudioProcessor&);

    ~OrvanelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Where the window scale lives: one file shared by all users (on Windows each user's own,
    // since other users could not write a shared one). Test builds take the folder from
    // VELTMOOR_SETTINGS_FOLDER when it names an absolute path.
    static juce::PropertiesFile::Options getWindowSettingsOptions();

    // A stored scale that cannot size a window (not a number, 0 or below, or too large for
    // the pixel sizes) gives the default instead.
    static double usableSizeRatio (double storedRatio);

private:
    juce::Image backgroundImage;
    OrvanelAudioProcessor& audioProcessor;

    PresetBox presetBox;

    CustomLookAndFeel customLookAndFeel;
    CustomLookAndFeelb customLookAndFeelb;
    CustomLookAndFeel2 customLookAndFeel2;
    CustomLookAndFeel2b customLookAndFeel2b;
    CustomLookAndFeel2c customLookAndFeel2c;
    CustomLookAndFeel2d customLookAndFeel2d;
    CustomLookAndFeel3 customLookAndFeel3;
    PresetLookAndFeel presetLookAndFeel;

    PlexadromeSimpleButton saveButton { "Save Button" };
    PlexadromeSimpleButton deleteButton { "Delete Button" };
    PlexadromeSimpleButton previousPresetButton { "Previous Preset Button" };
    PlexadromeSimpleButton nextPresetButton { "Next Preset Button" };

    Plexatogglebutton attackButton { "AttacK Button" };
    Plexatogglebutton powerButton { "poweR Button" };
    Plexatogglebutton phaseButton { "phasE Button" };
    Plexatogglebutton typeAButton { "TypeA Button" };
    Plexatogglebutton typeBButton { "TypeB Button" };
    Plexatogglebutton typeCButton { "TypeC Button" };
    Plexatogglebutton typeDButton { "TypeD Button" };

    juce::ComboBox oversamplingBox;

    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    CustomLookAndFeelTT tooltipLookAndFeel;

    std::unique_ptr<juce::Slider> knob1Slider, knob2Slider, knob3Slider, knob4Slider,
                                  knob5Slider, knob6Slider, knob7Slider, knob8Slider;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    std::unique_ptr<SliderAttachment> knob1Attachment, knob2Attachment, knob3Attachment, knob4Attachment,
                                      knob5Attachment, knob6Attachment, knob7Attachment, knob8Attachment;

    std::unique_ptr<ButtonAttachment> attackAttachment, powerAttachment, phaseAttachment,
                                      typeAAttachment, typeBAttachment, typeCAttachment, typeDAttachment;

    std::unique_ptr<ComboBoxAttachment> oversamplingAttachment;

    FilmStripComponent gainReductionLed;

    // Built on the processor's meter values but never added to the window.
    FilmStripComponent hiddenGainReductionStrip;
    MeterComponent hiddenMeterA;
    MeterComponent hiddenMeterB;

    juce::ApplicationProperties windowSettings;

    void addKnob (std::unique_ptr<juce::Slider>& knob, const juce::String& name,
                  juce::LookAndFeel& look, const char* valueSuffix);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvanelAudioProcessorEditor)
};
