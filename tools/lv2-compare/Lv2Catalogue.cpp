/*
 * Keeps a lilv world loaded from the same LV2 folders as JUCE's LV2 format, default folders first.
 * It answers two lookups by plug-in URI: the bundle folder and a parameter's plain range. The
 * constructor creates and fills the world, and the destructor frees it. Every lookup builds
 * temporary lilv nodes that Node frees on leaving scope.
 */
#include "Lv2Catalogue.h"

#define LILV_STATIC
#include <lilv/lilv/lilv.h>

#include <memory>

namespace lv2compare
{
namespace
{
    // JUCE's fallbacks for a missing bound, so that a value maps the way its hosting maps it.
    float floatOr (const LilvNode* node, float fallback)
    {
        // Integer literals count too: a bound written as the integer 0 reads as 0.0f.
        return node != nullptr && (lilv_node_is_float (node) || lilv_node_is_int (node)) ? lilv_node_as_float (node) : fallback;
    }

    struct NodeDeleter
    {
        void operator() (LilvNode* node) const noexcept { lilv_node_free (node); }
    };

    using Node = std::unique_ptr<LilvNode, NodeDeleter>;
}

Lv2Catalogue::Lv2Catalogue (const juce::FileSearchPath& defaultFolders, const juce::FileSearchPath& extraFolders)
    : world (lilv_world_new())
{
    // The path is set and everything is loaded once per non-empty list, so the default folders'
    // descriptions load before the extra ones.
    for (const auto* folders : { &defaultFolders, &extraFolders })
    {
        if (folders->getNumPaths() == 0)
            continue;

        const Node path { lilv_new_string (world, folders->toStringWithSeparator (":").toRawUTF8()) };
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path.get());
        lilv_world_load_all (world);
    }
}

Lv2Catalogue::~Lv2Catalogue()
{
    lilv_world_free (world);
}

juce::File Lv2Catalogue::getBundle (const juce::String& pluginUri) const
{
    const Node uri { lilv_new_uri (world, pluginUri.toRawUTF8()) };
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());

    if (plugin == nullptr)
        return {};

    // The bundle URI is turned into a local path; a URI that lilv cannot parse as a file gives
    // null.
    auto* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)), nullptr);

    if (path == nullptr)
        return {};

    const juce::File bundle (juce::CharPointer_UTF8 { path });
    lilv_free (path);
    return bundle;
}

std::optional<juce::Range<float>> Lv2Catalogue::getRange (const juce::String& pluginUri, const juce::String& parameterId) const
{
    const Node uri { lilv_new_uri (world, pluginUri.toRawUTF8()) };
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());

    if (plugin == nullptr)
        return std::nullopt;

    // Asking for a port loads the plug-in's data files, where its properties are described too.
    const Node symbol { lilv_new_string (world, parameterId.fromFirstOccurrenceOf (":", false, false).toRawUTF8()) };
    const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol.get());

    if (parameterId.startsWith ("sym:") && port != nullptr)
    {
        LilvNode* minimum = nullptr;
        LilvNode* maximum = nullptr;
        lilv_port_get_range (plugin, port, nullptr, &minimum, &maximum);
        // Takes ownership of the bounds lilv returns, so they are freed after the floats are read;
        // a missing bound stays null and takes the fallback.
        const Node ownMinimum { minimum }, ownMaximum { maximum };
        return juce::Range<float> { floatOr (minimum, 0.0f), floatOr (maximum, 1.0f) };
    }

    if (parameterId.startsWith ("des:"))
    {
        // Drops the four-character des: prefix to get the property URI.
        const Node property { lilv_new_uri (world, parameterId.substring (4).toRawUTF8()) };
        const Node minimumUri { lilv_new_uri (world, LV2_CORE__minimum) };
        const Node maximumUri { lilv_new_uri (world, LV2_CORE__maximum) };
        // Looks up the property's declared lv2:minimum anywhere in the loaded data; no match
        // returns null.
        const Node minimum { lilv_world_get (world, property.get(), minimumUri.get(), nullptr) };
        const Node maximum { lilv_world_get (world, property.get(), maximumUri.get(), nullptr) };
        return juce::Range<float> { floatOr (minimum.get(), 0.0f), floatOr (maximum.get(), 1.0f) };
    }

    return std::nullopt;
}
}
