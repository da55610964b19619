// peer_bench --generate FILE [--seconds S] [--rate R]
//     writes the test signal: two tones, a slow level swell and a little noise, in stereo.
// peer_bench --input FILE [--block N] [--lv2-path DIR]... PLUGIN...
//     renders FILE through each LV2 plug-in in turn and prints its realtime factor (seconds of
//     audio per second of CPU time spent in processBlock). A PLUGIN is an LV2 URI, optionally
//     followed by "|Parameter Name=normalised value" settings and "@label".
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <ctime>
#include <iostream>

namespace
{
// Uses the calling thread's CPU clock, not wall time, so time the process is descheduled is not
// counted, and neither is work done on other threads.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

// Sample count is seconds times rate, so the defaults of 60 s at 48000 Hz give 2,880,000 frames
// per channel. The fixed seed makes the noise identical on every run.
int generate (const juce::File& file, double seconds, double rate)
{
    const auto numSamples = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (2024);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) i / rate;
        // The swell moves between 0.25 and 1.0 with a 5 s period (0.2 Hz).
        const auto swell = 0.25 + 0.75 * (0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.2 * t));

        for (int channel = 0; channel < 2; ++channel)
        {
            // Channel 0 gets 110 Hz and channel 1 gets 165 Hz, and both share the 2500 Hz tone.
            // The peak is 0.9 times the swell, plus at most 0.025 of noise, so samples stay below
            // full scale.
            const auto tone = 0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 55.0 * channel) * t)
                            + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 2500.0 * t);
            buffer.setSample (channel, i, (float) (swell * tone + 0.05 * (random.nextFloat() - 0.5f)));
        }
    }

    // JUCE's FileOutputStream appends to an existing file, so the old file is removed first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}

struct PluginSpec
{
    juce::String uri, label;
    juce::StringPairArray settings;

    // Only the last "@" splits off the label. For example, "urn:a|Gain=0.5@loud" gives label
    // "loud", uri "urn:a" and setting Gain = "0.5". A setting without "=" becomes a key with an
    // empty value.
    static PluginSpec parse (juce::String text)
    {
        PluginSpec spec;

        if (text.contains ("@"))
        {
            spec.label = text.fromLastOccurrenceOf ("@", false, false);
            text = text.upToLastOccurrenceOf ("@", false, false);
        }

        auto parts = juce::StringArray::fromTokens (text, "|", "");
        // On empty text the array is empty, and JUCE's out-of-range index yields an empty URI.
        spec.uri = parts[0];

        for (int i = 1; i < parts.size(); ++i)
            spec.settings.set (parts[i].upToFirstOccurrenceOf ("=", false, false),
                               parts[i].fromFirstOccurrenceOf ("=", false, false));

        return spec;
    }
};

