#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class ProcessorPresetManager;

// The editor's preset selector: lists the preset folder (subfolders as submenus), shows the
// current preset with "*" when the state was modified, loads the chosen preset, and carries the
// Save, Delete, Previous and Next actions. It also marks the state as modified when anything but
// the preset properties changes in it.
class PresetBox final : public juce::ComboBox,
                        public juce::ValueTree::Listener
{
public:
    explicit PresetBox (ProcessorPresetManager& manager);
    ~PresetBox() override;

    void savePreset();
    void deleteSelectedPreset();
    void selectPreviousPreset();
    void selectNextPreset();

    void bindToPresetProperties();
    void rebuildPresetMenu();
    void addPresetFolderToMenu (juce::PopupMenu& menu, const juce::File& folder);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

private:
    // Host threads reach the tree listener too; the box works on the message thread only.
    class DeferredWork final : private juce::AsyncUpdater
    {
    public:
        explicit DeferredWork (PresetBox& owner) : box (owner) {}
        ~DeferredWork() override { cancelPendingUpdate(); }

        void requestRebind();
        void requestModifiedMark();
        void requestShowCurrentPreset();

    private:
        void handleAsyncUpdate() override;

        PresetBox& box;
        std::atomic<bool> rebindPending { false };
        std::atomic<bool> modifiedMarkPending { false };
        std::atomic<bool> showPending { false };
    };

    void handleSelectionChange();
    juce::ValueTree currentState() const;

    // These two touch the tree without taking the state lock: their callers hold it, or are
    // inside a notification of the tree, whose sender holds the state's lock or JUCE's.
    void bindWithoutLocking();
    void markStateModified();

    void showCurrentPreset();
    void scanFolder (juce::PopupMenu& menu, const juce::File& folder, juce::StringArray& openFolders);
    void showTextWithoutSelection (const juce::String& text);

    ProcessorPresetManager& manager;
    bool loadingPreset = false;
    int nextItemId = 1;
    juce::File presetFolder;
    juce::String presetExtension;
    juce::Value presetModifiedValue;
    juce::Value currentPresetValue;
    DeferredWork deferredWork { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
