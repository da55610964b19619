#include "PresetTestSupport.h"

#include "presets/PresetBox.h"
#include "processor/ParameterIds.h"
#include "support/StateBytes.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif
#if JUCE_LINUX // the file attribute that makes a file undeletable is Linux's
 #include <fcntl.h>
 #include <linux/fs.h>
 #include <sys/ioctl.h>
 #include <unistd.h>
#endif

#include <thread>

namespace
{
// The menu as text: items "name#id", submenus "name{...}", disabled entries prefixed with "-".
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray entries;

    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        const auto& item = it.getItem();
        auto text = (item.isEnabled ? "" : "-") + item.text;

        if (item.subMenu != nullptr)
            text << "{" << describe (*item.subMenu) << "}";
        else
            text << "#" << item.itemID;

        entries.add (text);
    }

    return entries.joinIntoString (" ");
}

juce::StringArray presetNames (const ProcessorPresetManager& manager)
{
    juce::StringArray names;

    for (const auto& file : manager.presetFiles)
        names.add (file.getRelativePathFrom (manager.presetFolder));

    return names;
}

// A preset folder without the default preset, holding presets that differ in their Crust value.
struct BoxFixture : PresetFixture
{
    BoxFixture() { folder().getChildFile ("Default.qvl").deleteFile(); }

    juce::File addPreset (const juce::String& relativePath, float crust = 0.0f)
    {
        auto tree = processor->getValueTreeState().copyState();
        tree.getChildWithProperty ("id", ParameterIds::knob1).setProperty ("value", crust, nullptr);
        const auto file = folder().getChildFile (relativePath);
        tree.setProperty (manager().currentPresetId, file.getFileNameWithoutExtension(), nullptr);
        tree.setProperty (manager().presetModifiedId, false, nullptr);

        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);

        writeBytes (file, stream.getMemoryBlock());
        return file;
    }

    float crust() { return value (ParameterIds::knob1); }

    // A state as the host would hand it back.
    juce::MemoryBlock stateNamed (const juce::String& name, bool modified, float crust)
    {
        auto tree = processor->getValueTreeState().copyState();
        tree.getChildWithProperty ("id", ParameterIds::knob1).setProperty ("value", crust, nullptr);
        tree.setProperty (manager().currentPresetId, name, nullptr);
        tree.setProperty (manager().presetModifiedId, modified, nullptr);
        return streamOf (tree);
    }

    void restore (const juce::MemoryBlock& block, bool onAHostThread)
    {
        const auto call = [&] { processor->setStateInformation (block.getData(), (int) block.getSize()); };

        if (onAHostThread)
            std::thread (call).join();
        else
            call();
    }
};

// Counts the writes of one property, whichever tree the state holds.
struct PropertyWriteCounter final : juce::ValueTree::Listener
{
    explicit PropertyWriteCounter (juce::Identifier p) : property (p) {}

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changed) override
    {
        if (changed == property)
            ++count;
    }

    juce::Identifier property;
    int count = 0;
};

#if JUCE_LINUX
// Makes a file undeletable for its lifetime, where the machine allows it (root ignores modes).
class ScopedUndeletable
{
public:
    explicit ScopedUndeletable (const juce::File& f) : file (f)
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);

        if (fd >= 0)
        {
            int flags = 0;

            if (::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
            {
                flags |= FS_IMMUTABLE_FL;
                immutable = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
            }

            ::close (fd);
        }

        if (! immutable && ::geteuid() != 0)
            readOnlyFolder = file.getParentDirectory().setReadOnly (true);
    }

    ~ScopedUndeletable()
    {
        if (immutable)
        {
            const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
            int flags = 0;
            ::ioctl (fd, FS_IOC_GETFLAGS, &flags);
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl (fd, FS_IOC_SETFLAGS, &flags);
            ::close (fd);
        }

        if (readOnlyFolder)
            file.getParentDirectory().setReadOnly (false);
    }

    bool works() const noexcept { return immutable || readOnlyFolder; }

private:
    juce::File file;
    bool immutable = false;
    bool readOnlyFolder = false;
};
#elif JUCE_WINDOWS
// Makes a file undeletable for its lifetime: Windows deletes no file that is open without
// delete sharing.
class ScopedUndeletable
{
public:
    explicit ScopedUndeletable (const juce::File& file)
        : handle (::CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }

