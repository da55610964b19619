// Renders one stereo signal through several LV2 plug-ins in JUCE's own LV2 hosting and prints
// their realtime factors side by side (scripts/compare-peers.sh runs it on our plug-in and on the
// compressors Debian packages).

#include "PluginRender.h"
#include "TestSignal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>

namespace
{
// Printed on stderr whenever parsing fails.
const char* const usage = R"(usage: VeltmoorLv2Compare [options] --plugin URI [--bundle DIR] [--label TEXT] [--set NAME=VALUE]... [--plugin URI ...]
       VeltmoorLv2Compare [--lv2-path DIRS] --list-params URI
       VeltmoorLv2Compare [--seconds S] [--rate HZ] --write-input FILE

Renders the same signal through each plug-in, block by block, and prints the realtime factor
(seconds of audio per second of thread CPU time spent in processBlock) and ns per sample frame.
--bundle, --label and --set belong to the --plugin before them. --bundle names the plug-in's
.lv2 bundle folder: its parent folder is searched, and the plug-in has to load from that bundle
(a URI loads from one bundle per process: render two builds of a plug-in in two processes).
NAME is a parameter's name or ID; VALUE is a choice's label ("8x"), "on"/"off", or a number in
the parameter's plain units, which a choice takes as its plain value too (0 to 3 for four
entries numbered from 0).

options:
  --seconds S          length of the generated signal (60)
  --rate HZ            sample rate (48000)
  --block N            block size (512)
  --repeats N          renders per plug-in, interleaved across plug-ins; the median counts (5)
  --input FILE         render this audio file instead of the generated signal
  --write-input FILE   write the generated signal as 32-bit float WAV
  --lv2-path DIRS      colon-separated LV2 folders to add to ~/.lv2, /usr/lib/lv2 and
                       /usr/local/lib/lv2, which are always searched (default: $LV2_PATH)
  --timings FILE       append one line per render: label, CPU s, audio s, latency, out-in dB,
                       URI, separated by tabs
)";

// Defaults match the usage text; requests keep each plug-in's URI, bundle, label and settings in
// the order they were given.
struct Options
{
    double seconds = 60.0, sampleRate = 48000.0;
    int blockSize = 512, repeats = 5;
    juce::File input, writeInput, timings;
    juce::String lv2Path, listParamsUri;
    std::vector<lv2compare::RenderRequest> requests;
};

// Reads options as name and value pairs. Returns false on an unknown option, a missing value, a
// per-plug-in option before any --plugin, a --set without '=', a non-positive number, or nothing
// to do.
bool parseArguments (const juce::StringArray& args, Options& options)
{
    auto file = [] (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (i + 1 >= args.size())
            return false; // every option takes a value

        // Advances past the value, so the next iteration starts at the following option.
        const auto value = args[++i];

        // --bundle, --label and --set attach to the last --plugin. --set splits at the first '=',
        // so a value may itself contain '=', and a repeated NAME replaces its earlier value.
        if (arg == "--seconds")             options.seconds = value.getDoubleValue();
        else if (arg == "--rate")           options.sampleRate = value.getDoubleValue();
        else if (arg == "--block")          options.blockSize = value.getIntValue();
        else if (arg == "--repeats")        options.repeats = value.getIntValue();
        else if (arg == "--input")          options.input = file (value);
        else if (arg == "--write-input")    options.writeInput = file (value);
        else if (arg == "--lv2-path")       options.lv2Path = value;
        else if (arg == "--timings")        options.timings = file (value);
        else if (arg == "--list-params")    options.listParamsUri = value;
        else if (arg == "--plugin")         options.requests.push_back ({ value, {}, {}, {} });
        else if (arg == "--bundle" && ! options.requests.empty())
            options.requests.back().bundle = file (value);
        else if (arg == "--label" && ! options.requests.empty())
            options.requests.back().label = value;
        else if (arg == "--set" && ! options.requests.empty() && value.contains ("="))
            options.requests.back().settings.set (value.upToFirstOccurrenceOf ("=", false, false),
                                                  value.fromFirstOccurrenceOf ("=", false, false));
        else
            return false;
    }

    // At least one of --list-params, --plugin or --write-input must be present.
    return options.seconds > 0.0 && options.sampleRate > 0.0 && options.blockSize > 0 && options.repeats > 0
           && (options.listParamsUri.isNotEmpty() || ! options.requests.empty() || options.writeInput != juce::File());
}