// Renders the whole file in blocks; returns CPU seconds spent in processBlock, or -1.
double render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input, int blockSize,
               juce::String& note)
{
    // The block must hold the larger bus width, because processBlock reads its inputs from and
    // writes its outputs to the same buffer.
    const auto numChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());

    if (numChannels == 0)
        return -1.0;

    if (instance.getTotalNumInputChannels() < 2)
        note = "mono";

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    double cpu = 0.0;

    // Only whole blocks are rendered, and a shorter tail is dropped. If the file is shorter than
    // one block, nothing runs and the result is 0.
    for (int start = 0; start + blockSize <= input.getNumSamples(); start += blockSize)
    {
        // Channels past the file's count repeat its last channel. A stereo file feeding a
        // 4-channel plug-in fills channels 2 and 3 from the right channel.
        for (int channel = 0; channel < numChannels; ++channel)
            block.copyFrom (channel, 0, input, juce::jmin (channel, input.getNumChannels() - 1), start, blockSize);

        // Only processBlock is timed, so the input copy above is excluded.
        const auto before = threadCpuSeconds();
        instance.processBlock (block, midi);
        cpu += threadCpuSeconds() - before;
        // Clearing keeps any MIDI the plug-in emits from being fed back into the next block.
        midi.clear();
    }

    return cpu;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    // Takes the word after the first occurrence of the flag. It falls back if the flag is absent
    // or is the last argument.
    auto option = [&] (const char* name, const juce::String& fallback)
    {
        const auto index = args.indexOf (name);
        return index >= 0 && index + 1 < args.size() ? args[index + 1] : fallback;
    };

    // Used only when generating. Rendering uses the input file's own rate.
    const auto rate = option ("--rate", "48000").getDoubleValue();

    if (args.contains ("--generate"))
        return generate (juce::File::getCurrentWorkingDirectory().getChildFile (option ("--generate", "")),
                         option ("--seconds", "60").getDoubleValue(), rate);

    const auto inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (option ("--input", ""));
    const auto blockSize = option ("--block", "512").getIntValue();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inputFile));

    if (reader == nullptr)
    {
        std::cerr << "cannot read " << inputFile.getFullPathName() << "\n";
        return 1;
    }

    // The whole file is decoded before any timing, so disk and decoding costs never enter the
    // measurement.
    juce::AudioBuffer<float> input ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&input, 0, input.getNumSamples(), 0, true, true);
    const auto seconds = (double) input.getNumSamples() / reader->sampleRate;

    juce::LV2PluginFormat lv2;
    juce::FileSearchPath searchPath;

    for (int i = 0; i < args.size(); ++i)
        if (args[i] == "--lv2-path" && i + 1 < args.size())
            searchPath.add (juce::File (args[i + 1]));

    // The format has already loaded the default locations (~/.lv2, /usr/lib/lv2, ...).
    if (searchPath.getNumPaths() > 0)
        lv2.searchPathsForPlugins (searchPath, true, false);

    std::cout << "input: " << inputFile.getFileName() << ", " << seconds << " s stereo at " << reader->sampleRate
              << " Hz, block " << blockSize << "\n\n";
    std::cout << juce::String ("plug-in").paddedRight (' ', 44) << juce::String ("realtime").paddedLeft (' ', 10)
              << juce::String ("ns/sample").paddedLeft (' ', 11) << "\n";

    int failures = 0;

    // Every argument not starting with "--" is a plug-in spec. Every "--" option is assumed to
    // take one value, which is skipped.
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i].startsWith ("--"))
        {
            ++i; // skip the option's value
            continue;
        }

        const auto spec = PluginSpec::parse (args[i]);
        juce::OwnedArray<juce::PluginDescription> found;
        lv2.findAllTypesForFile (found, spec.uri);

        // An explicit "@label" wins, then the plug-in's name, then the raw URI.
        const auto label = spec.label.isNotEmpty() ? spec.label : (found.isEmpty() ? spec.uri : found[0]->name);

        if (found.isEmpty())
        {
            std::cout << label.paddedRight (' ', 44) << "  not installed\n";
            ++failures;
            continue;
        }

        juce::String error;
        auto instance = lv2.createInstanceFromDescription (*found[0], reader->sampleRate, blockSize, error);

        if (instance == nullptr)
        {
            std::cout << label.paddedRight (' ', 44) << "  failed: " << error << "\n";
            ++failures;
            continue;
        }

        // Buses are enabled before prepareToPlay so the channel counts that render reads include
        // every bus.
        instance->enableAllBuses();
        instance->prepareToPlay (reader->sampleRate, blockSize);

        // StringPairArray compares keys case-insensitively by default, so "gain=1" matches a
        // parameter named "Gain". Values are normalised 0 to 1.
        for (auto* parameter : instance->getParameters())
            if (spec.settings.containsKey (parameter->getName (100)))
                parameter->setValueNotifyingHost (spec.settings[parameter->getName (100)].getFloatValue());

        juce::String note;
        const auto cpu = render (*instance, input, blockSize, note);
        instance->releaseResources();

        // This also catches the -1 from render and a zero time from an input with no full block.
        if (cpu <= 0.0)
        {
            std::cout << label.paddedRight (' ', 44) << "  no audio ports\n";
            ++failures;
            continue;
        }

        // A 60 s input costing 0.5 s of CPU prints 120.0. At 48000 Hz that is 0.5e9 / 2,880,000,
        // or about 173.6 ns per frame.
        std::cout << (label + (note.isNotEmpty() ? " (" + note + ")" : juce::String())).paddedRight (' ', 44)
                  << juce::String (seconds / cpu, 1).paddedLeft (' ', 10)
                  << juce::String (cpu * 1e9 / (seconds * reader->sampleRate), 1).paddedLeft (' ', 11) << "\n";
    }

    // Exit code 2 means at least one plug-in failed, which keeps it distinct from 1 for file
    // errors.
    return failures == 0 ? 0 : 2;
}
