/*
 * Checks how the preset manager creates the preset folder and the default preset, saves presets
 * through the dialog or straight to a file, loads them, and deletes them. Most tests build a
 * PresetFixture, queue the answers its dialogs object should give, call the manager, and then
 * check the recorded dialog requests, the folder listing, the file bytes and the two state
 * properties, Current_Selected_Preset and Preset_Has_Been_Modified. A failed save must leave the
 * folder, the target's bytes, both properties and getCurrentPresetFile as they were. Parameterised
 * suites use a row struct with a PrintTo so that gtest names and prints each case by its name.
 * POSIX-only cases cover modes, owners, links and pipes, and Windows-only cases cover files held
 * open by another handle.
 */
#include "PresetTestSupport.h"

#include "processor/ParameterIds.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else // modes, owners, links and pipes are POSIX's
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#include <string>

namespace
{
// Serialises a tree with ValueTree::writeToStream, the binary form that these tests compare byte
// for byte with preset files and state blocks.
juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

// A state block as the processor writes it, with knob1 at the given value.
juce::MemoryBlock stateWithCrust (PresetFixture& f, float crust)
{
    // Starts from a copy of the live parameter state, so every other parameter and property keeps
    // its value and only knob1's child changes; for example, -7.0 makes a file that moves knob1
    // alone when loaded.
    auto tree = f.processor->getValueTreeState().copyState();
    tree.getChildWithProperty ("id", ParameterIds::knob1).setProperty ("value", crust, nullptr);
    return treeBytes (tree);
}
} // namespace

// Only constructing the processor may create the folder chain and write Default.qvl into the fresh
// temporary home, and presetFiles is still empty right after construction.
TEST (PresetManager, FirstStartWritesTheFolderAndTheDefaultPreset)
{
    ScopedTempHome home;
    const auto folder = home.getDocumentsFolder().getChildFile ("Quorlane/Presets/VeltmoorV2");
    // Checking the parent rather than the folder itself proves that the processor creates the
    // whole chain of folders, not just the last one.
    ASSERT_FALSE (folder.getParentDirectory().exists());

    OrvanelAudioProcessor processor;
    auto& manager = processor.getPresetManager();

    EXPECT_EQ (manager.presetFolder, folder);
    EXPECT_EQ (manager.presetExtension, ".qvl");
    EXPECT_TRUE (manager.presetFiles.isEmpty());

    const auto defaultFile = folder.getChildFile ("Default.qvl");
    ASSERT_TRUE (defaultFile.existsAsFile());

    // Exactly the state block of the new processor: all defaults, "Default", not modified.
    juce::MemoryBlock current;
    // The default file must match getStateInformation byte for byte, so loading it later gives
    // exactly the state a new instance starts in.
    processor.getStateInformation (current);
    EXPECT_EQ (fileBytes (defaultFile), current);

    const auto stored = parseFile (defaultFile);
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ (stored["Current_Selected_Preset"].toString(), "Default");
    // The flag must be stored as false, not left absent, so hasProperty is checked before its
    // value.
    EXPECT_TRUE (stored.hasProperty ("Preset_Has_Been_Modified"));
    EXPECT_FALSE ((bool) stored["Preset_Has_Been_Modified"]);

    // getDefaultValue is normalised to 0..1, so convertFrom0to1 maps it back into the parameter's
    // own range before it is compared with the stored value.
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Any parameter that is not a RangedAudioParameter fails the test here instead of being
        // skipped.
        ASSERT_NE (ranged, nullptr);
        EXPECT_FLOAT_EQ (storedValue (stored, ranged->paramID.toRawUTF8()),
                         ranged->convertFrom0to1 (ranged->getDefaultValue()))
            << ranged->paramID;
    }

    // Nothing but the default preset lands in the folder.
    EXPECT_EQ (folderEntries (folder), juce::StringArray ("Default.qvl"));
}

// A Default.qvl taken from a changed processor is put in place first; a second processor must
// neither rewrite those bytes nor start from them.
TEST (PresetManager, AnExistingDefaultPresetIsNeverRewritten)
{
    ScopedTempHome home;
    juce::MemoryBlock other;

    {
        // The first processor lives only inside this block, so it is gone before its state
        // overwrites the default file and before the second processor starts.
        OrvanelAudioProcessor first;
        // setValueNotifyingHost takes a normalised value, so the captured state differs from a
        // processor at its defaults.
        first.getValueTreeState().getParameter (ParameterIds::knob1)->setValueNotifyingHost (0.9f);
        first.getStateInformation (other);
    }

    // getPresetsFolder is static, so the path is known without a processor; ScopedTempHome keeps
    // that path inside the temporary home.
    const auto defaultFile = OrvanelAudioProcessor::getPresetsFolder().getChildFile ("Default.qvl");
    writeBytes (defaultFile, other);

    OrvanelAudioProcessor second;
    EXPECT_EQ (fileBytes (defaultFile), other);

    // The new processor still starts at its defaults, named "Default".
    EXPECT_EQ (second.getValueTreeState().state["Current_Selected_Preset"].toString(), "Default");
    EXPECT_FALSE ((bool) second.getValueTreeState().state["Preset_Has_Been_Modified"]);
    // getRawParameterValue reads the value in its real range, which stays at 0.0 only if the
    // second processor ignored the rewritten file.
    EXPECT_FLOAT_EQ (second.getValueTreeState().getRawParameterValue (ParameterIds::knob1)->load(), 0.0f);
}

