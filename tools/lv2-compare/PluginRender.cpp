/*
 * Loads one LV2 plug-in by URI, checks that it comes from the requested bundle, instantiates and
 * prepares it, applies the requested parameter settings, then runs one silent block so that those
 * settings take effect before any timing. Each failing step writes `error` and leaves the
 * constructor early, and `isReady` needs both an instance and an empty `error`. `renderOnce` can
 * then be called repeatedly: it copies the input into `work`, processes it in place in `blockSize`
 * slices, and records the thread CPU time and the output RMS. `notes` collects problems that don't
 * stop the run, such as settings that read back differently.
 */
#include "PluginRender.h"
#include "TestSignal.h"

#include <cmath>
#include <ctime>
#include <iomanip>

namespace lv2compare
{
namespace
{
    // Counts only CPU time used by the calling thread, so time spent in other threads or while
    // descheduled is left out; for example 2 s plus 500000000 ns gives 2.5.
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
    }
}

PluginRender::PluginRender (juce::AudioPluginFormat& format, const Lv2Catalogue& catalogueIn, const RenderRequest& requestIn,
                            double sampleRate, int blockSizeIn)
    : catalogue (catalogueIn), request (requestIn), blockSize (blockSizeIn)
{
    juce::OwnedArray<juce::PluginDescription> found;
    // The URI is passed where a file is expected, and only the first description found is used.
    format.findAllTypesForFile (found, request.uri);

    if (found.isEmpty())
    {
        error = "not found (is its package installed, and its folder in LV2_PATH?)";
        return;
    }

    // One URI loads from one bundle per scan: another build of the same plug-in would be measured
    // in its place without this check.
    if (request.bundle != juce::File() && catalogue.getBundle (request.uri) != request.bundle)
    {
        error = "loads from " + catalogue.getBundle (request.uri).getFullPathName() + ", not from " + request.bundle.getFullPathName();
        return;
    }

    instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

    if (instance == nullptr)
    {
        error = "cannot be instantiated: " + error;
        return;
    }

    // A successful instantiation must leave `error` empty, because `isReady` depends on it.
    error.clear();
    instance->enableAllBuses();

    if (instance->getTotalNumInputChannels() == 0 || instance->getTotalNumOutputChannels() == 0)
    {
        error = "has no audio input or output";
        return;
    }

    // `renderOnce` copies only input channel 0 into such a plug-in.
    if (instance->getTotalNumInputChannels() < 2)
        notes.add ("mono input: left channel only");

    // The rate and block size are set before `prepareToPlay`, and the settings are applied only
    // after it.
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);

    if (! applySettings())
        return;

    // LV2 parameter changes reach the plug-in during the next processed block: let that block
    // happen here, outside the timing, so that an oversampling change is not timed.
    const auto numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    // `processBlock` uses one buffer for both input and output, so it is sized to the larger of
    // the two channel counts.
    juce::AudioBuffer<float> warmUp (numChannels, blockSize);
    warmUp.clear();
    juce::MidiBuffer midi;
    instance->processBlock (warmUp, midi);
}

juce::String PluginRender::getName() const
{
    // When loading fails, the URI still names the row in reports.
    return instance != nullptr ? instance->getName() : request.uri;
}

int PluginRender::getLatencySamples() const
{
    return instance != nullptr ? instance->getLatencySamples() : 0;
}

juce::AudioPluginInstance::HostedParameter* PluginRender::findParameter (const juce::String& key) const
{
    // Names are checked before IDs, so a name match wins; for example key "ratio" matches the name
    // "Ratio" before it could match an ID ending "#ratio".
    const auto wanted = key.trim();

    for (int i = 0; i < instance->getParameters().size(); ++i)
        if (instance->getHostedParameter (i)->getName (1024).trim().equalsIgnoreCase (wanted))
            return instance->getHostedParameter (i);

    // LV2 identifiers are port symbols or URIs: accept the symbol or the URI's last segment.
    for (int i = 0; i < instance->getParameters().size(); ++i)
    {
        const auto id = instance->getHostedParameter (i)->getParameterID();

        if (id == wanted || id.endsWith (":" + wanted) || id.endsWith ("#" + wanted) || id.endsWith ("/" + wanted))
            return instance->getHostedParameter (i);
    }

    // `applySettings` reports this as an unknown parameter.
    return nullptr;
}

