#pragma once

#include "presets/PresetFileDialogs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class OrvanelAudioProcessor;
class PresetBox;

// Reads and writes the preset files: each one holds the processor's state block byte for byte.
// The current preset's name and modified mark are two properties of the parameter state, so they
// travel inside every preset and every state that the host stores.
class ProcessorPresetManager
{
public:
    ProcessorPresetManager (OrvanelAudioProcessor& processor,
                            juce::AudioProcessorValueTreeState& valueTreeState,
                            juce::File presetFolder,
                            juce::String presetExtension);
    ~ProcessorPresetManager();

    // An empty file asks the user for one. The two preset property changes reach every
    // listener of the state but listenerToExclude.
    void savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file);

    // A missing file asks the user for one. A file that is not a valid state block changes
    // nothing; a good one replaces the state, and the box (if any) binds to the new tree.
    void loadPreset (juce::File file, PresetBox* box);

    void savePresetToFile (juce::File file);
    void loadPresetFromFile (juce::File file);

    // -1 does nothing; an index outside presetFiles asks the user for a file.
    void loadPresetAtIndex (int index, PresetBox* box);

    // True when a file (not a folder) was there before the call.
    bool deletePresetFile (juce::File file);

    void ensureDefaultPreset();

    // The file that the current state was last saved to or loaded from, while the state is still
    // that tree under that name; otherwise File().
    juce::File getCurrentPresetFile() const;

    // The listed preset that the current state comes from: getCurrentPresetFile when it is known;
    // else, for a named state not marked as modified (one the host restored), the first file of
    // presetFiles with that name that holds the same settings. File() when there is none.
    juce::File findCurrentPresetFile();

    // The processor's state lock, for the box's own work on the tree.
    juce::CriticalSection& getStateLock() const noexcept;

    // Tests answer the dialogs themselves.
    void setFileDialogs (std::unique_ptr<PresetFileDialogs> newDialogs);

    // The steps of a save that only a full disk or a failing device makes fail. Tests make one of
    // them fail (a write stops halfway, the others are skipped) to show what a save then leaves.
    enum class SaveStep
    {
        write,
        syncFile,
        replace,
        syncFolder // not on Windows, which has no folder to sync
    };

    void setSaveFaultForTesting (std::function<bool (SaveStep)> failsAt);

    // A save writes a temporary sibling named by this pattern and moves it into place; a crash in
    // between leaves it behind.
    static bool isSaveTemporary (const juce::File& file);

    // Removes a save temporary older than a minute: a younger one may be another instance's save
    // in progress. Anything else is left alone. The preset box's scan calls it for what it meets.
    static void removeIfStaleSaveTemporary (const juce::File& file, juce::Time lastModified);

    OrvanelAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::Identifier presetModifiedId { "Preset_Has_Been_Modified" };
    juce::Identifier currentPresetId { "Current_Selected_Preset" };
    juce::Array<juce::File> presetFiles;
    juce::File presetFolder;
    juce::String presetExtension;

private:
    // Called with the state lock held.
    void rememberCurrentPresetFile (const juce::File& file);

    std::unique_ptr<PresetFileDialogs> fileDialogs;
    std::function<bool (SaveStep)> saveFault;
    juce::File currentPresetFile;
    juce::ValueTree currentPresetFileState;

    JUCE_DECLARE_NON_COPYABLE (ProcessorPresetManager)
};