// Each round cancels the dialog, checks the suggested file, then writes that name so the next
// round must skip it: New Preset.qvl, then New Preset(2).qvl, then New Preset(3).qvl.
TEST (PresetManager, TheSaveDialogSuggestsTheFirstFreeNewPresetName)
{
    PresetFixture f;
    const juce::StringArray expected { "New Preset.qvl", "New Preset(2).qvl", "New Preset(3).qvl" };

    for (const auto& name : expected)
    {
        // The cancel is queued before the call; the request it answers is then read from
        // requests.back().
        f.dialogs->answers.push_back (std::nullopt);
        f.manager().savePreset (nullptr, juce::File());

        const auto& request = f.dialogs->requests.back();
        EXPECT_EQ (request.kind, PresetFileRequest::Kind::save);
        EXPECT_EQ (request.title, "Choose output file location...");
        EXPECT_EQ (request.pattern, "*.qvl");
        EXPECT_TRUE (request.warnAboutOverwriting);
        EXPECT_EQ (request.initialFileOrFolder, f.folder().getChildFile (name));

        // Writing the suggested file takes that name, so the next suggestion must move on to the
        // next free number.
        writeBytes (f.folder().getChildFile (name), f.stateBlock());
    }
}

TEST (PresetManager, ACancelledSaveWritesNothingAndKeepsTheProperties)
{
    PresetFixture f;
    f.setName ("Bass");
    f.setModified (true);
    const auto before = folderEntries (f.folder());

    f.dialogs->answers.push_back (std::nullopt);
    f.manager().savePreset (nullptr, juce::File());

    // A single request shows that the cancel ended the save without any second question.
    EXPECT_EQ (f.dialogs->requests.size(), 1u);
    EXPECT_EQ (folderEntries (f.folder()), before);
    EXPECT_EQ (f.currentName(), "Bass");
    EXPECT_TRUE ((bool) f.modifiedFlag());
}

// The target's subfolder is created beforehand; the state takes its name from the file name
// without extension, so Drums/Tight.qvl gives Tight.
TEST (PresetManager, SavingThroughTheDialogNamesTheStateAfterTheFile)
{
    PresetFixture f;
    f.setModified (true);
    const auto target = f.folder().getChildFile ("Drums/Tight.qvl");
    target.getParentDirectory().createDirectory();

    f.dialogs->answers.push_back (target);
    f.manager().savePreset (nullptr, juce::File());

    EXPECT_EQ (f.currentName(), "Tight");
    EXPECT_FALSE ((bool) f.modifiedFlag());
    // The file must equal the state block read after the save, which already holds the new name
    // and a false flag, so the file carries them too.
    EXPECT_EQ (fileBytes (target), f.stateBlock());
    // A successful save records the saved file; every failing case below expects an empty File
    // here instead.
    EXPECT_EQ (f.manager().getCurrentPresetFile(), target);
}

TEST (PresetManager, SavingOverALongerFileLeavesExactlyTheNewBlock)
{
    PresetFixture f;
    const auto target = f.folder().getChildFile ("Bass.qvl");

    // 200000 bytes of 0x5a is far larger than the state block, so any tail left over from the old
    // file would show in the comparison.
    juce::MemoryBlock longer (200000);
    longer.fillWith (0x5a);
    writeBytes (target, longer);

    f.manager().savePresetToFile (target);

    EXPECT_EQ (fileBytes (target), f.stateBlock());
    // Only the two presets are listed, so no save temporary is left beside them.
    EXPECT_EQ (folderEntries (f.folder()), juce::StringArray ("Bass.qvl", "Default.qvl"));
}

TEST (PresetManager, ASaveRightAfterAParameterChangeHoldsTheNewValue)
{
    PresetFixture f;
    const auto target = f.folder().getChildFile ("Loud.qvl");

    // No message loop runs in between, so the parameter state's timer has not copied the value.
    f.setValue (ParameterIds::knob1, 6.5f);
    f.manager().savePresetToFile (target);

    const auto stored = parseFile (target);
    ASSERT_TRUE (stored.isValid());
    // 6.5 within 1e-4 shows that the save read the parameter itself, not the tree that the timer
    // updates later.
    EXPECT_NEAR (storedValue (stored, ParameterIds::knob1), 6.5f, 1.0e-4f);
    EXPECT_EQ (stored["Current_Selected_Preset"].toString(), "Loud");
    EXPECT_FALSE ((bool) stored["Preset_Has_Been_Modified"]);
}

// Saving at -3 and then changing the value, the name and the flag lets the load prove that it
// restores all three; the file exists, so no dialog may open.
TEST (PresetManager, ASavedPresetLoadsBackWithItsNameAndUnmodified)
{
    PresetFixture f;
    const auto target = f.folder().getChildFile ("Bass.qvl");

    f.setValue (ParameterIds::knob1, -3.0f);
    f.manager().savePresetToFile (target);

    f.setValue (ParameterIds::knob1, 8.0f);
    f.setName ("Other");
    f.setModified (true);

    f.manager().loadPresetFromFile (target);

    EXPECT_NEAR (f.value (ParameterIds::knob1), -3.0f, 1.0e-4f);
    EXPECT_EQ (f.currentName(), "Bass");
    EXPECT_FALSE ((bool) f.modifiedFlag());
    EXPECT_TRUE (f.dialogs->requests.empty());
}