    ~ScopedUndeletable()
    {
        if (works())
            ::CloseHandle (handle);
    }

    bool works() const noexcept { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle;
};
#endif
} // namespace

TEST (PresetBox, SubfoldersComeFirstAndItemsAreNumberedDepthFirst)
{
    BoxFixture f;
    const auto a1 = f.addPreset ("A/a1.qvl");
    const auto b1 = f.addPreset ("B/b1.qvl");
    const auto top = f.addPreset ("top.qvl");

    PresetBox box (f.manager());

    EXPECT_EQ (describe (*box.getRootMenu()), "A{a1#1} B{b1#2} top#3");
    EXPECT_EQ (f.manager().presetFiles, (juce::Array<juce::File> { a1, b1, top }));

    // JUCE's own depth-first index, the id and the list position agree.
    ASSERT_EQ (box.getNumItems(), 3);

    for (int index = 0; index < box.getNumItems(); ++index)
    {
        box.setSelectedItemIndex (index, juce::dontSendNotification);
        EXPECT_EQ (box.getSelectedId(), index + 1);
        EXPECT_EQ (box.getText(), f.manager().presetFiles[index].getFileNameWithoutExtension());
    }
}

TEST (PresetBox, SubfoldersAreSortedIgnoringCaseWhateverTheListingOrder)
{
    BoxFixture f;
    for (auto name : { "drums/d.qvl", "Bass/b.qvl", "Keys/k.qvl", "ambient/a.qvl", "Zed/z.qvl" })
        f.addPreset (name);

    PresetBox box (f.manager());

    EXPECT_EQ (describe (*box.getRootMenu()), "ambient{a#1} Bass{b#2} drums{d#3} Keys{k#4} Zed{z#5}");
}

TEST (PresetBox, ScanRules)
{
    BoxFixture f;
    f.addPreset ("Deep/Inner/d1.qvl");
    f.addPreset ("Deep/d2.qvl");
    f.addPreset ("Loud.QVL");
    f.folder().getChildFile ("X.qvl").createDirectory();      // a folder named like a preset
    f.addPreset ("Drums.old/k1.qvl");                          // submenu named without ".old"
    f.folder().getChildFile ("Empty").createDirectory();      // shown, disabled
    f.folder().getChildFile ("notes.txt").create();           // skipped
    f.folder().getChildFile (".hidden.qvl").create();         // hidden entries count too

    PresetBox box (f.manager());

    // The three submenus come first; their items take ids 1 to 3.
    juce::StringArray entries;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), false); it.next();)
        entries.add (it.getItem().subMenu != nullptr ? "sub:" + it.getItem().text : "item:" + it.getItem().text);

    const auto numSubmenus = 3;
    for (int i = 0; i < numSubmenus; ++i)
        EXPECT_TRUE (entries[i].startsWith ("sub:")) << entries[i];

    EXPECT_TRUE (entries.contains ("sub:Deep"));
    EXPECT_TRUE (entries.contains ("sub:Drums"));
    EXPECT_TRUE (entries.contains ("sub:Empty"));
    EXPECT_EQ (entries.size(), numSubmenus + 3);

    const auto menu = describe (*box.getRootMenu());
    EXPECT_TRUE (menu.contains ("Deep{Inner{d1#")) << menu;
    EXPECT_TRUE (menu.contains ("-Empty{}")) << menu;
    EXPECT_TRUE (menu.endsWith ("#4 Loud#5 X#6")) << menu; // ".hidden" sorts first: '.' < 'L'

    EXPECT_EQ (box.getNumItems(), 6);
    EXPECT_EQ (presetNames (f.manager()).size(), 6);
    EXPECT_TRUE (presetNames (f.manager()).contains ("X.qvl"));
}

TEST (PresetBox, PresetsOfAFolderSortByPathIgnoringCase)
{
    BoxFixture f;

    for (const auto* name : { "bass2", "Bass", "Bass-2", "Bass 2" })
        f.addPreset (juce::String (name) + ".qvl");

    PresetBox box (f.manager());

    EXPECT_EQ (describe (*box.getRootMenu()), "Bass 2#1 Bass-2#2 Bass#3 bass2#4");
}

