#include "presets/ProcessorPresetManager.h"

#include "presets/PresetBox.h"
#include "processor/OrvanelAudioProcessor.h"
#include "processor/StateBlock.h"

#include <filesystem>

namespace
{
std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

// Only a regular file of sane size is read, in one bounded read: a folder opens for reading on
// Linux and never ends, a pipe blocks, and a file may grow between the check and the read.
bool readPresetBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    std::error_code error;

    if (! std::filesystem::is_regular_file (toPath (file), error) || error)
        return false;

    if (file.getSize() > (juce::int64) StateBlock::maxBytes)
        return false;

    juce::FileInputStream input (file);

    if (! input.openedOk())
        return false;

    input.readIntoMemoryBlock (bytes, (ssize_t) StateBlock::maxBytes + 1);
    return bytes.getSize() <= StateBlock::maxBytes;
}

// Writes a sibling first and moves it into place, so a failed write never costs the old preset.
// The sibling's name does not end in the preset extension, so a scan never lists it.
bool writeReplacing (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // A folder of that name is never replaced, empty or not.
    if (file.exists() && ! file.existsAsFile())
        return false;

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
        return false;

    const auto temporary = folder.getNonexistentChildFile ("." + file.getFileName(), ".saving", false);
    auto written = false;

    {
        juce::FileOutputStream output (temporary, 16384);

        if (output.openedOk())
        {
            written = output.write (bytes.getData(), bytes.getSize());
            output.flush();
            written = written && output.getStatus().wasOk();
        }
    }

    if (written && temporary.replaceFileIn (file))
        return true;

    temporary.deleteFile();
    return false;
}

void setPresetProperty (juce::ValueTree& state, const juce::Identifier& id, const juce::var& value,
                        juce::ValueTree::Listener* listenerToExclude)
{
    if (listenerToExclude != nullptr)
        state.setPropertyExcludingListener (listenerToExclude, id, value, nullptr);
    else
        state.setProperty (id, value, nullptr);
}

// A preset property as it was before a save, absent or not, so a failed save can put it back.
struct SavedProperty
{
    SavedProperty (const juce::ValueTree& state, const juce::Identifier& propertyId)
        : id (propertyId), existed (state.hasProperty (propertyId)), value (state[propertyId])
    {
    }

    void restore (juce::ValueTree& state, juce::ValueTree::Listener* listenerToExclude) const
    {
        if (existed)
            setPresetProperty (state, id, value, listenerToExclude);
        else
            state.removeProperty (id, nullptr);
    }

    juce::Identifier id;
    bool existed;
    juce::var value;
};
} // namespace

ProcessorPresetManager::ProcessorPresetManager (OrvanelAudioProcessor& p,
                                                juce::AudioProcessorValueTreeState& state,
                                                juce::File folder,
                                                juce::String extension)
    : processor (p),
      valueTreeState (state),
      presetFolder (folder),
      presetExtension (extension),
      fileDialogs (std::make_unique<NativePresetFileDialogs>())
{
    if (! presetFolder.exists())
        presetFolder.createDirectory();

    valueTreeState.state.setProperty (currentPresetId, "Default", nullptr);
    valueTreeState.state.setProperty (presetModifiedId, false, nullptr);

    ensureDefaultPreset();
}

ProcessorPresetManager::~ProcessorPresetManager() = default;

void ProcessorPresetManager::savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    if (file == juce::File())
    {
        PresetFileRequest request;
        request.kind = PresetFileRequest::Kind::save;
        request.title = "Choose output file location...";
        request.initialFileOrFolder = presetFolder.getNonexistentChildFile ("New Preset", presetExtension, true);
        request.pattern = "*" + presetExtension;
        request.warnAboutOverwriting = true;

        const auto chosen = fileDialogs->choose (request);

        if (! chosen.has_value())
            return;

        file = *chosen;
    }

    // Bring the parameter values into the tree now: done later, inside getStateInformation, it
    // would let the change watcher mark the state as modified after the flag below is cleared.
    valueTreeState.copyState();

    auto state = valueTreeState.state;
    const SavedProperty oldName (state, currentPresetId);
    const SavedProperty oldFlag (state, presetModifiedId);

    setPresetProperty (state, currentPresetId, file.getFileNameWithoutExtension(), listenerToExclude);
    setPresetProperty (state, presetModifiedId, false, listenerToExclude);

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    if (writeReplacing (file, block))
    {
        rememberCurrentPresetFile (file);
        return;
    }

    // Nothing was saved, so the state must not claim that it was.
    oldName.restore (state, listenerToExclude);
    oldFlag.restore (state, listenerToExclude);
}

void ProcessorPresetManager::loadPreset (juce::File file, PresetBox* box)
{
    if (! file.exists())
    {
        PresetFileRequest request;
        request.kind = PresetFileRequest::Kind::open;
        request.title = "Choose preset...";
        request.initialFileOrFolder = presetFolder;
        request.pattern = "*" + presetExtension;

        const auto chosen = fileDialogs->choose (request);

        if (! chosen.has_value())
            return;

        file = *chosen;
    }

    juce::MemoryBlock bytes;

    if (! readPresetBytes (file, bytes) || ! StateBlock::parse (bytes.getData(), bytes.getSize()).isValid())
        return;

    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    rememberCurrentPresetFile (file);

    // The load replaced the state tree that the box's values referred to.
    if (box != nullptr)
        box->bindToPresetProperties();
}

void ProcessorPresetManager::savePresetToFile (juce::File file)
{
    savePreset (nullptr, file);
}

void ProcessorPresetManager::loadPresetFromFile (juce::File file)
{
    loadPreset (file, nullptr);
}

void ProcessorPresetManager::loadPresetAtIndex (int index, PresetBox* box)
{
    if (index == -1)
        return;

    loadPreset (juce::isPositiveAndBelow (index, presetFiles.size()) ? presetFiles.getReference (index)
                                                                     : juce::File(),
                box);
}

bool ProcessorPresetManager::deletePresetFile (juce::File file)
{
    if (! file.existsAsFile())
        return false;

    file.deleteFile();
    return true;
}

void ProcessorPresetManager::ensureDefaultPreset()
{
    const auto defaultFile = presetFolder.getChildFile ("Default" + presetExtension);

    if (! defaultFile.existsAsFile())
        savePreset (nullptr, defaultFile);
}

juce::File ProcessorPresetManager::getCurrentPresetFile() const
{
    if (currentPresetFileState != valueTreeState.state
        || valueTreeState.state[currentPresetId].toString() != currentPresetFile.getFileNameWithoutExtension())
        return {};

    return currentPresetFile;
}

void ProcessorPresetManager::setFileDialogs (std::unique_ptr<PresetFileDialogs> newDialogs)
{
    jassert (newDialogs != nullptr);
    fileDialogs = std::move (newDialogs);
}

void ProcessorPresetManager::rememberCurrentPresetFile (const juce::File& file)
{
    currentPresetFile = file;
    currentPresetFileState = valueTreeState.state;
}
