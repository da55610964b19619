// The Linux and the Windows builds of the VST3, each loaded by the host test of its own platform:
// the same input and settings give the same output, and each restores the other's state. The
// writers run in both builds first, the readers after (scripts/test.sh); without the shared folder
// the readers are skipped.
#include "support/Exchange.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int length = 94 * blockSize; // about a second

// Relative to the output's peak. Both builds run the same vector kernels on the same CPU, but
// their C libraries' logf, powf and expm1f differ by an ulp here and there.
constexpr double tolerance = 1.0e-4;

// Normalised values, away from the defaults; 2x oversampling brings the filters in.
const std::pair<const char*, float> settings[] = {
    { "Crust", 0.7f },      { "Smash", 0.85f },     { "Pre LoCut", 0.2f }, { "Post HighCut", 0.8f },
    { "Dry/Wet", 0.9f },    { "Output Gain", 0.6f }, { "Type III ", 1.0f }, { "OverSampling", 1.0f / 3.0f },
};

std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VELTMOOR_VST3_BUNDLE);

    if (found.size() != 1)
    {
        ADD_FAILURE() << "no single plug-in in " << VELTMOOR_VST3_BUNDLE;
        return nullptr;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], rate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;

    if (instance != nullptr)
        instance->prepareToPlay (rate, blockSize);

    return instance;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

// Past the parameter glides, so that only the settings count.
void settle (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < 40; ++i)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
    }
}

// A sweep into noise bursts, loud enough to drive the compressor and the saturation.
std::vector<float> render (juce::AudioPluginInstance& instance)
{
    std::vector<float> out;
    out.reserve (2 * length);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::uint32 seed = 12345;
    double phase = 0.0;

    for (int start = 0; start < length; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto n = start + i;
            phase += 2.0 * juce::MathConstants<double>::pi * 40.0 * std::pow (200.0, (double) n / length) / rate;
            seed = seed * 1664525u + 1013904223u;
            const auto noise = (float) (seed >> 8) / 8388608.0f - 1.0f;
            const auto burst = (n / 2400) % 2 == 0 ? 1.2f : 0.05f;
            buffer.setSample (0, i, 0.9f * (float) std::sin (phase) + 0.3f * burst * noise);
            buffer.setSample (1, i, 0.6f * (float) std::sin (1.5 * phase) - 0.3f * burst * noise);
        }

        instance.processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
            for (int channel = 0; channel < 2; ++channel)
                out.push_back (buffer.getSample (channel, i));
    }

    return out;
}

juce::File folderOfMine() { return exchange::mine (VELTMOOR_EXCHANGE_DEFAULT_DIR); }
juce::File folderOfTheirs() { return exchange::theirs (VELTMOOR_EXCHANGE_DEFAULT_DIR); }

void writeFloats (const juce::File& file, const std::vector<float>& samples)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();

    for (auto s : samples)
        stream.writeFloat (s); // little-endian on both
}

std::vector<float> readFloats (const juce::File& file)
{
    std::vector<float> samples;
    juce::FileInputStream stream (file);

    while (stream.openedOk() && ! stream.isExhausted())
        samples.push_back (stream.readFloat());

    return samples;
}

// Largest difference over the reference's peak; a non-finite sample counts as infinite.
double differenceOverPeak (const std::vector<float>& reference, const std::vector<float>& other)
{
    double peak = 0.0, largest = 0.0;

    for (size_t i = 0; i < reference.size(); ++i)
    {
        if (! std::isfinite (reference[i]) || ! std::isfinite (other[i]))
            return INFINITY;

        peak = std::max (peak, (double) std::abs (reference[i]));
        largest = std::max (largest, (double) std::abs (reference[i] - other[i]));
    }

    return peak > 0.0 ? largest / peak : largest;
}

std::unique_ptr<juce::AudioPluginInstance> configured()
{
    auto instance = loadVst3();

    if (instance != nullptr)
    {
        for (const auto& [name, value] : settings)
            if (auto* parameter = parameterNamed (*instance, name))
                parameter->setValueNotifyingHost (value);

        settle (*instance);
    }

    return instance;
}

void requireTheOtherBuild()
{
    if (! exchange::shared())
        GTEST_SKIP() << "needs VELTMOOR_EXCHANGE_DIR with the other build's files (scripts/test.sh)";
}
} // namespace

TEST (CrossPlatformWrite, RenderAndState)
{
    auto instance = configured();
    ASSERT_NE (instance, nullptr);

    ASSERT_TRUE (folderOfMine().createDirectory());
    writeFloats (folderOfMine().getChildFile ("render.f32"), render (*instance));

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    ASSERT_TRUE (folderOfMine().getChildFile ("state.bin").replaceWithData (state.getData(), state.getSize()));
    instance->releaseResources();
}

TEST (CrossPlatformRead, RendersAsTheOtherBuild)
{
    requireTheOtherBuild();
    if (IsSkipped())
        return;

    const auto theirs = readFloats (folderOfTheirs().getChildFile ("render.f32"));
    ASSERT_EQ (theirs.size(), (size_t) (2 * length)) << folderOfTheirs().getFullPathName();

    auto instance = configured();
    ASSERT_NE (instance, nullptr);
    const auto mine = render (*instance);

    const auto difference = differenceOverPeak (theirs, mine);
    std::cout << "[ exchange ] " << exchange::thisPlatform() << " against " << exchange::otherPlatform()
              << ": largest difference " << difference << " x peak" << std::endl;
    EXPECT_LE (difference, tolerance);
}

TEST (CrossPlatformRead, RestoresTheOtherBuildsState)
{
    requireTheOtherBuild();
    if (IsSkipped())
        return;

    juce::MemoryBlock state;
    ASSERT_TRUE (folderOfTheirs().getChildFile ("state.bin").loadFileAsData (state));
    ASSERT_GT (state.getSize(), 0u);

    auto restored = loadVst3();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    settle (*restored);

    for (const auto& [name, value] : settings)
        if (auto* parameter = parameterNamed (*restored, name))
            EXPECT_NEAR (parameter->getValue(), value, 1.0e-5f) << name; // stored in plain units

    // The restored plug-in sounds as the one set up by hand.
    auto byHand = configured();
    ASSERT_NE (byHand, nullptr);
    EXPECT_LE (differenceOverPeak (render (*byHand), render (*restored)), tolerance);
}