TEST (PresetBox, NextAndPreviousWrapAndLoad)
{
    BoxFixture f;
    f.addPreset ("P1.qvl", -1.0f);
    f.addPreset ("P2.qvl", -2.0f);
    f.addPreset ("P3.qvl", -3.0f);

    PresetBox box (f.manager());
    ASSERT_EQ (box.getSelectedItemIndex(), -1); // "Default" is not in the folder
    EXPECT_EQ (box.getText(), "Default");

    const auto step = [&] (bool next, int expectedIndex) {
        next ? box.selectNextPreset() : box.selectPreviousPreset();
        EXPECT_EQ (box.getSelectedItemIndex(), expectedIndex);
        EXPECT_TRUE (runMessagesUntil ([&] { return f.currentName() == "P" + juce::String (expectedIndex + 1); }));
        EXPECT_FLOAT_EQ (f.crust(), -1.0f - (float) expectedIndex);
    };

    step (true, 0);  // nothing selected: Next goes to the first
    step (true, 1);
    step (true, 2);
    step (true, 0);  // wraps
    step (false, 2); // Previous from the first goes to the last
    step (false, 1);

    box.setSelectedItemIndex (-1, juce::dontSendNotification);
    step (false, 2); // nothing selected: Previous goes to the last

    EXPECT_TRUE (f.dialogs->requests.empty());
}

TEST (PresetBox, StepsOnASingleOrNoPresetLoadNothing)
{
    BoxFixture f;
    f.addPreset ("Only.qvl", -4.0f);
    PresetBox box (f.manager());

    box.selectNextPreset();
    ASSERT_TRUE (runMessagesUntil ([&] { return f.currentName() == "Only"; }));

    f.setValue (ParameterIds::knob1, 5.0f);
    box.selectNextPreset();
    box.selectPreviousPreset();
    runMessages();
    EXPECT_FLOAT_EQ (f.crust(), 5.0f);

    f.folder().getChildFile ("Only.qvl").deleteFile();
    box.rebuildPresetMenu();
    runMessages();
    ASSERT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (box.getTextWhenNoChoicesAvailable(), "No Presets In Directory");

    box.selectNextPreset();
    box.selectPreviousPreset();
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    runMessages();
    EXPECT_FLOAT_EQ (f.crust(), 5.0f);
    EXPECT_TRUE (f.dialogs->requests.empty());
}

TEST (PresetBox, TheModifiedMarkShowsAfterARebuildAndNeverSelectsAPreset)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "it needs a preset named with '*', which Windows file names cannot hold";
#endif
    BoxFixture f;
    const auto bass = f.addPreset ("Bass.qvl", -1.0f);
    const auto starred = f.addPreset ("Bass*.qvl", -2.0f); // legal on Linux

    PresetBox box (f.manager());
    EXPECT_EQ (describe (*box.getRootMenu()), "Bass*#1 Bass#2");

    box.setSelectedItemIndex (1, juce::sendNotificationSync);
    ASSERT_EQ (f.currentName(), "Bass");

    f.setModified (true);
    EXPECT_EQ (box.getText(), "Bass"); // the flag alone leaves the text

    box.rebuildPresetMenu();
    runMessages();
    EXPECT_EQ (box.getText(), "Bass*");
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_FLOAT_EQ (f.crust(), -1.0f); // "Bass*" was not loaded

    box.deleteSelectedPreset();
    EXPECT_TRUE (bass.existsAsFile());
    EXPECT_TRUE (starred.existsAsFile());
    EXPECT_EQ (f.currentName(), "Bass");
    EXPECT_TRUE ((bool) f.modifiedFlag());

    box.selectNextPreset();
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
}

TEST (PresetBox, DeleteRemovesTheSelectedPresetAndClearsTheName)
{
    BoxFixture f;
    const auto bass = f.addPreset ("Bass.qvl");
    const auto keys = f.addPreset ("Keys.qvl");
    PresetBox box (f.manager());

    box.deleteSelectedPreset(); // nothing selected
    EXPECT_TRUE (bass.existsAsFile());
    EXPECT_TRUE (keys.existsAsFile());

    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    ASSERT_EQ (f.currentName(), "Bass");
    f.setModified (true);

    box.deleteSelectedPreset();
    runMessages();

    EXPECT_FALSE (bass.exists());
    EXPECT_TRUE (keys.existsAsFile());
    EXPECT_EQ (f.currentName(), "");
    EXPECT_FALSE ((bool) f.modifiedFlag());
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "No Preset Selected");
    EXPECT_EQ (describe (*box.getRootMenu()), "Keys#1");
}