// Each row makes the final move or the write impossible; the old entry and both properties stay.
struct SaveFailure
{
    const char* name;
    // Builds the obstacle inside the preset folder it is given before the save runs.
    std::function<juce::File (const juce::File& folder)> prepare; // returns the target

    // Lets gtest print a row by its name in failure messages instead of dumping its bytes.
    friend void PrintTo (const SaveFailure& row, std::ostream* os) { *os << row.name; }
};

class PresetSaveFailure : public ::testing::TestWithParam<SaveFailure>
{
};

TEST_P (PresetSaveFailure, KeepsTheOldEntryAndTheOldProperties)
{
    PresetFixture f;
    const auto target = GetParam().prepare (f.folder());
    const auto before = folderEntries (f.folder());
    const auto contentOfTarget = [&] {
        // Base64 turns the bytes into a string that compares and prints well; a missing target or
        // a folder gives the empty string, because existsAsFile is false for both.
        return target.existsAsFile() ? fileBytes (target).toBase64Encoding() : juce::String();
    };
    const auto targetBefore = contentOfTarget();

    // The name and the flag are set after the folder snapshot, so the checks can tell whether the
    // failed save touched them.
    f.setName ("Old");
    f.setModified (true);
    f.manager().savePresetToFile (target);

    EXPECT_EQ (f.currentName(), "Old");
    EXPECT_TRUE ((bool) f.modifiedFlag());
    EXPECT_EQ (folderEntries (f.folder()), before);
    EXPECT_EQ (contentOfTarget(), targetBefore);
    // An empty File shows that the failed save recorded no current preset file.
    EXPECT_EQ (f.manager().getCurrentPresetFile(), juce::File());

    target.setReadOnly (false); // so that the home folder can go
}

INSTANTIATE_TEST_SUITE_P (
    PresetFiles, PresetSaveFailure,
    ::testing::Values (
        SaveFailure { "FolderWithContent", [] (const juce::File& folder) {
                         // A folder with content at the target path cannot be replaced by a file,
                         // and the folder listing check proves it was left in place.
                         const auto target = folder.getChildFile ("Bass.qvl");
                         target.getChildFile ("keep.txt").create();
                         return target; } },
        SaveFailure { "EmptyFolder", [] (const juce::File& folder) {
                         const auto target = folder.getChildFile ("Bass.qvl");
                         // Even an empty folder at the target must stay; the listing comparison
                         // would show it removed.
                         target.createDirectory();
                         return target; } },
        SaveFailure { "ParentIsAFile", [] (const juce::File& folder) {
                         // A plain file called Plain turns Plain/Bass.qvl into a path whose parent
                         // is not a folder.
                         folder.getChildFile ("Plain").create();
                         return folder.getChildFile ("Plain/Bass.qvl"); } },
        // Without any write permission, so that it counts as read-only for root as well.
        SaveFailure { "ReadOnlyFile", [] (const juce::File& folder) {
                         const auto target = folder.getChildFile ("Bass.qvl");
                         target.replaceWithText ("factory");
                         target.setReadOnly (true);
                         return target; } }),
    [] (const auto& row) { return std::string (row.param.name); });

#if ! JUCE_WINDOWS // links need privileges on Windows
INSTANTIATE_TEST_SUITE_P (
    PosixFiles, PresetSaveFailure,
    ::testing::Values (SaveFailure { "LoopOfLinks", [] (const juce::File& folder) {
                                        const auto target = folder.getChildFile ("Bass.qvl");
                                        // createSymbolicLink makes the link at its argument, so
                                        // Bass.qvl and Other.qvl end up naming each other and
                                        // resolving the target never reaches a real file.
                                        folder.getChildFile ("Other.qvl").createSymbolicLink (target, false);
                                        target.createSymbolicLink (folder.getChildFile ("Other.qvl"), false);
                                        return target; } }),
    [] (const auto& row) { return std::string (row.param.name); });
#endif

#if ! JUCE_WINDOWS // modes and owners are POSIX's
// A save over an existing preset keeps its mode; a new preset gets the usual one (the umask's).
class PresetOverwriteMode : public ::testing::TestWithParam<int>
{
};

TEST_P (PresetOverwriteMode, IsKept)
{
    PresetFixture f;
    const auto target = f.folder().getChildFile ("Bass.qvl");
    const auto path = target.getFullPathName().toRawUTF8();
    target.replaceWithText ("old");
    // The row's mode goes on first; the save must leave the same permission bits on the file along
    // with the new bytes.
    ASSERT_EQ (::chmod (path, (mode_t) GetParam()), 0);

    // Root may give the file away, and must not take it from its owner by saving over it.
    const auto asRoot = ::geteuid() == 0;
    if (asRoot)
    {
        // Giving the file another owner and group lets a run as root check that the saved file
        // keeps them.
        ASSERT_EQ (::chown (path, 65534, 65534), 0);
    }

    f.manager().savePresetToFile (target);

    struct stat info {};
    ASSERT_EQ (::stat (path, &info), 0);
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type bits
    // of st_mode.
    EXPECT_EQ (info.st_mode & 07777, (mode_t) GetParam());
    EXPECT_EQ (fileBytes (target), f.stateBlock());

    if (asRoot)
    {
        EXPECT_EQ (info.st_uid, 65534u);
        EXPECT_EQ (info.st_gid, 65534u);
    }
}

