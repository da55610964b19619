#include "presets/PresetBox.h"

#include "presets/ProcessorPresetManager.h"

#include <filesystem>

namespace
{
// Preset files sort by their full path, ignoring case (each character upper-cased, then the code
// points compared; a prefix first). JUCE's own File order is case-sensitive on Linux.
struct PathOrderIgnoringCase
{
    static int compareElements (const juce::File& first, const juce::File& second)
    {
        return first.getFullPathName().compareIgnoreCase (second.getFullPathName());
    }
};

// Where a folder really is, links resolved, so a link back to an ancestor can be recognised.
juce::String resolvedPath (const juce::File& folder)
{
    std::error_code error;
    const auto resolved = std::filesystem::canonical (std::filesystem::u8path (folder.getFullPathName().toStdString()), error);

    if (error)
        return folder.getFullPathName();

    return juce::String (juce::CharPointer_UTF8 (resolved.u8string().c_str()));
}
} // namespace

//==============================================================================
void PresetBox::DeferredWork::requestRebind()
{
    rebindPending = true;
    triggerAsyncUpdate();
}

void PresetBox::DeferredWork::requestModifiedMark()
{
    modifiedMarkPending = true;
    triggerAsyncUpdate();
}

void PresetBox::DeferredWork::requestShowCurrentPreset()
{
    showPending = true;
    triggerAsyncUpdate();
}

void PresetBox::DeferredWork::handleAsyncUpdate()
{
    {
        const juce::ScopedLock lock (box.manager.getStateLock());

        if (rebindPending.exchange (false))
            box.bindWithoutLocking();

        if (modifiedMarkPending.exchange (false))
            box.markStateModified();
    }

    if (showPending.exchange (false))
        box.showCurrentPreset();
}

//==============================================================================
PresetBox::PresetBox (ProcessorPresetManager& m)
    : juce::ComboBox(),
      manager (m),
      presetFolder (m.presetFolder),
      presetExtension (m.presetExtension)
{
    setTextWhenNothingSelected ("No Preset Selected");
    setTextWhenNoChoicesAvailable ("No Presets In Directory");

    onChange = [this] { handleSelectionChange(); };

    {
        const juce::ScopedLock lock (manager.getStateLock());
        bindWithoutLocking();
        manager.valueTreeState.state.addListener (this);
    }

    rebuildPresetMenu();
}

PresetBox::~PresetBox()
{
    // The values' sources listen to the tree too, so they go under the lock as well.
    const juce::ScopedLock lock (manager.getStateLock());
    manager.valueTreeState.state.removeListener (this);
    currentPresetValue.referTo (juce::Value());
    presetModifiedValue.referTo (juce::Value());
}

//==============================================================================
void PresetBox::savePreset()
{
    manager.savePreset (this, juce::File());
    rebuildPresetMenu();
}

void PresetBox::deleteSelectedPreset()
{
    const auto index = getSelectedItemIndex();
    const auto file = juce::isPositiveAndBelow (index, manager.presetFiles.size())
                          ? manager.presetFiles.getReference (index)
                          : juce::File();

    if (! file.existsAsFile())
        return;

    // A preset that is still there is still the current one.
    if (! file.deleteFile())
        return;

    {
        const juce::ScopedLock lock (manager.getStateLock());
        presetModifiedValue = false;
        currentPresetValue = juce::String();
    }

    rebuildPresetMenu();
    setSelectedItemIndex (-1, juce::sendNotificationSync);
}

void PresetBox::selectPreviousPreset()
{
    auto index = getSelectedItemIndex();

    if (index <= 0)
        index = getNumItems();

    setSelectedItemIndex (index - 1, juce::sendNotificationAsync);
}

void PresetBox::selectNextPreset()
{
    const auto numItems = getNumItems();

    if (numItems == 0)
    {
        setSelectedItemIndex (-1, juce::sendNotificationAsync);
        return;
    }

    setSelectedItemIndex ((getSelectedItemIndex() + 1) % numItems, juce::sendNotificationAsync);
}

//==============================================================================
void PresetBox::bindToPresetProperties()
{
    const juce::ScopedLock lock (manager.getStateLock());
    bindWithoutLocking();
}

void PresetBox::bindWithoutLocking()
{
    auto& state = manager.valueTreeState.state;
    currentPresetValue.referTo (state.getPropertyAsValue (manager.currentPresetId, nullptr, true));
    presetModifiedValue.referTo (state.getPropertyAsValue (manager.presetModifiedId, nullptr, true));
}

void PresetBox::rebuildPresetMenu()
{
    manager.presetFiles.clear();
    clear (juce::sendNotificationAsync);

    addPresetFolderToMenu (*getRootMenu(), presetFolder);
    nextItemId = 1;

    showCurrentPreset();
}

