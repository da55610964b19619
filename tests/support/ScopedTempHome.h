#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// Points HOME (and so the documents folder) and the window-scale settings at a fresh folder for
// the lifetime of the object, and removes it afterwards. The settings need their own variable:
// the shared settings file does not follow HOME (it is /var/.VeltmoorV2/ as root).
class ScopedTempHome
{
public:
    ScopedTempHome()
        : folder (juce::File::createTempFile ("veltmoor-home"))
    {
        folder.createDirectory();
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        if (const char* old = std::getenv (settingsVariable))
            previousSettings = old;
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv (settingsVariable, getSettingsFolder().getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~ScopedTempHome()
    {
        if (previous.isNotEmpty())
            ::setenv ("HOME", previous.toRawUTF8(), 1);
        if (previousSettings.isNotEmpty())
            ::setenv (settingsVariable, previousSettings.toRawUTF8(), 1);
        else
            ::unsetenv (settingsVariable);
        folder.deleteRecursively();
    }

    static constexpr const char* settingsVariable = "VELTMOOR_SETTINGS_FOLDER";

    const juce::File& getFolder() const noexcept { return folder; }

    // Where the editor keeps its window scale meanwhile (created by the editor when it saves).
    juce::File getSettingsFolder() const { return folder.getChildFile ("settings"); }

    juce::File getDocumentsFolder() const
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    }

private:
    juce::File folder;
    juce::String previous, previousSettings;
};
