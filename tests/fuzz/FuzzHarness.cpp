/*
 * Implements the two fuzz harnesses. Each run() resets a reused processor to the default state
 * block, feeds it the fuzzed bytes (as a state block or as a preset file) and returns the first
 * failed check as text, or empty when all pass. The shared checks cover parameter ranges, a
 * write/read round trip of the state, root properties coming back as stored, and one processed
 * block giving finite output, finite meters and a latency that matches the oversampling choice.
 * firstFailure runs the checks in order and stops at the first failure, so each later check can
 * assume the earlier ones held.
 */
#include "FuzzHarness.h"

#include "presets/PresetBox.h"
#include "presets/ProcessorPresetManager.h"
#include "processor/StateBlock.h"

#include <cmath>
#include "support/StateBytes.h"

// Every file dialog is cancelled: a fuzzed run must never wait for a user.
struct CancellingDialogs final : PresetFileDialogs
{
    // Counts each request, so a run can require that loading a file that exists never asked for
    // one.
    std::optional<juce::File> choose (const PresetFileRequest&) override
    {
        ++timesAsked;
        return std::nullopt;
    }

    int timesAsked = 0;
};

namespace
{
// Fixed rate and block size, used both for prepareToPlay and for the block processed in
// checkProcessing.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Root property names of the state tree, as the checks below read them.
const juce::Identifier currentPresetId { "Current_Selected_Preset" };
const juce::Identifier presetModifiedId { "Preset_Has_Been_Modified" };

// Two vars match only if they serialise to the same bytes. A value restored with another type
// fails, and a NaN that was stored and restored still matches.
juce::MemoryBlock streamOf (const juce::var& value)
{
    juce::MemoryOutputStream stream;
    value.writeToStream (stream);
    return stream.getMemoryBlock();
}

// The audio path reads raw values: each must be finite, inside its range, and a whole number for
// a switch or the oversampling choice.
juce::String checkParameters (OrvanelAudioProcessor& processor)
{
    auto& state = processor.getValueTreeState();

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            return "a parameter without a range";

        const auto id = ranged->getParameterID();
        // The atomic raw value is what the audio path loads; range.start and range.end bound it in
        // parameter units, not 0 to 1.
        const auto raw = state.getRawParameterValue (id)->load();
        const auto range = ranged->getNormalisableRange();

        if (! std::isfinite (raw) || raw < range.start || raw > range.end)
            return "parameter " + id + " holds " + juce::String (raw) + ", outside its range";

        const auto isStepped = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr
                            || dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;

        // For a bool or a choice, a value such as 1.5 fails here even though it lies inside the
        // range.
        if (isStepped && raw != std::round (raw))
            return "parameter " + id + " holds " + juce::String (raw) + ", not a whole step";
    }

    return {};
}

// What the processor writes it must read back, and reading it back must change nothing.
juce::String checkStateRoundTrip (OrvanelAudioProcessor& processor)
{
    const auto written = stateOf (processor);

    if (! StateBlock::parse (written.getData(), written.getSize()).isValid())
        return "the processor wrote a state block that it cannot read back";

    // Restoring the written block and writing again must give the same bytes, so restoring the
    // processor's own output changes nothing.
    processor.setStateInformation (written.getData(), (int) written.getSize());

    if (stateOf (processor) != written)
        return "restoring a state block that the processor wrote changed the state";

    return {};
}

// The root properties of an accepted block (the preset name and mark among them) are restored as
// they were stored, except `ignored`.
juce::String checkRootProperties (OrvanelAudioProcessor& processor, const juce::ValueTree& restored,
                                  const juce::Identifier& ignored = {})
{
    const auto& state = processor.getValueTreeState().state;

    for (int i = 0; i < restored.getNumProperties(); ++i)
    {
        const auto name = restored.getPropertyName (i);

        // The caller may exclude one name. The live state tree is read, so this checks what the
        // restore left behind.
        if (name != ignored && streamOf (state[name]) != streamOf (restored[name]))
            return "root property " + name.toString() + " was not restored as stored";
    }

    return {};
}

juce::String checkProcessing (OrvanelAudioProcessor& processor)
{
    const auto numChannels = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    // A fixed seed gives the same noise on every run, so a failing input reproduces exactly.
    juce::Random random (7);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < blockSize; ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return "non-finite output at channel " + juce::String (channel) + ", sample " + juce::String (i);

    auto finite = [] (const std::atomic<float>& value) { return std::isfinite (value.load()); };

    if (! finite (processor.gainReductionMeter))
        return "non-finite gain-reduction meter";

    for (const auto* pairs : { processor.meterLevelsA, processor.meterLevelsB })
        for (int i = 0; i < 2; ++i)
            if (! finite (pairs[i].primaryLevel) || ! finite (pairs[i].secondaryLevel))
                return "non-finite level meter";

    // The raw value of the os choice is its index; index 0 must mean zero latency and any other
    // index a nonzero latency.
    const auto osIndex = (int) processor.getValueTreeState().getRawParameterValue ("os")->load();

    // A factor switched in the block reaches the host from the message thread.
    processor.reportPendingLatency();

    if ((osIndex == 0) != (processor.getLatencySamples() == 0))
        return "latency " + juce::String (processor.getLatencySamples()) + " does not match oversampling "
             + juce::String (osIndex);

    return {};
}

// Runs the checks in order; the first one that breaks is the answer.
template <typename... Checks>
juce::String firstFailure (Checks&&... checks)
{
    juce::String failure;
    (void) ((failure = checks(), failure.isEmpty()) && ...);
    return failure;
}

