#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// Points HOME (and so the documents folder and the settings files) at a fresh folder for the
// lifetime of the object, and removes it afterwards.
class ScopedTempHome
{
public:
    ScopedTempHome()
        : folder (juce::File::createTempFile ("veltmoor-home"))
    {
        folder.createDirectory();
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~ScopedTempHome()
    {
        if (previous.isNotEmpty())
            ::setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& getFolder() const noexcept { return folder; }

    juce::File getDocumentsFolder() const
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    }

private:
    juce::File folder;
    juce::String previous;
};
