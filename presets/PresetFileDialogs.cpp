/*
 * Answers a preset file request with the platform's own dialogs. An overwrite question becomes an
 * OK/Cancel warning box that gives back the file asked about when confirmed. Save and open
 * requests go through a native FileChooser. Any cancel or empty result gives nothing.
 */
#include "presets/PresetFileDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

std::optional<juce::File> NativePresetFileDialogs::choose (const PresetFileRequest& request)
{
    if (request.kind == PresetFileRequest::Kind::confirmOverwrite)
    {
        // Worded as JUCE's own save dialog asks.
        const auto& file = request.initialFileOrFolder;
        const auto confirmed = juce::AlertWindow::showOkCancelBox (
            juce::MessageBoxIconType::WarningIcon,
            TRANS ("File already exists"),
            TRANS ("There's already a file called: FLNM").replace ("FLNM", file.getFullPathName())
                + "\n\n" + TRANS ("Are you sure you want to overwrite it?"),
            TRANS ("Overwrite"),
            TRANS ("Cancel"));

        return confirmed ? std::optional<juce::File> (file) : std::nullopt;
    }

    juce::FileChooser chooser (request.title,
                               request.initialFileOrFolder,
                               request.pattern,
                               true,     // the platform's native dialog
                               false,    // file packages are not folders
                               nullptr); // no parent component

    // Only a save passes warnAboutOverwriting, so the chooser itself asks before replacing a file;
    // an open request ignores that flag.
    const auto confirmed = request.kind == PresetFileRequest::Kind::save
                               ? chooser.browseForFileToSave (request.warnAboutOverwriting)
                               : chooser.browseForFileToOpen (nullptr);

    // A dialog that reports success but leaves an empty File as its result is treated as a cancel.
    if (! confirmed || chooser.getResult() == juce::File())
        return std::nullopt;

    return chooser.getResult();
}