#if JUCE_LINUX || JUCE_WINDOWS
TEST (PresetBox, AFailedDeleteKeepsTheNameAndTheFlag)
{
    BoxFixture f;
    const auto bass = f.addPreset ("Bass.qvl");
    PresetBox box (f.manager());

    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    f.setModified (true);

    ScopedUndeletable undeletable (bass);

    if (! undeletable.works())
        GTEST_SKIP() << "this machine cannot make a file undeletable";

    box.deleteSelectedPreset();
    runMessages();

    EXPECT_TRUE (bass.existsAsFile());
    EXPECT_EQ (f.currentName(), "Bass");
    EXPECT_TRUE ((bool) f.modifiedFlag());
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
}

#endif

TEST (PresetBox, SavingSelectsTheSavedFileNotAnotherOfTheSameName)
{
    BoxFixture f;
    const auto drumsBass = f.addPreset ("Drums/Bass.qvl", -9.0f);
    const auto bass = f.folder().getChildFile ("Bass.qvl");
    PresetBox box (f.manager());
    ASSERT_EQ (box.getText(), "Default"); // shows something, so the rebuild leaves a notification

    f.setValue (ParameterIds::knob1, 3.0f);
    f.dialogs->answers.push_back (bass);
    box.savePreset();
    EXPECT_FALSE ((bool) parseFile (bass)["Preset_Has_Been_Modified"]);
    runMessages (100);

    ASSERT_EQ (f.manager().presetFiles, (juce::Array<juce::File> { drumsBass, bass }));
    EXPECT_EQ (box.getSelectedItemIndex(), 1);
    EXPECT_FLOAT_EQ (f.crust(), 3.0f); // the pending notification read back the saved file
    EXPECT_EQ (f.currentName(), "Bass");
    EXPECT_FALSE ((bool) f.modifiedFlag());

    box.deleteSelectedPreset();
    EXPECT_FALSE (bass.exists());
    EXPECT_TRUE (drumsBass.existsAsFile());
}

TEST (PresetBox, ACancelledSaveKeepsThePropertiesAndShowsTheMark)
{
    BoxFixture f;
    f.addPreset ("Default.qvl");
    PresetBox box (f.manager());
    f.setModified (true);

    f.dialogs->answers.push_back (std::nullopt);
    box.savePreset();
    runMessages();

    EXPECT_EQ (f.currentName(), "Default");
    EXPECT_TRUE ((bool) f.modifiedFlag());
    EXPECT_EQ (box.getText(), "Default*");
    EXPECT_EQ (describe (*box.getRootMenu()), "Default#1");
}

TEST (PresetBox, TheWatcherSetsTheFlagOnceAndNotDuringALoad)
{
    BoxFixture f;
    f.addPreset ("P1.qvl", -5.0f);
    PresetBox box (f.manager());

    PropertyWriteCounter flagWrites (f.manager().presetModifiedId);
    auto& state = f.processor->getValueTreeState().state;
    state.addListener (&flagWrites);

    f.setValue (ParameterIds::knob2, 7.0f); // differs from the preset: the load changes it back
    runMessagesUntil ([&] { return (bool) f.modifiedFlag(); });
    flagWrites.count = 0;

    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    runMessages (700); // long enough for the parameter state's timer to copy values into the tree
    EXPECT_EQ (f.currentName(), "P1");
    EXPECT_FALSE ((bool) f.modifiedFlag());
    EXPECT_EQ (flagWrites.count, 0);

    f.setValue (ParameterIds::knob1, 2.0f);
    EXPECT_TRUE (runMessagesUntil ([&] { return (bool) f.modifiedFlag(); }));
    f.setValue (ParameterIds::knob2, 1.0f);
    f.setValue (ParameterIds::knob3, 100.0f);
    runMessages (700);

    EXPECT_EQ (flagWrites.count, 1);
    EXPECT_EQ (box.getText(), "P1"); // the mark waits for the next rebuild

    state.removeListener (&flagWrites);
}