// JUCE's LV2 format always loads its default folders; naming one of them again would only make
// lilv warn about every plug-in in it, so the extra folders are those outside that list.
juce::FileSearchPath extraLv2Folders (const Options& options, const juce::FileSearchPath& defaults)
{
    // Falls back to LV2_PATH only when --lv2-path is absent; the list is split at colons.
    auto folders = juce::StringArray::fromTokens (options.lv2Path.isNotEmpty() ? options.lv2Path
                                                                               : juce::SystemStats::getEnvironmentVariable ("LV2_PATH", {}),
                                                  ":", "");

    // Each named bundle's parent folder is searched, so a plug-in can load from a bundle outside
    // the usual folders.
    for (const auto& request : options.requests)
        if (request.bundle != juce::File())
            folders.add (request.bundle.getParentDirectory().getFullPathName());

    juce::FileSearchPath extra;

    auto isDefault = [&] (const juce::File& folder)
    {
        for (int i = 0; i < defaults.getNumPaths(); ++i)
            if (defaults[i] == folder)
                return true;

        return false;
    };

    for (const auto& folder : folders)
    {
        // Relative entries resolve against the current folder before being compared with the
        // defaults; empty entries, such as those from a doubled colon, are dropped.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (folder);

        if (folder.isNotEmpty() && ! isDefault (file))
            extra.addIfNotAlreadyThere (file);
    }

    return extra;
}

// Takes a copy because it sorts; an even count averages the middle two, so 3, 1, 4, 2 gives 2.5.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Pads to at least width characters, on the left for right-aligned columns; longer text is not
// cut.
juce::String column (const juce::String& text, int width, bool right = true)
{
    return right ? text.paddedLeft (' ', width) : text.paddedRight (' ', width);
}

juce::String labelOf (const lv2compare::PluginRender& render)
{
    return render.getRequest().label.isNotEmpty() ? render.getRequest().label : render.getName();
}

// For scripts that gather renders from several processes.
bool appendTimings (const juce::File& file, const std::vector<std::unique_ptr<lv2compare::PluginRender>>& renders,
                    double audioSeconds, double inputRms)
{
    // One tab-separated line per recorded CPU time of each ready render; tabs and newlines in the
    // label become spaces, so each line keeps six fields.
    juce::String lines;

    for (const auto& render : renders)
        if (render->isReady())
            for (const auto cpu : render->getCpuSeconds())
                lines << labelOf (*render).replaceCharacters ("\t\n", "  ") << "\t" << juce::String (cpu, 9) << "\t"
                      << juce::String (audioSeconds, 6) << "\t" << render->getLatencySamples() << "\t"
                      << juce::String (render->getOutputRmsDecibels() - inputRms, 2) << "\t" << render->getRequest().uri << "\n";

    // Appends as plain text without a byte-order mark, using plain newlines.
    return file.appendText (lines, false, false, "\n");
}

