#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// What the preset library asks of a file dialog. Kept apart from JUCE's FileChooser so that
// tests can answer instead of a user, and no dialog ever opens without one.
struct PresetFileRequest
{
    enum class Kind
    {
        save,
        open,
        // initialFileOrFolder exists: may it be overwritten? The answer is that file, or nothing.
        confirmOverwrite
    };

    Kind kind = Kind::open;
    juce::String title;
    juce::File initialFileOrFolder;
    juce::String pattern;
    bool warnAboutOverwriting = false;
};

class PresetFileDialogs
{
public:
    virtual ~PresetFileDialogs() = default;

    // The chosen file, or nothing when the user cancelled.
    virtual std::optional<juce::File> choose (const PresetFileRequest& request) = 0;
};

// The platform's own dialogs, modal: choose returns when the user closes the dialog.
class NativePresetFileDialogs final : public PresetFileDialogs
{
public:
    std::optional<juce::File> choose (const PresetFileRequest& request) override;
};