TEST (PresetBox, AStateRestoredOnAHostThreadIsFollowedOnTheMessageThread)
{
    BoxFixture f;
    PresetBox box (f.manager());

    auto restored = f.processor->getValueTreeState().copyState();
    restored.setProperty (f.manager().currentPresetId, "Restored", nullptr);
    restored.setProperty (f.manager().presetModifiedId, false, nullptr);
    juce::MemoryOutputStream stream;
    restored.writeToStream (stream);
    const auto block = stream.getMemoryBlock();

    std::thread host ([&] { f.processor->setStateInformation (block.getData(), (int) block.getSize()); });
    host.join();
    runMessages();

    // The box's values follow the new tree: its rebuild reads the restored name.
    box.rebuildPresetMenu();
    EXPECT_EQ (box.getText(), "Restored");

    // A change that reaches the watcher on a host thread is marked on the message thread.
    std::thread writer ([&] { f.state().setProperty ("hostNote", 1, nullptr); });
    writer.join();
    EXPECT_FALSE ((bool) f.modifiedFlag());
    EXPECT_TRUE (runMessagesUntil ([&] { return (bool) f.modifiedFlag(); }));

    box.rebuildPresetMenu();
    EXPECT_EQ (box.getText(), "Restored*");
}

// A restore while the box is open, by the host on its own thread or on the message thread (as the
// Standalone's "Load a saved state" does): the box shows the restored name, and selects (ticks)
// only the listed preset that the state came from: one of that name holding the same settings.
struct Restore
{
    const char* name;
    const char* presetName;
    bool modified;
    float crust;
    const char* shown;
    const char* selected; // relative path; nullptr: nothing selected

    friend void PrintTo (const Restore& row, std::ostream* os) { *os << row.name; }
};

class PresetBoxRestore : public ::testing::TestWithParam<std::tuple<Restore, bool>>
{
};

TEST_P (PresetBoxRestore, ShowsTheRestoredPresetAndSelectsOnlyItsFile)
{
    const auto& [row, onAHostThread] = GetParam();
    BoxFixture f;
    const juce::Array<juce::File> files { f.addPreset ("Drums/Keys.qvl", -9.0f), f.addPreset ("Bass.qvl", -1.0f),
                                          f.addPreset ("Keys.qvl", -2.0f) };
    PresetBox box (f.manager());
    ASSERT_EQ (f.manager().presetFiles, files);

    box.setSelectedItemIndex (1, juce::sendNotificationSync);
    ASSERT_EQ (f.currentName(), "Bass");

    f.restore (f.stateNamed (row.presetName, row.modified, row.crust), onAHostThread);
    runMessages();

    EXPECT_EQ (box.getText(), juce::String (row.shown));
    const auto selected = row.selected != nullptr ? f.folder().getChildFile (row.selected) : juce::File();
    EXPECT_EQ (f.manager().presetFiles[box.getSelectedItemIndex()], selected);

    // Delete acts on the file selected, if any.
    box.deleteSelectedPreset();
    runMessages();

    for (const auto& file : files)
        EXPECT_EQ (file.existsAsFile(), file != selected) << file.getFullPathName();
}

INSTANTIATE_TEST_SUITE_P (
    Restores, PresetBoxRestore,
    ::testing::Combine (
        ::testing::Values (Restore { "FromAPreset", "Keys", false, -2.0f, "Keys", "Keys.qvl" },
                           Restore { "FromTheSameNameInASubfolder", "Keys", false, -9.0f, "Keys", "Drums/Keys.qvl" },
                           Restore { "ModifiedSinceItsPreset", "Keys", true, -2.0f, "Keys*", nullptr },
                           Restore { "OtherSettingsThanItsPreset", "Keys", false, -5.0f, "Keys", nullptr },
                           Restore { "NamedAfterNoPreset", "Gone", false, -1.0f, "Gone", nullptr }),
        ::testing::Bool()),
    [] (const auto& row) {
        return std::string (std::get<0> (row.param).name) + (std::get<1> (row.param) ? "_HostThread" : "_MessageThread");
    });