// Name example: 0640 is 416, and 416/64 = 6, 416/8%8 = 4 and 416%8 = 0, which gives Mode0640.
INSTANTIATE_TEST_SUITE_P (PresetFiles, PresetOverwriteMode, ::testing::Values (0600, 0640, 0660, 0604),
                          [] (const auto& row) { return "Mode0" + std::to_string (row.param / 64)
                                                        + std::to_string (row.param / 8 % 8)
                                                        + std::to_string (row.param % 8); });

TEST (PresetManager, ANewPresetGetsTheUsualMode)
{
    PresetFixture f;
    const auto target = f.folder().getChildFile ("Fresh.qvl");
    // umask can only be read by setting it, so it is set to 0 and put straight back; with a mask
    // of 022 the expected mode is 0666 & ~022 = 0644.
    const auto mask = ::umask (0);
    ::umask (mask);

    f.manager().savePresetToFile (target);

    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0666 & ~mask);
}

// Saving through a link replaces the file it names and keeps the link, wherever the two are.
struct LinkedPreset
{
    const char* name;
    // Makes the link Link.qvl in the preset folder and returns the file that it finally names.
    std::function<juce::File (const juce::File& folder, const juce::File& elsewhere)> make;

    friend void PrintTo (const LinkedPreset& row, std::ostream* os) { *os << row.name; }
};

class PresetSavedThroughALink : public ::testing::TestWithParam<LinkedPreset>
{
};

// After the save, the link must still be a link, the file it names must be a regular file with the
// new bytes, and the state must be named after the link (Link), not after the real file.
TEST_P (PresetSavedThroughALink, ReplacesTheFileItNamesAndStaysALink)
{
    PresetFixture f;
    const auto elsewhere = f.home.getFolder().getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto link = f.folder().getChildFile ("Link.qvl");
    const auto real = GetParam().make (f.folder(), elsewhere);
    ASSERT_TRUE (link.isSymbolicLink());

    f.setModified (true);
    f.manager().savePresetToFile (link);

    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_FALSE (real.isSymbolicLink());
    EXPECT_EQ (fileBytes (real), f.stateBlock());
    EXPECT_EQ (f.currentName(), "Link");
    EXPECT_FALSE ((bool) f.modifiedFlag());

    // Both the preset folder and the real file's folder are searched with isSaveTemporary, so no
    // temporary may be left beside either.
    for (const auto& folder : { f.folder(), real.getParentDirectory() })
        for (const auto& name : folderEntries (folder))
            EXPECT_FALSE (ProcessorPresetManager::isSaveTemporary (folder.getChildFile (name))) << name;
}

INSTANTIATE_TEST_SUITE_P (
    PosixFiles, PresetSavedThroughALink,
    ::testing::Values (
        LinkedPreset { "Absolute", [] (const juce::File& folder, const juce::File& elsewhere) {
                          const auto real = elsewhere.getChildFile ("Real.qvl");
                          real.replaceWithText ("old");
                          // The link holds the real file's absolute path.
                          real.createSymbolicLink (folder.getChildFile ("Link.qvl"), false);
                          return real; } },
        LinkedPreset { "Relative", [] (const juce::File& folder, const juce::File& elsewhere) {
                          // The next call stores the real file's path relative to the preset
                          // folder, and the system resolves it from the link's own folder.
                          const auto real = elsewhere.getChildFile ("Real.qvl");
                          real.replaceWithText ("old");
                          ::symlink (real.getRelativePathFrom (folder).toRawUTF8(),
                                     folder.getChildFile ("Link.qvl").getFullPathName().toRawUTF8());
                          return real; } },
        LinkedPreset { "Chain", [] (const juce::File& folder, const juce::File& elsewhere) {
                          // Link.qvl names Middle.qvl by a bare relative name and Middle.qvl names
                          // the real file, so the save must follow two links.
                          const auto real = elsewhere.getChildFile ("Real.qvl");
                          real.replaceWithText ("old");
                          ::symlink ("Middle.qvl", folder.getChildFile ("Link.qvl").getFullPathName().toRawUTF8());
                          real.createSymbolicLink (folder.getChildFile ("Middle.qvl"), false);
                          return real; } },
        LinkedPreset { "ToAFileNotThereYet", [] (const juce::File& folder, const juce::File& elsewhere) {
                          const auto real = elsewhere.getChildFile ("Real.qvl");
                          // Only the link exists, so the save must create Real.qvl in Elsewhere
                          // and leave the link pointing at it.
                          real.createSymbolicLink (folder.getChildFile ("Link.qvl"), false);
                          return real; } },
        // ".." after a linked folder leaves the folder linked to, as the system reads the link.
        LinkedPreset { "ThroughALinkedFolderAndUp", [] (const juce::File& folder, const juce::File& elsewhere) {
                          const auto inner = elsewhere.getChildFile ("Inner");
                          inner.createDirectory();
                          // Dir in the preset folder links to Elsewhere/Inner, so Dir/../Real.qvl
                          // reaches Elsewhere/Real.qvl, where a textual ".." would point at the
                          // preset folder.
                          inner.createSymbolicLink (folder.getChildFile ("Dir"), false);
                          const auto real = elsewhere.getChildFile ("Real.qvl");
                          real.replaceWithText ("old");
                          ::symlink ("Dir/../Real.qvl", folder.getChildFile ("Link.qvl").getFullPathName().toRawUTF8());
                          return real; } }),
    [] (const auto& row) { return std::string (row.param.name); });
