#pragma once

#include "support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

// Points HOME (and so the documents folder) and the window-scale settings at a fresh folder for
// the lifetime of the object, and removes it afterwards. The settings need their own variable:
// the shared settings file does not follow HOME (it is /var/.VeltmoorV2/ as root).
// Windows takes the documents folder from the user's profile, whatever HOME says: there the
// company's folder in it is removed instead, before and after, where the test runner says the
// documents folder is the test's alone (the Windows tree's Wine prefixes, scripts/wine-slot.sh).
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
        testenv::set ("HOME", folder.getFullPathName().toRawUTF8());
        testenv::set (settingsVariable, getSettingsFolder().getFullPathName().toRawUTF8());
        testenv::unset ("XDG_CONFIG_HOME");
        clearDisposableDocuments();
    }

    ~ScopedTempHome()
    {
        if (previous.isNotEmpty())
            testenv::set ("HOME", previous.toRawUTF8());
        if (previousSettings.isNotEmpty())
            testenv::set (settingsVariable, previousSettings.toRawUTF8());
        else
            testenv::unset (settingsVariable);
        removeAll (folder);
        clearDisposableDocuments();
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
    // Windows deletes no read-only file, and some tests leave one behind.
    static void removeAll (const juce::File& f)
    {
       #ifdef _WIN32
        if (f.exists())
            f.setReadOnly (false, true);
       #endif
        f.deleteRecursively();
    }

    void clearDisposableDocuments() const
    {
       #ifdef _WIN32
        if (std::getenv ("VELTMOOR_DISPOSABLE_DOCUMENTS") != nullptr)
            removeAll (getDocumentsFolder().getChildFile ("Quorlane"));
       #endif
    }

    juce::File folder;
    juce::String previous, previousSettings;
};
