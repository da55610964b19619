#include "presets/PresetFileDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

std::optional<juce::File> NativePresetFileDialogs::choose (const PresetFileRequest& request)
{
    juce::FileChooser chooser (request.title,
                               request.initialFileOrFolder,
                               request.pattern,
                               true,     // the platform's native dialog
                               false,    // file packages are not folders
                               nullptr); // no parent component

    const auto confirmed = request.kind == PresetFileRequest::Kind::save
                               ? chooser.browseForFileToSave (request.warnAboutOverwriting)
                               : chooser.browseForFileToOpen (nullptr);

    if (! confirmed || chooser.getResult() == juce::File())
        return std::nullopt;

    return chooser.getResult();
}
