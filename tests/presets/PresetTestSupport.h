/*
 * Helpers for preset tests. PresetFixture builds a processor inside a temporary home folder and
 * replaces its preset manager's file dialogs with a ScriptedDialogs, whose queued answers play the
 * user's choices and whose recorded requests show what was asked. Tests read and change the
 * processor's state tree and parameters through the fixture. Free functions read preset files back
 * as bytes or parsed trees, list a folder's contents, and pump the JUCE message loop so
 * asynchronous work can finish.
 */
#pragma once

#include "presets/PresetFileDialogs.h"
#include "presets/ProcessorPresetManager.h"
#include "processor/OrvanelAudioProcessor.h"
#include "processor/StateBlock.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <vector>

namespace juce
{
// Readable file names in test failure messages.
inline void PrintTo (const File& file, std::ostream* os) { *os << file.getFullPathName(); }
} // namespace juce

// Answers the preset dialogs from a script and records what was asked.
class ScriptedDialogs final : public PresetFileDialogs
{
public:
    std::optional<juce::File> choose (const PresetFileRequest& request) override
    {
        // The request is recorded before the answer is taken, so it is logged even when the script
        // has run out.
        requests.push_back (request);

        // Once the queued answers are used up, every further request behaves as a cancel.
        if (answers.empty())
            return std::nullopt;

        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<std::optional<juce::File>> answers; // nullopt: the user cancels
    std::vector<PresetFileRequest> requests;
};

// A processor in a fresh home folder, its manager answering dialogs from a script.
struct PresetFixture
{
    PresetFixture()
    {
        auto scripted = std::make_unique<ScriptedDialogs>();
        // The raw pointer is kept before ownership moves to the manager, so tests can still script
        // and inspect the dialogs.
        dialogs = scripted.get();
        manager().setFileDialogs (std::move (scripted));
    }

    ProcessorPresetManager& manager() { return processor->getPresetManager(); }
    juce::ValueTree state() { return processor->getValueTreeState().state; }
    juce::File folder() { return manager().presetFolder; }

    juce::String currentName() { return state()[manager().currentPresetId].toString(); }
    juce::var modifiedFlag() { return state()[manager().presetModifiedId]; }

    void setName (const juce::String& name) { state().setProperty (manager().currentPresetId, name, nullptr); }
    void setModified (bool modified) { state().setProperty (manager().presetModifiedId, modified, nullptr); }

    juce::RangedAudioParameter& parameter (const char* id)
    {
        return *processor->getValueTreeState().getParameter (id);
    }

    float value (const char* id) { return processor->getValueTreeState().getRawParameterValue (id)->load(); }

    void setValue (const char* id, float plainValue)
    {
        auto& p = parameter (id);
        // The parameter takes a normalised 0 to 1 value, so the plain value is converted first.
        // The call also notifies listeners, as a host edit would.
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    juce::MemoryBlock stateBlock()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    ScopedTempHome home;
    // Declared after home, so the temporary home exists before the processor is built. Members are
    // destroyed in reverse order, so the home also outlives the processor.
    std::unique_ptr<OrvanelAudioProcessor> processor = std::make_unique<OrvanelAudioProcessor>();
    ScriptedDialogs* dialogs = nullptr;
};

inline juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

inline void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    // ASSERT_TRUE only returns from this helper, so the calling test keeps running after a failed
    // write.
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

inline juce::ValueTree parseFile (const juce::File& file)
{
    const auto bytes = fileBytes (file);
    return StateBlock::parse (bytes.getData(), bytes.getSize());
}

inline float storedValue (const juce::ValueTree& tree, const char* id)
{
    // If no child has a matching id, the empty tree gives a void value, which converts to 0.
    return (float) tree.getChildWithProperty ("id", id)["value"];
}

// Delivers asynchronous notifications and timers until the condition holds or the time is up.
inline bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The condition is checked before any waiting, so a condition that already holds returns at
    // once.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        // Short 5 ms slices keep the condition checked often. The deadline is only tested between
        // slices, so the wait can overrun by about one slice.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

inline void runMessages (int ms = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Names of everything in a folder, to show that a failed save leaves no stray files.
inline juce::StringArray folderEntries (const juce::File& folder)
{
    juce::StringArray names;

    // Lists only the top level, including subfolders, without recursing.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    // Sorted case-sensitively, so comparisons do not depend on the order the directory returns.
    names.sort (false);
    return names;
}