bool PluginRender::applySettings()
{
    const auto& keys = request.settings.getAllKeys();

    // Keys are applied in order, and the first unknown key or rejected value stops the rest.
    for (const auto& key : keys)
    {
        auto* parameter = findParameter (key);
        const auto text = request.settings[key].trim();

        if (parameter == nullptr)
        {
            error = "has no parameter \"" + key + "\" (see --list-params)";
            return false;
        }

        const auto isChoice = ! parameter->getAllValueStrings().isEmpty();
        // A string counts as a number when it has at least one digit and only number characters:
        // "-18" qualifies, while "8x" and "e" do not.
        const auto isNumber = text.containsAnyOf ("0123456789") && text.containsOnly ("0123456789.-+eE");

        if (isChoice && isNumber)
        {
            // By its plain value: JUCE 7.0.5's LV2 wrapper publishes a choice's scale points as
            // normalised values but its range in plain units, so a label can land on the wrong entry.
            const auto range = catalogue.getRange (request.uri, parameter->getParameterID());
            const auto value = text.getFloatValue();

            if (! range.has_value() || range->getLength() <= 0.0f || value < range->getStart() || value > range->getEnd())
            {
                error = "cannot set \"" + key + "\" to " + text
                        + (range.has_value() ? " (its range is " + juce::String (range->getStart()) + " to " + juce::String (range->getEnd()) + ")"
                                             : " (its range is unknown)");
                return false;
            }

            // The value is normalised against the catalogue range, then read back in case the
            // plug-in snaps it; for example range 0 to 3 with value 2 sets 0.667.
            parameter->setValue ((value - range->getStart()) / range->getLength());
            const auto landed = range->getStart() + parameter->getValue() * range->getLength();

            // The tolerance grows with the range, to 0.003 for 0 to 3, but is never below 0.001.
            if (std::abs (landed - value) > 1e-3f * juce::jmax (1.0f, range->getLength()))
                notes.add (key.trim() + " reads back as " + juce::String (landed));

            continue;
        }

        if (parameter->isBoolean() && (text.equalsIgnoreCase ("on") || text.equalsIgnoreCase ("off")))
            parameter->setValue (text.equalsIgnoreCase ("on") ? 1.0f : 0.0f);
        else
            parameter->setValue (parameter->getValueForText (text));

        // A choice has to land on the named entry, a number near the value asked for.
        const auto shown = parameter->getText (parameter->getValue(), 1024);
        const auto landed = isChoice ? shown.equalsIgnoreCase (text)
                                     : parameter->isBoolean() || std::abs (shown.getDoubleValue() - text.getDoubleValue()) < 1e-3;

        if (! landed)
            notes.add (key.trim() + " reads back as " + shown);
    }

    // Notes don't count as failure: only an unknown parameter or an out-of-range choice value
    // returns false.
    return true;
}

void PluginRender::renderOnce (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& work)
{
    // When not ready, nothing is timed and `cpuSeconds` doesn't grow.
    if (! isReady())
        return;

    const auto numInputs = instance->getTotalNumInputChannels();
    const auto numChannels = juce::jmax (numInputs, instance->getTotalNumOutputChannels());
    const auto numSamples = input.getNumSamples();

    // The flag avoids reallocating when `work` is reused across repeated renders; the contents are
    // overwritten below anyway.
    work.setSize (numChannels, numSamples, false, false, true);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Channels the plug-in has as outputs only, or that the input lacks, start silent; a mono
        // file into a stereo plug-in leaves the right channel at zero.
        if (channel < numInputs && channel < input.getNumChannels())
            work.copyFrom (channel, 0, input, channel, 0, numSamples);
        else
            work.clear (channel, 0, numSamples);
    }

    // The blocks are views into the whole rendering, so the timed loop does nothing but call
    // processBlock (reading the thread clock costs about a microsecond here, too much per block).
    juce::AudioBuffer<float> view;
    juce::MidiBuffer midi;
    // Denormal flushing stays on for this thread during the timed loop.
    const juce::ScopedNoDenormals noDenormals;

    const auto start = threadCpuSeconds();

    // The last slice may be shorter; for example 1000 samples in blocks of 256 give 256, 256, 256
    // and 232.
    for (int position = 0; position < numSamples; position += blockSize)
    {
        view.setDataToReferTo (work.getArrayOfWritePointers(), numChannels, position,
                               juce::jmin (blockSize, numSamples - position));
        instance->processBlock (view, midi);
        // Any MIDI the plug-in wrote is dropped, so the next block gets none.
        midi.clear();
    }

    cpuSeconds.push_back (threadCpuSeconds() - start);
    // The output overwrites the input in `work`, so this measures the processed signal from the
    // last render only.
    outputRmsDecibels = rmsDecibels (work);
}

void PluginRender::listParameters (std::ostream& out) const
{
    if (instance == nullptr)
        return;

    const auto& parameters = instance->getParameters();

    // Each line shows the index, name, ID and current text, then the choices, or "[off, on]" for a
    // switch.
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* parameter = parameters[i];
        out << std::setw (3) << i << "  \"" << parameter->getName (1024) << "\"  id "
            << instance->getHostedParameter (i)->getParameterID() << "  = " << parameter->getCurrentValueAsText();

        const auto choices = parameter->getAllValueStrings();

        if (! choices.isEmpty())
            out << "  [" << choices.joinIntoString (", ") << "]";
        else if (parameter->isBoolean())
            out << "  [off, on]";

        out << "\n";
    }
}
}
