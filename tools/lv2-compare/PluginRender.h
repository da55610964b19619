#pragma once

#include "Lv2Catalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <ostream>

namespace lv2compare
{
    /** One row of the comparison: an LV2 plug-in and the parameter values to render it with. */
    struct RenderRequest
    {
        juce::String uri;
        juce::String label;
        juce::StringPairArray settings; // parameter name or ID -> value ("8x", "on", "-18")
        juce::File bundle;              // when set, the plug-in has to load from this bundle folder
    };

    /** A loaded, prepared and configured plug-in, rendered any number of times. */
    class PluginRender final
    {
    public:
        PluginRender (juce::AudioPluginFormat& format, const Lv2Catalogue& catalogue, const RenderRequest& request,
                      double sampleRate, int blockSize);

        const RenderRequest& getRequest() const noexcept { return request; }
        const juce::String& getError() const noexcept { return error; }
        bool isLoaded() const noexcept { return instance != nullptr; }
        bool isReady() const noexcept { return instance != nullptr && error.isEmpty(); }
        juce::String getName() const;
        juce::String getNotes() const { return notes.joinIntoString ("; "); }
        int getLatencySamples() const;

        /** Renders the whole input once, block by block, in `work` (resized as needed), and adds
            the thread CPU time spent in the processBlock loop to the list of timings. */
        void renderOnce (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& work);

        const std::vector<double>& getCpuSeconds() const noexcept { return cpuSeconds; }
        double getOutputRmsDecibels() const noexcept { return outputRmsDecibels; }

        void listParameters (std::ostream& out) const;

    private:
        bool applySettings();
        juce::AudioPluginInstance::HostedParameter* findParameter (const juce::String& key) const;

        const Lv2Catalogue& catalogue;
        RenderRequest request;
        int blockSize;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String error;
        juce::StringArray notes;
        std::vector<double> cpuSeconds;
        double outputRmsDecibels = 0.0;
    };
}