int run (const Options& options)
{
    for (const auto& request : options.requests)
    {
        // Fails before anything is loaded when a named bundle is not a folder.
        if (request.bundle != juce::File() && ! request.bundle.isDirectory())
        {
            std::cerr << "no bundle folder " << request.bundle.getFullPathName() << "\n";
            return 1;
        }
    }

    juce::LV2PluginFormat format;
    const auto defaultFolders = format.getDefaultLocationsToSearch();
    const auto extraFolders = extraLv2Folders (options, defaultFolders);

    // Registers the extra folders with JUCE's format, recursively and synchronously, before any
    // plug-in is created.
    if (extraFolders.getNumPaths() > 0)
        format.searchPathsForPlugins (extraFolders, true, false);

    // Built from the same two folder lists, so its lookups see the descriptions that the format
    // loads.
    const lv2compare::Lv2Catalogue catalogue (defaultFolders, extraFolders);

    // Listing parameters needs only the plug-in, and it ends the run without rendering.
    if (options.listParamsUri.isNotEmpty())
    {
        lv2compare::PluginRender render (format, catalogue, { options.listParamsUri, {}, {}, {} }, options.sampleRate,
                                         options.blockSize);

        if (! render.isLoaded())
        {
            std::cerr << options.listParamsUri << ": " << render.getError() << "\n";
            return 2;
        }

        std::cout << render.getName() << " (" << options.listParamsUri << ")\n";
        render.listParameters (std::cout);
        return 0;
    }

    juce::AudioBuffer<float> input;
    auto sampleRate = options.sampleRate;
    juce::String source;

    if (options.input != juce::File())
    {
        if (! lv2compare::readAudioFile (options.input, input, sampleRate))
        {
            std::cerr << "cannot read " << options.input.getFullPathName() << "\n";
            return 1;
        }

        source = options.input.getFileName();
    }
    else
    {
        input = lv2compare::makeTestSignal (sampleRate, options.seconds);
        source = "generated test signal";

        if (options.writeInput != juce::File() && ! lv2compare::writeWavFile (options.writeInput, input, sampleRate))
        {
            std::cerr << "cannot write " << options.writeInput.getFullPathName() << "\n";
            return 1;
        }

        // With --write-input and no --plugin, writing the signal is all there is to do.
        if (options.requests.empty())
            return 0;
    }

    // Render length in seconds, the numerator of every realtime factor.
    const auto audioSeconds = input.getNumSamples() / sampleRate;
    // Output levels are reported relative to this input RMS.
    const auto inputRms = lv2compare::rmsDecibels (input);

    std::cout << "input: " << source << ", " << juce::String (audioSeconds, 1) << " s, " << input.getNumChannels()
              << " ch at " << sampleRate << " Hz, RMS " << juce::String (inputRms, 1) << " dBFS, peak "
              << juce::String (juce::Decibels::gainToDecibels (input.getMagnitude (0, input.getNumSamples())), 1)
              << " dBFS\nblock " << options.blockSize << ", " << options.repeats
              << " renders per plug-in (interleaved); realtime = audio s / thread CPU s in processBlock (median),"
                 " best = fastest render,\nns/sample = CPU ns per sample frame, out-in = output RMS - input RMS\n\n";

    // Every render is constructed before any timing starts.
    std::vector<std::unique_ptr<lv2compare::PluginRender>> renders;

    for (const auto& request : options.requests)
        renders.push_back (std::make_unique<lv2compare::PluginRender> (format, catalogue, request, sampleRate, options.blockSize));

    // Interleaved, so that a change in the machine's load falls on every plug-in alike.
    juce::AudioBuffer<float> work;

    for (int repeat = 0; repeat < options.repeats; ++repeat)
        for (auto& render : renders)
            render->renderOnce (input, work);

    // Timings are written before the table, and a write failure ends the run without printing it.
    if (options.timings != juce::File() && ! appendTimings (options.timings, renders, audioSeconds, inputRms))
    {
        std::cerr << "cannot write " << options.timings.getFullPathName() << "\n";
        return 1;
    }

    std::cout << column ("plug-in", 36, false) << column ("realtime", 10) << column ("best", 9)
              << column ("ns/sample", 11) << column ("latency", 9) << column ("out-in dB", 11) << "  URI\n";

    int failures = 0;

    for (const auto& render : renders)
    {
        const auto& request = render->getRequest();
        const auto name = labelOf (*render);

        // Plug-ins that are not ready print their error in place of the figures and make the run
        // fail.
        if (! render->isReady())
        {
            std::cout << column (name, 36, false) << "  " << render->getError() << "  " << request.uri << "\n";
            ++failures;
            continue;
        }

        // The realtime factor is audio seconds over median CPU seconds: 60 s of audio in 0.5 s of
        // CPU gives 120.
        const auto cpu = median (render->getCpuSeconds());
        // best is the fastest single render, the one least disturbed by other load.
        const auto best = *std::min_element (render->getCpuSeconds().begin(), render->getCpuSeconds().end());
        // Counts frames, not samples summed across channels, so ns/sample compares plug-ins of any
        // channel count.
        const auto frames = (double) input.getNumSamples();

        std::cout << column (name, 36, false)
                  << column (juce::String (audioSeconds / cpu, 1), 10)
                  << column (juce::String (audioSeconds / best, 1), 9)
                  << column (juce::String (cpu * 1e9 / frames, 1), 11)
                  << column (juce::String (render->getLatencySamples()), 9)
                  << column (juce::String (render->getOutputRmsDecibels() - inputRms, 1), 11)
                  << "  " << request.uri << "\n";
    }

    for (const auto& render : renders)
        if (render->getNotes().isNotEmpty())
            std::cout << "note: " << labelOf (*render) << ": " << render->getNotes() << "\n";

    // Exit status 2 when any plug-in was not ready, 0 when all rendered; earlier setup errors have
    // already returned 1.
    return failures == 0 ? 0 : 2;
}
}

int main (int argc, char** argv)
{
    // The program name is left out, so parseArguments sees only options.
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    Options options;

    if (! parseArguments (args, options))
    {
        std::cerr << usage;
        return 1;
    }

    // JUCE starts only after the arguments parse, so a usage error returns without initialising
    // it.
    const juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
