#include "processor/OrvanelAudioProcessor.h"

#include "editor/OrvanelAudioProcessorEditor.h"
#include "presets/ProcessorPresetManager.h"
#include "processor/ParameterIds.h"
#include "processor/StateBlock.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
juce::StringArray makeOversamplingChoices()
{
    juce::StringArray choices;

    for (auto* choice : ParameterTable::oversampling.choices)
        choices.add (choice);

    return choices;
}
} // namespace

//==============================================================================
OrvanelAudioProcessor::OrvanelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      oversamplingChoices (makeOversamplingChoices()),
      chain (meterLevelsB)
{
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, StateBlock::rootType,
                                                                           createParameterLayout());

    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState, getPresetsFolder(), ".qvl");

    auto& state = *valueTreeState;
    knob8Value = state.getRawParameterValue (ParameterIds::knob8);
    knob7Value = state.getRawParameterValue (ParameterIds::knob7);
    osValue = state.getRawParameterValue (ParameterIds::oversampling);
    typeAValue = state.getRawParameterValue (ParameterIds::typeAPower);
    typeBValue = state.getRawParameterValue (ParameterIds::typeBPower);
    typeCValue = state.getRawParameterValue (ParameterIds::typeCPower);
    typeDValue = state.getRawParameterValue (ParameterIds::typeDPower);
    knob4Value = state.getRawParameterValue (ParameterIds::knob4);
    knob3Value = state.getRawParameterValue (ParameterIds::knob3);
    knob6Value = state.getRawParameterValue (ParameterIds::knob6);
    knob5Value = state.getRawParameterValue (ParameterIds::knob5);
    attackValue = state.getRawParameterValue (ParameterIds::attackPower);
    powerValue = state.getRawParameterValue (ParameterIds::mainPower);
    phaseValue = state.getRawParameterValue (ParameterIds::phasePower);
    knob1Value = state.getRawParameterValue (ParameterIds::knob1);
    knob2Value = state.getRawParameterValue (ParameterIds::knob2);
}

OrvanelAudioProcessor::~OrvanelAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout OrvanelAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& p : ParameterTable::floats)
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { p.id },
            p.name,
            juce::NormalisableRange<float> (p.minimum, p.maximum, p.interval, p.skew),
            p.defaultValue,
            juce::AudioParameterFloatAttributes().withLabel (p.label)));

    for (const auto& p : ParameterTable::bools)
        layout.add (std::make_unique<juce::AudioParameterBool> (
            juce::ParameterID { p.id },
            p.name,
            p.defaultValue,
            juce::AudioParameterBoolAttributes().withLabel (p.label)));

    const auto& os = ParameterTable::oversampling;
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { os.id },
        os.name,
        oversamplingChoices,
        os.defaultIndex,
        juce::AudioParameterChoiceAttributes().withLabel (os.label)));

    return layout;
}

//==============================================================================
const juce::String OrvanelAudioProcessor::getName() const { return "VeltmoorV2"; }

double OrvanelAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool OrvanelAudioProcessor::acceptsMidi() const { return false; }
bool OrvanelAudioProcessor::producesMidi() const { return false; }
bool OrvanelAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* OrvanelAudioProcessor::createEditor()
{
    return new OrvanelAudioProcessorEditor (*this);
}

bool OrvanelAudioProcessor::hasEditor() const { return true; }

int OrvanelAudioProcessor::getNumPrograms() { return 1; }
int OrvanelAudioProcessor::getCurrentProgram() { return 0; }
void OrvanelAudioProcessor::setCurrentProgram (int) {}
// Hosts and validators expect the one factory program to carry a name.
const juce::String OrvanelAudioProcessor::getProgramName (int) { return "Default"; }
void OrvanelAudioProcessor::changeProgramName (int, const juce::String&) {}

bool OrvanelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessorValueTreeState& OrvanelAudioProcessor::getValueTreeState() { return *valueTreeState; }

ProcessorPresetManager& OrvanelAudioProcessor::getPresetManager() { return *presetManager; }

juce::File OrvanelAudioProcessor::getPresetsFolder()
{
    // One name at a time: no separator is assumed (on Windows the documents folder is the shell's).
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Quorlane")
        .getChildFile ("Presets")
        .getChildFile ("VeltmoorV2");
}

