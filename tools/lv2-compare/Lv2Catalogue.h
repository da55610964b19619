#pragma once

#include <juce_core/juce_core.h>

#include <optional>

struct LilvWorldImpl;

namespace lv2compare
{
    /** The plug-in descriptions that JUCE's LV2 hosting reads, loaded in the same order (the
        default folders first, then the extra ones), for what that hosting keeps to itself: the
        bundle a plug-in comes from and the plain range of its parameters. */
    class Lv2Catalogue final
    {
    public:
        Lv2Catalogue (const juce::FileSearchPath& defaultFolders, const juce::FileSearchPath& extraFolders);
        ~Lv2Catalogue();

        Lv2Catalogue (const Lv2Catalogue&) = delete;
        Lv2Catalogue& operator= (const Lv2Catalogue&) = delete;

        /** The bundle folder the plug-in with this URI is loaded from, or File() when none is. */
        juce::File getBundle (const juce::String& pluginUri) const;

        /** Minimum and maximum in the plug-in's own units of a parameter, by JUCE's hosted
            parameter ID ("sym:" port symbol or "des:" property URI). */
        std::optional<juce::Range<float>> getRange (const juce::String& pluginUri, const juce::String& parameterId) const;

    private:
        LilvWorldImpl* world;
    };
}