void prepare (OrvanelAudioProcessor& processor, bool mono)
{
    const auto set = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    // Resources are released before the layout changes, then prepared again at the fixed rate and
    // block size.
    processor.releaseResources();
    processor.setBusesLayout (layout);
    processor.prepareToPlay (sampleRate, blockSize);
}
} // namespace

//==============================================================================
StateBlockHarness::StateBlockHarness()
{
    // The default block is taken from the stereo processor before either is prepared. run()
    // restores it into whichever processor it uses, so both start each input from the same state.
    defaultBlock = stateOf (stereo);
    prepare (stereo, false);
    prepare (mono, true);
}

StateBlockHarness::~StateBlockHarness() = default;

juce::String StateBlockHarness::run (const std::uint8_t* data, std::size_t size)
{
    // The parity of the size picks the processor, so odd-sized inputs exercise mono and even-sized
    // ones stereo.
    auto& processor = size % 2 == 1 ? mono : stereo;
    // Resetting first lets the check below compare a rejected block's outcome with defaultBlock.
    processor.setStateInformation (defaultBlock.getData(), (int) defaultBlock.getSize());

    // The input is parsed separately to know whether the processor ought to have accepted it.
    const auto restored = StateBlock::parse (data, size);
    processor.setStateInformation (data, (int) size);

    return firstFailure (
        [&]() -> juce::String
        {
            // A block that does not parse must leave the default just restored untouched.
            if (! restored.isValid() && stateOf (processor) != defaultBlock)
                return "a block that does not parse changed the state";

            return restored.isValid() ? checkRootProperties (processor, restored) : juce::String();
        },
        [&] { return checkParameters (processor); },
        [&] { return checkStateRoundTrip (processor); },
        [&] { return checkProcessing (processor); });
}

//==============================================================================
PresetFileHarness::PresetFileHarness()
{
    // The raw pointer is kept before the unique_ptr moves into the manager, which owns the dialogs
    // from then on; the harness only reads and resets the counter.
    auto ownedDialogs = std::make_unique<CancellingDialogs>();
    dialogs = ownedDialogs.get();

    auto& manager = processor.getPresetManager();
    manager.setFileDialogs (std::move (ownedDialogs));
    // The box is built after the dialogs are installed, so any request it triggers goes to the
    // cancelling ones.
    box = std::make_unique<PresetBox> (manager);

    defaultBlock = stateOf (processor);
    prepare (processor, false);
}

PresetFileHarness::~PresetFileHarness()
{
    // The box goes first, while the processor and the manager it was built on still exist.
    box.reset();
}

juce::String PresetFileHarness::run (const std::uint8_t* data, std::size_t size)
{
    auto& manager = processor.getPresetManager();
    processor.setStateInformation (defaultBlock.getData(), (int) defaultBlock.getSize());
    // The counter is per run: any nonzero value after the load below is a failure.
    dialogs->timesAsked = 0;

    const auto fuzzed = manager.presetFolder.getChildFile ("Fuzzed" + manager.presetExtension);
    const auto saved = manager.presetFolder.getChildFile ("Saved" + manager.presetExtension);
    const auto restored = StateBlock::parse (data, size);

    // replaceWithData deletes the file for no bytes; an empty preset file is a case of its own.
    if (! (size == 0 ? fuzzed.deleteFile() && fuzzed.create().wasOk() : fuzzed.replaceWithData (data, size)))
        return "cannot write the preset file";

    // Passing the box to the load and rebuilding its menu exercise the box's reaction to whatever
    // the file held.
    manager.loadPreset (fuzzed, box.get());
    box->rebuildPresetMenu();

    auto failure = firstFailure (
        [&]() -> juce::String
        {
            if (dialogs->timesAsked != 0)
                return "loading an existing preset asked for a file";

            if (! restored.isValid() && stateOf (processor) != defaultBlock)
                return "a preset that does not parse changed the state";

            // A restore that had to correct a value (out of range, missing) writes the corrected
            // value into the tree, and the box counts that as a change: the mark may be set.
            return restored.isValid() ? checkRootProperties (processor, restored, presetModifiedId)
                                      : juce::String();
        },
        [&] { return checkParameters (processor); },
        [&]() -> juce::String
        {
            // The save is checked three ways. The file must hold the processor's state bytes. The
            // state must be named after the file with the modified mark cleared. Loading the file
            // after a reset to default must bring back exactly those bytes.
            manager.savePresetToFile (saved);

            juce::MemoryBlock fileBytes;

            if (! saved.loadFileAsData (fileBytes) || fileBytes != stateOf (processor))
                return "the saved preset does not hold the state block";

            if (processor.getValueTreeState().state[currentPresetId].toString() != "Saved"
                || (bool) processor.getValueTreeState().state[presetModifiedId])
                return "a save did not name the state after its file";

            // Resetting to default first means the reload, not leftover state, has to restore the
            // bytes.
            processor.setStateInformation (defaultBlock.getData(), (int) defaultBlock.getSize());
            manager.loadPreset (saved, box.get());

            if (stateOf (processor) != fileBytes)
                return "a saved preset does not load back to the state it holds";

            return {};
        },
        [&] { return checkProcessing (processor); });

    // Deliver what the box posted (its menu rebuilds notify asynchronously), so nothing of this
    // run reaches the next.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    // Removing both files keeps one run's files out of the next run.
    fuzzed.deleteFile();
    saved.deleteFile();
    return failure;
}