#endif

// A save step that fails (as on a full disk or a failing device) leaves the old file as it was, no
// temporary file behind, and the state not claiming the save.
struct SaveFault
{
    const char* name;
    // The step at which the injected fault makes the save fail.
    ProcessorPresetManager::SaveStep step;
    // Whether an old preset already sits at the target; if so it must survive with its text
    // unchanged.
    bool targetExists;

    friend void PrintTo (const SaveFault& row, std::ostream* os) { *os << row.name; }
};

class PresetSaveFault : public ::testing::TestWithParam<SaveFault>
{
};

TEST_P (PresetSaveFault, LosesNothing)
{
    const auto& row = GetParam();
    PresetFixture f;
    const auto target = f.folder().getChildFile ("Bass.qvl");

    if (row.targetExists)
        target.replaceWithText ("the old preset");

    const auto before = folderEntries (f.folder());
    std::vector<ProcessorPresetManager::SaveStep> asked;
    // The hook is called with each step the save reaches and fails the save when it returns true;
    // asked records those steps, so its last entry being the row's step shows that no step ran
    // after the fault.
    f.manager().setSaveFaultForTesting ([&] (auto step) { asked.push_back (step); return step == row.step; });

    f.setName ("Old");
    f.setModified (true);
    f.manager().savePresetToFile (target);

    ASSERT_FALSE (asked.empty());
    EXPECT_EQ (asked.back(), row.step);
    // An unchanged listing shows that the temporary was removed and that a new preset was not left
    // in place.
    EXPECT_EQ (folderEntries (f.folder()), before);
    EXPECT_EQ (target.existsAsFile(), row.targetExists);

    if (row.targetExists)
    {
        EXPECT_EQ (target.loadFileAsString(), "the old preset");
    }

    EXPECT_EQ (f.currentName(), "Old");
    EXPECT_TRUE ((bool) f.modifiedFlag());
    EXPECT_EQ (f.manager().getCurrentPresetFile(), juce::File());

    // The same save without the fault goes through.
    f.manager().setSaveFaultForTesting (nullptr);
    f.manager().savePresetToFile (target);
    EXPECT_EQ (fileBytes (target), f.stateBlock());
    EXPECT_EQ (f.currentName(), "Bass");
}

