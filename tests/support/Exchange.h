#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// The folder where the Linux and the Windows builds leave renders, states and presets for each
// other (scripts/test.sh runs the writers of both builds, then the readers). Each build writes
// into a subfolder named after its platform.
namespace exchange
{
#ifdef _WIN32
inline const char* thisPlatform() { return "windows"; }
inline const char* otherPlatform() { return "linux"; }
#else
inline const char* thisPlatform() { return "linux"; }
inline const char* otherPlatform() { return "windows"; }
#endif

// Set when both builds take part; the readers need it, the writers fall back on the build tree.
inline bool shared() { return std::getenv ("VELTMOOR_EXCHANGE_DIR") != nullptr; }

inline juce::File root (const char* fallback)
{
    juce::String path (fallback);

    if (const char* dir = std::getenv ("VELTMOOR_EXCHANGE_DIR"))
    {
        path = dir;
       #ifdef _WIN32
        if (path.startsWithChar ('/'))
            path = "Z:" + path; // wine's drive for the Unix root
       #endif
    }

    return juce::File (path);
}

inline juce::File mine (const char* fallback) { return root (fallback).getChildFile (thisPlatform()); }
inline juce::File theirs (const char* fallback) { return root (fallback).getChildFile (otherPlatform()); }
} // namespace exchange