TEST (PresetBox, ThePresetShownBeforeARestoreLoadsWhenChosenAgain)
{
    BoxFixture f;
    f.addPreset ("Bass.qvl", -1.0f);
    f.addPreset ("Keys.qvl", -2.0f);
    PresetBox box (f.manager());

    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    ASSERT_FLOAT_EQ (f.crust(), -1.0f);

    f.restore (f.stateNamed ("Keys", false, -2.0f), true);
    runMessages();

    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.crust(), -1.0f);
    EXPECT_EQ (f.currentName(), "Bass");
}

// The box's values bind again after a load that read a file, whether or not its bytes were taken:
// here they still refer to the tree that a restore on a host thread replaced, because no message
// loop has run since.
TEST (PresetBox, AFailedLoadBindsTheBoxToTheCurrentState)
{
    BoxFixture f;
    f.addPreset ("Bass.qvl");
    f.folder().getChildFile ("Damaged.qvl").replaceWithText ("not a state");
    PresetBox box (f.manager());
    ASSERT_EQ (describe (*box.getRootMenu()), "Bass#1 Damaged#2");

    f.restore (f.stateNamed ("Restored", false, 0.0f), true);
    box.setSelectedItemIndex (1, juce::sendNotificationSync);
    ASSERT_EQ (f.currentName(), "Restored");

    box.rebuildPresetMenu();
    EXPECT_EQ (box.getText(), "Restored");
}

// A file whose bytes are refused leaves every parameter as it was, and the box goes back to the
// preset that the state still comes from: neither its text nor its tick may name the damaged file.
struct DamagedKind
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& goodBlock)> bytes;

    friend void PrintTo (const DamagedKind& row, std::ostream* os) { *os << row.name; }
};

class PresetBoxRefusedLoad : public ::testing::TestWithParam<std::tuple<DamagedKind, bool>>
{
};

TEST_P (PresetBoxRefusedLoad, ShowsAndTicksThePresetTheStateStillComesFrom)
{
    const auto& [kind, modified] = GetParam();
    BoxFixture f;
    const auto bass = f.addPreset ("Bass.qvl", -1.0f);
    const auto damaged = f.folder().getChildFile ("Damaged.qvl");
    const auto damagedBytes = kind.bytes (fileBytes (bass));
    ASSERT_TRUE (damaged.create());

    if (! damagedBytes.isEmpty())
        writeBytes (damaged, damagedBytes);

    PresetBox box (f.manager());
    ASSERT_EQ (describe (*box.getRootMenu()), "Bass#1 Damaged#2");

    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    ASSERT_FLOAT_EQ (f.crust(), -1.0f);

    if (modified)
        f.setModified (true);

    const auto before = f.stateBlock();
    const auto shown = modified ? "Bass*" : "Bass";
    const auto selected = modified ? -1 : 0;

    // Twice: the item that was refused must still load (or be refused) when chosen again.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        box.setSelectedItemIndex (1, juce::sendNotificationAsync); // as a choice in the menu
        runMessages();

        EXPECT_EQ (f.stateBlock(), before);
        EXPECT_EQ (box.getText(), shown);
        EXPECT_EQ (box.getSelectedItemIndex(), selected);
    }

    EXPECT_TRUE (f.dialogs->requests.empty());
}

INSTANTIATE_TEST_SUITE_P (
    DamagedFiles, PresetBoxRefusedLoad,
    ::testing::Combine (
        ::testing::Values (
            DamagedKind { "Empty", [] (const juce::MemoryBlock&) { return juce::MemoryBlock(); } },
            DamagedKind { "RandomBytes", [] (const juce::MemoryBlock&) {
                             juce::MemoryBlock bytes (4096);
                             juce::Random random (7);
                             for (size_t i = 0; i < bytes.getSize(); ++i)
                                 bytes[i] = (char) random.nextInt (256);
                             return bytes; } },
            DamagedKind { "Truncated", [] (const juce::MemoryBlock& good) {
                             return juce::MemoryBlock (good.getData(), good.getSize() / 2); } },
            DamagedKind { "OverTheSizeCap", [] (const juce::MemoryBlock& good) {
                             auto bytes = good;
                             bytes.setSize (StateBlock::maxBytes + 1, true);
                             return bytes; } }),
        ::testing::Bool()),
    [] (const auto& row) {
        return std::string (std::get<0> (row.param).name) + (std::get<1> (row.param) ? "_Modified" : "_AsLoaded");
    });

