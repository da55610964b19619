// veltmoor-chain-render render <folder>       one file per configuration, host-rate float samples
// veltmoor-chain-render compare <old> <new>   largest |difference| / peak for each configuration
#include "processor/OrvanelAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// One rendering case: os is the oversampling parameter's plain value, and type is 0 for none or 1
// to 3 for a type switch. mix is a fraction scaled to the knob's percent, and smash is knob2's
// plain value.
struct Configuration
{
    int os, type, channels;
    bool attack, phase;
    float mix, smash;
};

// Names double as the file names that compareAll matches across two folders, so each configuration
// needs a distinct, stable name: os 0, type 0, mono, keyed, phase on, mix 1 and smash 20 give
// os0_type1_ch1_keyed_phase_mix100_smash20.
juce::String nameOf (const Configuration& c)
{
    return "os" + juce::String (c.os) + "_type" + juce::String (c.type + 1) + "_ch" + juce::String (c.channels)
         + (c.attack ? "_keyed" : "_unkeyed") + (c.phase ? "_phase" : "") + "_mix" + juce::String ((int) (c.mix * 100))
         + "_smash" + juce::String ((int) c.smash);
}

// Four oversampling values times four types times two channel counts times keyed or not gives 64
// cases. Phase is on only for mono, mix drops to 0.7 only for unkeyed stereo, and smash is 20 for
// type 0 and 12 otherwise.
juce::Array<Configuration> configurations()
{
    juce::Array<Configuration> list;

    for (int os = 0; os < 4; ++os)
        for (int type = 0; type < 4; ++type)
            for (int channels : { 1, 2 })
                for (bool attack : { true, false })
                    list.add ({ os, type, channels, attack, channels == 1, channels == 2 && ! attack ? 0.7f : 1.0f,
                                type == 0 ? 20.0f : 12.0f });

    return list;
}

void setParameter (OrvanelAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    // Plain values are mapped to the parameter's normalised range before being set.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Tones, a sweep, noise bursts, silence and a loud step: the detector, the saturation and the
// smoothers all get to work.
float signalAt (int channel, int i, double rate, juce::Random& random)
{
    const auto t = i / rate;
    // Four 0.25-second sections repeat every second, so the two-second render passes through each
    // section twice.
    const auto section = (int) (t / 0.25) % 4;
    const auto sweep = std::sin (juce::MathConstants<double>::twoPi * (50.0 + 4000.0 * t) * t + channel);
    // Noise is drawn on every call whatever the section, so the random sequence stays aligned with
    // the sample order and every render gets the same input.
    const auto noise = random.nextFloat() * 2.0f - 1.0f;

    switch (section)
    {
        case 0: return (float) (0.6 * sweep);
        case 1: return 0.3f * noise + 0.5f * (float) std::sin (0.02 * i);
        case 2: return i % 2000 < 1000 ? 0.0f : 0.001f * noise;
        default: return 0.95f * (float) std::sin (0.003 * i + channel);
    }
}

juce::AudioBuffer<float> render (const Configuration& c)
{
    constexpr double rate = 48000.0;
    // Irregular block sizes, a single sample among them, cycle through the render, so block
    // boundaries fall at changing places.
    const int blocks[] = { 512, 77, 1, 300, 512, 129 };
    constexpr int length = 48000 * 2;

    OrvanelAudioProcessor processor;

    if (c.channels == 1)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        processor.setBusesLayout (layout);
    }

    setParameter (processor, ParameterIds::oversampling, (float) c.os);
    setParameter (processor, ParameterIds::knob1, 3.0f);
    setParameter (processor, ParameterIds::knob2, c.smash);
    setParameter (processor, ParameterIds::knob3, 60.0f);
    setParameter (processor, ParameterIds::knob4, 15000.0f);
    setParameter (processor, ParameterIds::knob5, 30.0f);
    setParameter (processor, ParameterIds::knob6, 18000.0f);
    setParameter (processor, ParameterIds::knob7, c.mix * 100.0f);
    setParameter (processor, ParameterIds::attackPower, c.attack ? 1.0f : 0.0f);
    setParameter (processor, ParameterIds::phasePower, c.phase ? 1.0f : 0.0f);
    // Type 0 switches none of these on.
    const char* types[] = { ParameterIds::typeBPower, ParameterIds::typeCPower, ParameterIds::typeDPower };

    if (c.type > 0)
        setParameter (processor, types[c.type - 1], 1.0f);

    processor.setRateAndBufferSizeDetails (rate, 512);
    processor.prepareToPlay (rate, 512);

    juce::AudioBuffer<float> output (c.channels, length);
    juce::Random random (7);

    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < c.channels; ++ch)
            output.setSample (ch, i, signalAt (ch, i, rate, random));

    juce::MidiBuffer midi;

    for (int start = 0, b = 0; start < length; ++b)
    {
        const auto n = juce::jmin (blocks[b % 6], length - start);
        // Each block refers to a slice of output, so the processed audio replaces the input in
        // place.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), c.channels, start, n);
        processor.processBlock (block, midi);
        start += n;
    }

    return output;
}