//==============================================================================
void OrvanelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);

    // copyState brings the tree up to date under the state's lock first: a save right after a
    // change holds the new value even when no message loop has run since.
    const auto tree = valueTreeState->copyState();
    juce::MemoryOutputStream stream (destData, false);
    tree.writeToStream (stream);
}

void OrvanelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    auto tree = StateBlock::parse (data, (size_t) sizeInBytes);

    if (! tree.isValid())
        return;

    // A non-finite value must never reach a parameter (range clamping passes NaN through):
    // such a parameter keeps its current value.
    static const juce::Identifier idId { "id" }, valueId { "value" }, parameterType { "PARAM" };

    for (auto child : tree)
    {
        if (! child.hasProperty (valueId) || std::isfinite ((float) (double) child.getProperty (valueId)))
            continue;

        if (auto* current = valueTreeState->getRawParameterValue (child.getProperty (idId).toString()))
            child.setProperty (valueId, current->load(), nullptr);
        else
            child.removeProperty (valueId, nullptr);
    }

    // JUCE's parameter state resets a parameter that has no child in the new tree to its default;
    // a block that does not mention a parameter leaves it as it is.
    for (auto* parameter : getParameters())
    {
        const auto& id = static_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();

        if (! tree.getChildWithProperty (idId, id).isValid())
            tree.appendChild (juce::ValueTree (parameterType, { { idId, id },
                                                                { valueId, valueTreeState->getRawParameterValue (id)->load() } }),
                              nullptr);
    }

    // The values the parameters take, as JUCE's parameter state would take them: a child without
    // a value resets its parameter, and of two children with one ID the later wins.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> targets;

    for (const auto& child : tree)
    {
        auto* parameter = valueTreeState->getParameter (child.getProperty (idId).toString());

        if (parameter == nullptr)
            continue;

        const auto normalised = child.hasProperty (valueId)
                                  ? parameter->convertTo0to1 ((float) (double) child.getProperty (valueId))
                                  : parameter->getDefaultValue();

        const auto known = std::find_if (targets.begin(), targets.end(), [&] (const auto& t) { return t.first == parameter; });

        if (known != targets.end())
            known->second = normalised;
        else
            targets.emplace_back (parameter, normalised);
    }

    // A restore that starts later wins over this one.
    const auto generation = ++restoreGeneration;

    for (int attempt = 0;; ++attempt)
    {
        // Each value is set under the lock, only while no later restore has begun, so that none
        // lands after that restore has checked its own. The host hears of it (the VST3 wrapper's
        // performEdit) with no lock of ours or JUCE's held: a host may answer on another thread
        // with a state call and wait for it. It hears the value the parameter holds by then.
        for (const auto& [parameter, normalised] : targets)
        {
            {
                const juce::ScopedLock lock (stateLock);

                if (restoreGeneration != generation)
                    return;

                if (normalised == parameter->getValue())
                    continue;

                parameter->setValue (normalised);
            }

            parameter->sendValueChangedMessageToListeners (parameter->getValue());
        }

        const juce::ScopedLock lock (stateLock);

        if (restoreGeneration != generation)
            return;

        // Another restore (or automation) moved a value meanwhile: set them again, a few times
        // at most, since automation may go on moving them.
        const auto holdsTargets = std::all_of (targets.begin(), targets.end(),
                                               [] (const auto& t) { return t.first->getValue() == t.second; });

        if (! holdsTargets && attempt < 3)
            continue;

        // The tree carries the values that the parameters hold now, so taking it over changes
        // none of them, tells the host nothing, and leaves nothing for the parameter state to
        // write back.
        for (auto child : tree)
            if (auto* current = valueTreeState->getRawParameterValue (child.getProperty (idId).toString()))
                child.setProperty (valueId, current->load(), nullptr);

        valueTreeState->replaceState (tree);
        return;
    }
}

//==============================================================================
int OrvanelAudioProcessor::toOversamplingIndex (float rawValue) noexcept
{
    if (! (rawValue >= 0.0f))
        return 0;

    return juce::jmin ((int) rawValue, SignalChain::numOversamplingChoices - 1);
}