// A crash between writing a save's temporary file and moving it into place leaves the temporary
// behind. The scan removes ours once they are a minute old, in subfolders too, and nothing else.
TEST (PresetBox, TheScanRemovesStaleSaveTemporariesOnly)
{
    BoxFixture f;
    f.addPreset ("Bass.qvl");
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (2);

    const auto make = [&] (const juce::String& relativePath, bool stale) {
        const auto file = f.folder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("half a preset");

        if (stale)
            file.setLastModificationTime (old);

        return file;
    };

    const juce::Array<juce::File> removed { make (".veltmoor-0123456789abcdef.saving", true),
                                            make ("Drums/.veltmoor-00000000000000ff.saving", true) };

    const juce::Array<juce::File> kept {
        make (".veltmoor-1111111111111111.saving", false), // another instance may be saving
#if ! JUCE_WINDOWS // names that differ in case only are one file on Windows
        make (".veltmoor-0123456789ABCDEF.saving", true),
#endif
        make (".veltmoor-0123456789abcde.saving", true),
        make (".veltmoor-0123456789abcdef0.saving", true),
        make ("veltmoor-0123456789abcdef.saving", true),
        make (".veltmoor-0123456789abcdef.saved", true),
        make (".veltmoor-0123456789abcdeg.saving", true),
        make ("Notes.saving", true)
    };

    const auto folderOfThatName = f.folder().getChildFile (".veltmoor-2222222222222222.saving");
    folderOfThatName.createDirectory();
    folderOfThatName.setLastModificationTime (old);

    PresetBox box (f.manager());

    for (const auto& file : removed)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();

    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    EXPECT_TRUE (folderOfThatName.isDirectory());
    EXPECT_EQ (presetNames (f.manager()), juce::StringArray ("Bass.qvl"));
}

#if ! JUCE_WINDOWS // links need privileges on Windows
// A link of that name is not a save's, and neither it nor the file it names goes.
TEST (PresetBox, TheScanLeavesALinkNamedLikeASaveTemporary)
{
    BoxFixture f;
    const auto named = f.home.getFolder().getChildFile ("Named.txt");
    named.replaceWithText ("someone's file");
    named.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (2));
    const auto link = f.folder().getChildFile (".veltmoor-3333333333333333.saving");
    ASSERT_TRUE (named.createSymbolicLink (link, false));

    PresetBox box (f.manager());

    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (named.existsAsFile());
}
#endif

TEST (PresetBox, FolderLinksAreFollowedButNeverBackToAnAncestor)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "folder links need privileges on Windows (and Wine 8 makes none)";
#endif
    BoxFixture f;
    const auto a = f.folder().getChildFile ("A");
    f.addPreset ("A/a1.qvl");
    ASSERT_TRUE (f.folder().createSymbolicLink (a.getChildFile ("Up"), false));
    ASSERT_TRUE (f.folder().createSymbolicLink (f.folder().getChildFile ("Self"), false));
    ASSERT_TRUE (a.createSymbolicLink (f.folder().getChildFile ("Side"), false));

    PresetBox box (f.manager());

    // A and Side (the same folder reached twice) each list a1; Up and Self are not followed.
    EXPECT_EQ (box.getNumItems(), 2);
    const auto menu = describe (*box.getRootMenu());
    EXPECT_TRUE (menu.contains ("A{a1#")) << menu;
    EXPECT_TRUE (menu.contains ("Side{a1#")) << menu;
    EXPECT_FALSE (menu.contains ("Up")) << menu;
    EXPECT_FALSE (menu.contains ("Self")) << menu;
}

TEST (PresetBox, ChoosingAFolderNamedLikeAPresetLoadsNothing)
{
    BoxFixture f;
    f.folder().getChildFile ("X.qvl").createDirectory();
    PresetBox box (f.manager());
    const auto before = f.stateBlock();

    ASSERT_EQ (describe (*box.getRootMenu()), "X#1");
    box.setSelectedItemIndex (0, juce::sendNotificationSync);

    EXPECT_EQ (f.stateBlock(), before);
    EXPECT_TRUE (f.dialogs->requests.empty());
}