int renderAll (const juce::File& folder)
{
    folder.createDirectory();

    for (const auto& c : configurations())
    {
        const auto output = render (c);
        // Files hold raw floats, every sample of channel 0 and then every sample of channel 1,
        // with no header; rewinding and truncating drops any earlier contents.
        juce::FileOutputStream stream (folder.getChildFile (nameOf (c) + ".f32"));
        stream.setPosition (0);
        stream.truncate();

        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            stream.write (output.getReadPointer (ch), sizeof (float) * (size_t) output.getNumSamples());
    }

    return 0;
}

int compareAll (const juce::File& before, const juce::File& after)
{
    double worst = 0.0;
    int identical = 0, total = 0;

    for (const auto& c : configurations())
    {
        juce::MemoryBlock a, b;
        before.getChildFile (nameOf (c) + ".f32").loadFileAsData (a);
        after.getChildFile (nameOf (c) + ".f32").loadFileAsData (b);

        // Stops at the first missing or mismatched file, before the summary line is printed.
        if (a.getSize() != b.getSize() || a.getSize() == 0)
        {
            std::printf ("%-40s missing or of another length\n", nameOf (c).toRawUTF8());
            return 1;
        }

        const auto* x = static_cast<const float*> (a.getData());
        const auto* y = static_cast<const float*> (b.getData());
        const auto n = a.getSize() / sizeof (float);
        double peak = 0.0, difference = 0.0;
        bool nonFinite = false;

        for (size_t i = 0; i < n; ++i)
        {
            // Only the new render is checked for non-finite samples, and the peak comes from the
            // old one.
            nonFinite = nonFinite || ! std::isfinite (y[i]);
            peak = std::max (peak, (double) std::abs (x[i]));
            difference = std::max (difference, (double) std::abs (x[i] - y[i]));
        }

        const auto relative = difference / peak;
        worst = std::max (worst, relative);
        identical += a == b ? 1 : 0;
        ++total;
        std::printf ("%-40s %s  max|diff|/peak %.3g (%.1f dB)%s\n", nameOf (c).toRawUTF8(),
                     a == b ? "bit-identical" : "differs      ", relative,
                     relative > 0 ? 20.0 * std::log10 (relative) : -999.0, nonFinite ? "  NON-FINITE" : "");
    }

    std::printf ("%d of %d bit-identical; worst max|diff|/peak %.3g (%.1f dB)\n", identical, total, worst,
                 worst > 0 ? 20.0 * std::log10 (worst) : -999.0);
    // Succeeds only when every configuration stays within 1e-6 of its peak, which is -120 dB.
    return worst <= 1e-6 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // A throwaway home folder: anything written under the home folder during the run lands there
    // and is removed at the end.
    const auto home = juce::File::createTempFile ("veltmoor-render-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 2;

    {
        // Scoped so that JUCE shuts down before the temporary home is deleted.
        juce::ScopedJuceInitialiser_GUI juce;
        const juce::String mode (argc > 1 ? argv[1] : "");
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        if (mode == "render" && argc == 3)
            result = renderAll (cwd.getChildFile (argv[2]));
        else if (mode == "compare" && argc == 4)
            result = compareAll (cwd.getChildFile (argv[2]), cwd.getChildFile (argv[3]));
        else
            std::fprintf (stderr, "usage: %s render <folder> | compare <before> <after>\n", argv[0]);
    }

    home.deleteRecursively();
    return result;
}