void OrvanelAudioProcessor::switchOversampling (int index, double sampleRate, bool onAudioThread)
{
    const auto latency = chain.getLatencySamples (index);

    // Telling the host takes the listener lock and lets the wrapper post messages: a switch on the
    // audio thread leaves that to the message thread, a timer tick later.
    if (onAudioThread)
        latencyReporter.publish (latency);
    else
        latencyReporter.reportNow (latency);

    chain.setOversampling (index, sampleRate);
}

void OrvanelAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentOversamplingIndex = toOversamplingIndex (valueTreeState->getRawParameterValue (ParameterIds::oversampling)->load());

    // Hosts may announce 0; everything sized by the block then still holds one sample.
    const auto maxBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    const auto numChannels = getTotalNumOutputChannels();

    currentSampleRate = (float) sampleRate;
    chain.prepare (sampleRate, maxBlockSize, numChannels);
    switchOversampling (currentOversamplingIndex, sampleRate, false);

    int longestLatency = 0;

    for (int index = 1; index < SignalChain::numOversamplingChoices; ++index)
        longestLatency = juce::jmax (longestLatency, chain.getLatencySamples (index));

    bypassDelay.prepare (numChannels, longestLatency);
}

void OrvanelAudioProcessor::releaseResources()
{
    chain.release();
}

//==============================================================================
void OrvanelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    // Never more channels than the chain was built for.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), chain.getPreparedNumChannels());
    const auto numSamples = buffer.getNumSamples();

    // Nothing to process with before the first preparation.
    if (! isPrepared() || numChannels == 0)
        return;

    bypassDelay.push (buffer);

    // Hosts other than the AAX wrapper do not re-prepare for a longer block: cut it into slices
    // that fit. A block of zero samples still runs once (it feeds the meters).
    const auto sliceLength = chain.getPreparedBlockSize();
    int start = 0;

    do
    {
        const auto length = juce::jmin (sliceLength, numSamples - start);
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), numChannels, start, length);
        processSlice (slice);
        start += length;
    }
    while (start < numSamples);
}

void OrvanelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    if (isPrepared())
        bypassDelay.process (buffer, latencyReporter.getPublishedLatency());
}

void OrvanelAudioProcessor::processSlice (juce::AudioBuffer<float>& buffer)
{
    // A new factor is applied even while switched off.
    const auto osIndex = toOversamplingIndex (osValue->load());

    if (osIndex != currentOversamplingIndex)
    {
        switchOversampling (osIndex, currentSampleRate, true);
        currentOversamplingIndex = osIndex;
    }

    // Main Power off leaves the block, the chain and the meters as they are.
    if (powerValue->load() == 0.0f)
        return;

    ChainSettings settings;
    settings.attackOn = attackValue->load() != 0.0f;
    settings.polarity = phaseValue->load() != 0.0f ? -1.0f : 1.0f;
    // The first type switch that is on wins; "TypeA power" is what remains with none on.
    settings.shape = typeBValue->load() != 0.0f ? 1
                   : typeCValue->load() != 0.0f ? 2
                   : typeDValue->load() != 0.0f ? 3
                                                : 0;
    settings.inputGainDecibels = knob1Value->load();
    settings.smash = knob2Value->load();
    settings.preHighPassHz = knob3Value->load();
    settings.preLowPassHz = knob4Value->load();
    settings.postHighPassHz = knob5Value->load();
    settings.postLowPassHz = knob6Value->load();
    settings.mix = knob7Value->load() / 100.0f;
    // The knob's default of -10 dB is unity.
    settings.outputGainDecibels = knob8Value->load() + 10.0f;

    const auto stereo = getTotalNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2;
    chain.process (buffer, settings, currentOversamplingIndex, stereo);

    // A gain change that is not a number must not latch into the needle. 10^(dB/20) as an
    // exponential: a third of pow's cost, on every block.
    constexpr auto nepersPerDecibel = 0.11512925464970228420; // ln 10 / 20
    const auto gainChange = (double) chain.getCompressor().getGainChangeDecibels();
    const auto needle = std::isfinite (gainChange)
                          ? gainChangeToMeter (std::exp ((gainChange - 2.15) * nepersPerDecibel))
                          : 0.0f;
    gainReductionMeter.store (needle, std::memory_order_relaxed);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvanelAudioProcessor();
}