INSTANTIATE_TEST_SUITE_P (
    PresetFiles, PresetSaveFault,
    ::testing::Values (SaveFault { "WriteOverAPreset", ProcessorPresetManager::SaveStep::write, true },
                       SaveFault { "WriteOfANewPreset", ProcessorPresetManager::SaveStep::write, false },
                       SaveFault { "SyncOverAPreset", ProcessorPresetManager::SaveStep::syncFile, true },
                       SaveFault { "SyncOfANewPreset", ProcessorPresetManager::SaveStep::syncFile, false },
                       SaveFault { "ReplaceOfAPreset", ProcessorPresetManager::SaveStep::replace, true },
                       SaveFault { "ReplaceByANewPreset", ProcessorPresetManager::SaveStep::replace, false }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (PresetManager, ASaveStepsThroughItsFileBeforeItsFolder)
{
    PresetFixture f;
    std::vector<ProcessorPresetManager::SaveStep> asked;
    int temporariesBeforeTheMove = 0;

    // Returning false lets every step pass while the order is recorded; at the replace step the
    // folder is scanned, and exactly one entry must be a save temporary, the file about to be
    // moved.
    f.manager().setSaveFaultForTesting ([&] (auto step) {
        asked.push_back (step);

        // The name that a scan recognises as a save's temporary is the one that saves write.
        if (step == ProcessorPresetManager::SaveStep::replace)
            for (const auto& name : folderEntries (f.folder()))
                temporariesBeforeTheMove += ProcessorPresetManager::isSaveTemporary (f.folder().getChildFile (name)) ? 1 : 0;

        return false;
    });

    f.manager().savePresetToFile (f.folder().getChildFile ("Bass.qvl"));
    EXPECT_EQ (temporariesBeforeTheMove, 1);

    using Step = ProcessorPresetManager::SaveStep;
   #if JUCE_WINDOWS
    // Windows runs no folder sync, so its list ends at replace.
    const std::vector<Step> expected { Step::write, Step::syncFile, Step::replace };
   #else
    const std::vector<Step> expected { Step::write, Step::syncFile, Step::replace, Step::syncFolder };
   #endif
    EXPECT_EQ (asked, expected);
    EXPECT_EQ (f.currentName(), "Bass");
}

#if ! JUCE_WINDOWS // Windows has no folder to sync
// The new file is in place once the folder sync fails, but it may not survive a power cut, so the
// state does not claim the save.
TEST (PresetManager, AFailedFolderSyncIsNotClaimedAsSaved)
{
    PresetFixture f;
    const auto target = f.folder().getChildFile ("Bass.qvl");
    target.replaceWithText ("the old preset");
    const auto before = folderEntries (f.folder());
    f.manager().setSaveFaultForTesting ([] (auto step) { return step == ProcessorPresetManager::SaveStep::syncFolder; });

    f.setName ("Old");
    f.setModified (true);
    f.manager().savePresetToFile (target);

    // The listing is unchanged because the temporary was moved over the existing Bass.qvl; the
    // file already carries the new name while the state keeps Old and the flag.
    EXPECT_EQ (folderEntries (f.folder()), before);
    EXPECT_EQ (parseFile (target)["Current_Selected_Preset"].toString(), "Bass");
    EXPECT_EQ (f.currentName(), "Old");
    EXPECT_TRUE ((bool) f.modifiedFlag());
    EXPECT_EQ (f.manager().getCurrentPresetFile(), juce::File());
}
#endif

#if JUCE_WINDOWS
// Windows refuses to move over a file that another program holds open: the old file stays.
TEST (PresetManager, APresetHeldOpenElsewhereIsKept)
{
    PresetFixture f;
    const auto target = f.folder().getChildFile ("Bass.qvl");
    target.replaceWithText ("the old preset");
    const auto before = folderEntries (f.folder());

    // Sharing read access only, without delete sharing, makes Windows refuse to replace the file
    // while this handle stays open.
    const auto handle = CreateFileW (target.getFullPathName().toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE (handle, INVALID_HANDLE_VALUE);

    f.setName ("Old");
    f.setModified (true);
    f.manager().savePresetToFile (target);
    // The handle is closed only after the save, so the save meets the refusal.
    CloseHandle (handle);

    EXPECT_EQ (folderEntries (f.folder()), before);
    EXPECT_EQ (target.loadFileAsString(), "the old preset");
    EXPECT_EQ (f.currentName(), "Old");
    EXPECT_TRUE ((bool) f.modifiedFlag());
}
#endif

#if ! JUCE_WINDOWS // name limits in bytes are POSIX's; Windows limits the whole path to 260 characters
// The longest file names that the file system takes; the temporary sibling must fit beside them.
struct LongName
{
    const char* name;
    juce::String stem; // ".qvl" follows
    friend void PrintTo (const LongName& row, std::ostream* os) { *os << row.name; }
};

class LongPresetName : public ::testing::TestWithParam<LongName>
{
};

TEST_P (LongPresetName, Saves)
{
    PresetFixture f;
    const auto target = f.folder().getChildFile (GetParam().stem + ".qvl");
    // getNumBytesAsUTF8 counts bytes rather than characters, because the file system's name limit
    // is in bytes.
    ASSERT_GE (target.getFileName().getNumBytesAsUTF8(), 248u);
    ASSERT_LE (target.getFileName().getNumBytesAsUTF8(), 255u);

    f.manager().savePresetToFile (target);

    EXPECT_EQ (fileBytes (target), f.stateBlock());
    EXPECT_EQ (f.currentName(), GetParam().stem);
    EXPECT_FALSE ((bool) f.modifiedFlag());
    // Only Default.qvl and the new file are listed, so the temporary did not stay behind.
    EXPECT_EQ (folderEntries (f.folder()), juce::StringArray ("Default.qvl", target.getFileName()));
}

INSTANTIATE_TEST_SUITE_P (
    PresetFiles, LongPresetName,
    ::testing::Values (LongName { "Bytes248", juce::String::repeatedString ("a", 244) },
                       LongName { "Bytes255", juce::String::repeatedString ("a", 251) },
                       LongName { "Bytes255TwoByteCharacters",
                                  juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xbc"), 125) + "x" }),
    [] (const auto& row) { return std::string (row.param.name); });
#endif

// What the user typed in the save dialog, and what is written. A name without the extension gets
// it; when that makes it the name of an existing file, the user is asked about that file.
struct TypedName
{
    const char* name;
    const char* typed;
    const char* written; // nullptr: nothing is written
    bool writtenExists;
    std::optional<bool> overwrite; // the answer to the overwrite question, when it is asked

    friend void PrintTo (const TypedName& row, std::ostream* os) { *os << row.name; }
};

class SaveDialogName : public ::testing::TestWithParam<TypedName>
{
};

TEST_P (SaveDialogName, EndsInThePresetExtension)
{
    const auto& row = GetParam();
    PresetFixture f;
    f.setName ("Old");
    f.setModified (true);

    // typed is the file the dialog returns; target is the file expected to be written, or Keys.qvl
    // for the row that writes nothing, so that its old text can be checked.
    const auto typed = f.folder().getChildFile (row.typed);
    const auto target = f.folder().getChildFile (row.written != nullptr ? row.written : "Keys.qvl");

    if (row.writtenExists)
        target.replaceWithText ("old");

    f.dialogs->answers.push_back (typed);

    // A second answer is queued only when the overwrite question is expected: the target confirms
    // it and nullopt refuses it.
    if (row.overwrite.has_value())
        f.dialogs->answers.push_back (*row.overwrite ? std::optional<juce::File> (target) : std::nullopt);

    const auto before = folderEntries (f.folder());
    f.manager().savePreset (nullptr, juce::File());

    // The request count shows both that the overwrite question was asked when expected and that it
    // was never asked otherwise.
    ASSERT_EQ (f.dialogs->requests.size(), row.overwrite.has_value() ? 2u : 1u);

    if (row.overwrite.has_value())
    {
        EXPECT_EQ (f.dialogs->requests[1].kind, PresetFileRequest::Kind::confirmOverwrite);
        EXPECT_EQ (f.dialogs->requests[1].initialFileOrFolder, target);
    }

    if (row.written == nullptr)
    {
        EXPECT_EQ (folderEntries (f.folder()), before);
        EXPECT_EQ (target.loadFileAsString(), "old");
        EXPECT_EQ (f.currentName(), "Old");
        EXPECT_TRUE ((bool) f.modifiedFlag());
        return;
    }

    EXPECT_EQ (fileBytes (target), f.stateBlock());
    EXPECT_EQ (f.currentName(), target.getFileNameWithoutExtension());
    EXPECT_FALSE ((bool) f.modifiedFlag());

    // When the extension was added, no file under the name as typed may appear; with Bass.QVL the
    // two are the same file, so the check is skipped.
    if (typed != target)
    {
        EXPECT_FALSE (typed.exists());
    }
}

INSTANTIATE_TEST_SUITE_P (
    PresetFiles, SaveDialogName,
    ::testing::Values (TypedName { "NoExtension", "Lead Synth", "Lead Synth.qvl", false, std::nullopt },
                       TypedName { "ADotInTheName", "Lead.Synth", "Lead.Synth.qvl", false, std::nullopt },
                       TypedName { "ExtensionInCapitals", "Bass.QVL", "Bass.QVL", false, std::nullopt },
                       TypedName { "ExistingFileOverwritten", "Keys", "Keys.qvl", true, true },
                       TypedName { "ExistingFileKept", "Keys", nullptr, true, false }),
    [] (const auto& row) { return std::string (row.param.name); });

// Both properties are removed and a folder blocks Bass.qvl, so the failed save must leave both
// properties absent rather than holding the values it tried to store.
TEST (PresetManager, AFailedSaveRestoresAbsentPropertiesToAbsent)
{
    PresetFixture f;
    f.state().removeProperty (f.manager().currentPresetId, nullptr);
    f.state().removeProperty (f.manager().presetModifiedId, nullptr);
    f.folder().getChildFile ("Bass.qvl").createDirectory();

    f.manager().savePresetToFile (f.folder().getChildFile ("Bass.qvl"));

    EXPECT_FALSE (f.state().hasProperty (f.manager().currentPresetId));
    EXPECT_FALSE (f.state().hasProperty (f.manager().presetModifiedId));
}

// Each row puts hostile content at the path; loading it must change nothing and return.
struct HostileFile
{
    const char* name;
    std::function<void (PresetFixture&, const juce::File&)> make;

    friend void PrintTo (const HostileFile& row, std::ostream* os) { *os << row.name; }
};

class HostilePresetFile : public ::testing::TestWithParam<HostileFile>
{
};

TEST_P (HostilePresetFile, ChangesNothing)
{
    PresetFixture f;
    const auto file = f.folder().getChildFile ("Hostile.qvl");
    GetParam().make (f, file);

    f.setValue (ParameterIds::knob1, 4.0f);
    f.setName ("Mine");
    f.setModified (true);
    // ValueTree == tests whether two handles share one underlying tree, so keeping this handle
    // lets the later check catch a replacement of the state.
    const auto tree = f.state();
    const auto before = f.stateBlock();

    f.manager().loadPresetFromFile (file);

    EXPECT_EQ (f.state(), tree); // not even replaced by an equal tree
    EXPECT_EQ (f.stateBlock(), before);
    EXPECT_TRUE (f.dialogs->requests.empty());
    EXPECT_EQ (f.manager().getCurrentPresetFile(), juce::File());
}

INSTANTIATE_TEST_SUITE_P (
    PresetFiles, HostilePresetFile,
    ::testing::Values (
        HostileFile { "Empty", [] (PresetFixture&, const juce::File& file) { file.create(); } },
        HostileFile { "ZeroFirstByte", [] (PresetFixture& f, const juce::File& file) {
                         // Zeroing the first byte of a real state block empties the type name that
                         // writeToStream writes first and leaves the rest intact.
                         auto bytes = f.stateBlock();
                         static_cast<char*> (bytes.getData())[0] = 0;
                         writeBytes (file, bytes); } },
        HostileFile { "Garbage", [] (PresetFixture&, const juce::File& file) {
                         juce::MemoryBlock bytes (4096);
                         // A fixed seed gives the same bytes on every run, so a failure can be
                         // repeated.
                         juce::Random random (42);
                         for (size_t i = 0; i < bytes.getSize(); ++i)
                             bytes[i] = (char) random.nextInt (256);
                         writeBytes (file, bytes); } },
        HostileFile { "Truncated", [] (PresetFixture& f, const juce::File& file) {
                         const auto bytes = f.stateBlock();
                         // Half of a good block ends in the middle of the stream, so the reader
                         // runs out of data partway through.
                         writeBytes (file, juce::MemoryBlock (bytes.getData(), bytes.getSize() / 2)); } },
        HostileFile { "HugeChildCount", [] (PresetFixture&, const juce::File& file) {
                         // type "VeltmoorV2", no properties, then a child count of 0x7fffffff
                         const unsigned char bytes[] = { 'V', 'e', 'l', 't', 'm', 'o', 'o', 'r', 'V', '2', 0,
                                                         1, 0, 4, 0xff, 0xff, 0xff, 0x7f };
                         writeBytes (file, juce::MemoryBlock (bytes, sizeof (bytes))); } },
        HostileFile { "OtherRootType", [] (PresetFixture& f, const juce::File& file) {
                         auto tree = f.processor->getValueTreeState().copyState();
                         juce::ValueTree other ("SomethingElse");
                         // The properties and children form a valid state under another root type,
                         // so only a check of the type can refuse the file.
                         other.copyPropertiesAndChildrenFrom (tree, nullptr);
                         writeBytes (file, treeBytes (other)); } },
        HostileFile { "ValidBlockPaddedBeyondTheCap", [] (PresetFixture& f, const juce::File& file) {
                         auto bytes = stateWithCrust (f, -20.0f);
                         // setSize with true fills the new bytes with zeros, so the block stays a
                         // valid state with knob1 at -20 and only its size goes past
                         // StateBlock::maxBytes.
                         bytes.setSize (StateBlock::maxBytes + 1, true);
                         writeBytes (file, bytes); } },
        HostileFile { "Folder", [] (PresetFixture&, const juce::File& file) {
                         // Creating a child inside it makes Hostile.qvl a folder.
                         file.getChildFile ("inside.qvl").create(); } }),
    [] (const auto& row) { return std::string (row.param.name); });

#if ! JUCE_WINDOWS // named pipes in a folder are POSIX's
INSTANTIATE_TEST_SUITE_P (
    PosixFiles, HostilePresetFile,
    ::testing::Values (HostileFile { "NamedPipe", [] (PresetFixture&, const juce::File& file) {
                                        // Opening a named pipe for reading waits for a writer, so
                                        // the load is expected to return without one.
                                        ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0); } }),
    [] (const auto& row) { return std::string (row.param.name); });
#endif

TEST (PresetManager, AMissingFileOpensTheOpenDialogInThePresetFolder)
{
    PresetFixture f;
    const auto other = f.folder().getChildFile ("Other.qvl");
    writeBytes (other, stateWithCrust (f, -7.0f));
    const auto before = f.stateBlock();

    f.dialogs->answers.push_back (std::nullopt);
    // A path that does not exist opens the open dialog at the preset folder; the cancel answer
    // must leave the state untouched.
    f.manager().loadPresetFromFile (f.folder().getChildFile ("Vanished.qvl"));

    ASSERT_EQ (f.dialogs->requests.size(), 1u);
    const auto& request = f.dialogs->requests.front();
    EXPECT_EQ (request.kind, PresetFileRequest::Kind::open);
    EXPECT_EQ (request.title, "Choose preset...");
    EXPECT_EQ (request.initialFileOrFolder, f.folder());
    EXPECT_EQ (request.pattern, "*.qvl");
    EXPECT_EQ (f.stateBlock(), before);

    // Confirming loads the chosen file.
    f.dialogs->answers.push_back (other);
    // An empty File also goes to the dialog, which now answers with Other.qvl, so knob1 becomes
    // -7.
    f.manager().loadPresetFromFile (juce::File());
    EXPECT_NEAR (f.value (ParameterIds::knob1), -7.0f, 1.0e-4f);
}

TEST (PresetManager, LoadPresetAtIndexSkipsMinusOneAndAsksOutsideTheList)
{
    PresetFixture f;
    const auto bass = f.folder().getChildFile ("Bass.qvl");
    writeBytes (bass, stateWithCrust (f, 2.0f));
    // The file is added to presetFiles directly, without any scan, so index 0 names it.
    f.manager().presetFiles.add (bass);

    // -1 stands for no selection and must ask nothing, while 1, 7 and -2, all outside this
    // one-entry list, each open the open dialog.
    f.manager().loadPresetAtIndex (-1, nullptr);
    EXPECT_TRUE (f.dialogs->requests.empty());

    for (const int outside : { 1, 7, -2 })
    {
        f.manager().loadPresetAtIndex (outside, nullptr);
        EXPECT_EQ (f.dialogs->requests.back().title, "Choose preset...") << outside;
    }

    EXPECT_EQ (f.dialogs->requests.size(), 3u);

    f.manager().loadPresetAtIndex (0, nullptr);
    EXPECT_NEAR (f.value (ParameterIds::knob1), 2.0f, 1.0e-4f);
}

TEST (PresetManager, DeletePresetFileRemovesFilesOnly)
{
    PresetFixture f;
    const auto folderPreset = f.folder().getChildFile ("X.qvl");
    folderPreset.createDirectory();
    const auto bass = f.folder().getChildFile ("Bass.qvl");
    writeBytes (bass, f.stateBlock());
    f.setName ("Bass");

    // A folder named like a preset is refused and kept, and a missing file returns false; only the
    // real file returns true and is removed.
    EXPECT_FALSE (f.manager().deletePresetFile (folderPreset));
    EXPECT_TRUE (folderPreset.isDirectory());
    EXPECT_FALSE (f.manager().deletePresetFile (f.folder().getChildFile ("Missing.qvl")));

    EXPECT_TRUE (f.manager().deletePresetFile (bass));
    EXPECT_FALSE (bass.exists());
    EXPECT_EQ (f.currentName(), "Bass"); // the manager's delete touches no property
}