// Selects the preset that the state comes from, else shows its name alone: a same-named preset
// whose settings differ is not the current one, and choosing it must load it.
void PresetBox::showCurrentPreset()
{
    juce::String name;
    bool modified = false;

    {
        const juce::ScopedLock lock (manager.getStateLock());
        name = currentPresetValue.toString();
        modified = (bool) presetModifiedValue.getValue();
    }

    // "*" is legal in file names here, so the marked name must never select a preset.
    if (modified)
    {
        showTextWithoutSelection (name + "*");
        return;
    }

    const auto file = manager.findCurrentPresetFile();
    const auto index = manager.presetFiles.indexOf (file);

    // The names differ only while the values still wait to follow a restore made on a host thread.
    if (index >= 0 && file.getFileNameWithoutExtension() == name)
        setSelectedId (index + 1, juce::dontSendNotification);
    else
        showTextWithoutSelection (name);
}

void PresetBox::addPresetFolderToMenu (juce::PopupMenu& menu, const juce::File& folder)
{
    juce::StringArray openFolders;
    scanFolder (menu, folder, openFolders);
}

void PresetBox::scanFolder (juce::PopupMenu& menu, const juce::File& folder, juce::StringArray& openFolders)
{
    const auto folderPath = resolvedPath (folder);

    // A link back to a folder being scanned would never end.
    if (openFolders.contains (folderPath))
        return;

    openFolders.add (folderPath);

    juce::Array<juce::File> presets, subFolders;
    PathOrderIgnoringCase order;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();

        if (file.hasFileExtension (presetExtension))
            presets.addSorted (order, file);
        else if (file.isDirectory())
            subFolders.addSorted (order, file);
        else if (ProcessorPresetManager::isSaveTemporary (file))
            ProcessorPresetManager::removeIfStaleSaveTemporary (file, entry.getModificationTime());
    }

    // Windows lists folders alphabetically; Linux lists them in no useful order, so sort them
    // the way the presets are sorted to give the same menus on both.
    for (const auto& subFolder : subFolders)
    {
        if (openFolders.contains (resolvedPath (subFolder)))
            continue;

        juce::PopupMenu subMenu;
        scanFolder (subMenu, subFolder, openFolders);
        menu.addSubMenu (subFolder.getFileNameWithoutExtension(), std::move (subMenu), true);
    }

    for (const auto& preset : presets)
    {
        menu.addItem (nextItemId++, preset.getFileNameWithoutExtension(), true, false);
        manager.presetFiles.add (preset);
    }

    openFolders.removeString (folderPath);
}

// ComboBox::setText selects an item of that text when there is one; this shows the text alone.
void PresetBox::showTextWithoutSelection (const juce::String& text)
{
    auto& menu = *getRootMenu();
    auto items = std::move (menu);
    menu = juce::PopupMenu();
    setText (text, juce::dontSendNotification);
    menu = std::move (items);
}

//==============================================================================
void PresetBox::handleSelectionChange()
{
    const juce::ScopedValueSetter<bool> loading (loadingPreset, true);
    const auto index = getSelectedItemIndex();

    if (index == -1)
        return;

    const auto stateBefore = currentState();
    manager.loadPresetAtIndex (index, this);

    // A load that was refused (a damaged file, or the dialog cancelled) left the state as it was,
    // so the chosen item must not stay shown and ticked as if it had loaded.
    if (currentState() == stateBefore)
        showCurrentPreset();
}

juce::ValueTree PresetBox::currentState() const
{
    const juce::ScopedLock lock (manager.getStateLock());
    return manager.valueTreeState.state;
}

void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == manager.currentPresetId || property == manager.presetModifiedId)
        return;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        deferredWork.requestModifiedMark();
        return;
    }

    if (loadingPreset)
        return;

    markStateModified();
}

void PresetBox::valueTreeRedirected (juce::ValueTree&)
{
    // The state was replaced, by a preset load or by the host: follow the new tree. A load through
    // the box leaves the box showing the item chosen; any other replacement shows what came in.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        bindWithoutLocking();

        if (! loadingPreset)
            deferredWork.requestShowCurrentPreset();
    }
    else
    {
        deferredWork.requestRebind();
        deferredWork.requestShowCurrentPreset();
    }
}

void PresetBox::markStateModified()
{
    auto state = manager.valueTreeState.state;

    if (! (bool) state[manager.presetModifiedId])
    {
        auto flag = state.getPropertyAsValue (manager.presetModifiedId, nullptr, true);
        flag = true;
    }
}
