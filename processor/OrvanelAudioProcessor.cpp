#include "processor/OrvanelAudioProcessor.h"

#include "editor/OrvanelAudioProcessorEditor.h"
#include "presets/ProcessorPresetManager.h"
#include "processor/ParameterIds.h"
#include "processor/StateBlock.h"

#include <cmath>

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
using Coefficients = juce::dsp::IIR::Coefficients<float>;

constexpr double constructionSampleRate = 44100.0;

juce::StringArray makeOversamplingChoices()
{
    juce::StringArray choices;

    for (auto* choice : ParameterTable::oversampling.choices)
        choices.add (choice);

    return choices;
}

std::array<juce::dsp::IIR::Filter<float>, 2> makeFilterPair (Coefficients::Ptr (*design) (double, float),
                                                             float frequency)
{
    return { { juce::dsp::IIR::Filter<float> (design (constructionSampleRate, frequency)),
               juce::dsp::IIR::Filter<float> (design (constructionSampleRate, frequency)) } };
}

// First-order designs fall apart at half the rate and above (below ~44.1 kHz the upper ends of
// the ranges get there), so the design frequency stops just short of it.
float designFrequency (float frequency, float sampleRate) noexcept
{
    return juce::jmin (frequency, 0.49f * sampleRate);
}

// Assigns into the filter's own coefficient object: no allocation, the filter state stays.
void assignCoefficients (std::array<juce::dsp::IIR::Filter<float>, 2>& pair,
                         const std::array<float, 4>& values) noexcept
{
    *pair[0].coefficients = values;
    *pair[1].coefficients = values;
}

constexpr float twoOverPi = 0.63661975f;

template <int Shape>
inline float shapeSample (float x) noexcept
{
    if constexpr (Shape == 1)
        return std::atan (2.0f * x) * twoOverPi;
    else if constexpr (Shape == 2)
        return std::atan (5.0f * x) * twoOverPi * 0.5f;
    else if constexpr (Shape == 3)
        return std::atan (10.0f * x) * twoOverPi * 0.25f;
    else
        return x;
}
} // namespace

//==============================================================================
OrvanelAudioProcessor::OrvanelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      oversamplingChoices (makeOversamplingChoices()),
      preHighCut (makeFilterPair (&Coefficients::makeFirstOrderLowPass, 20000.0f)),
      preLowCut (makeFilterPair (&Coefficients::makeFirstOrderHighPass, 20.0f)),
      postHighCut (makeFilterPair (&Coefficients::makeFirstOrderLowPass, 20000.0f)),
      postLowCut (makeFilterPair (&Coefficients::makeFirstOrderHighPass, 20.0f))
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
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Quorlane/Presets/VeltmoorV2/");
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

    const juce::ScopedLock lock (stateLock);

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

    valueTreeState->replaceState (tree);
}

//==============================================================================
int OrvanelAudioProcessor::toOversamplingIndex (float rawValue) noexcept
{
    if (! (rawValue >= 0.0f))
        return 0;

    return juce::jmin ((int) rawValue, numOversamplingChoices - 1);
}

void OrvanelAudioProcessor::switchOversampling (int index, double sampleRate)
{
    if (index == 0)
    {
        setLatencySamples (0);
        compressor.prepare ((float) sampleRate);
        return;
    }

    const auto factor = 1 << index;
    setLatencySamples ((int) mainOversamplers[(size_t) index - 1]->getLatencyInSamples());
    compressor.prepare ((float) (sampleRate * factor));
}

void OrvanelAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // 1
    currentOversamplingIndex = toOversamplingIndex (valueTreeState->getRawParameterValue (ParameterIds::oversampling)->load());

    // Hosts may announce 0; everything sized by the block then still holds one sample.
    const auto blockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    const auto numChannels = getTotalNumOutputChannels();

    // 2
    for (auto* set : { &mainOversamplers, &keyOversamplers, &dryOversamplers })
    {
        for (size_t i = 0; i < set->size(); ++i)
        {
            const auto exponent = i + 1;
            auto& oversampler = (*set)[i];
            oversampler = std::make_unique<Oversampler> ((size_t) numChannels, exponent,
                                                         Oversampler::filterHalfBandPolyphaseIIR, true, false);
            oversampler->initProcessing ((size_t) blockSize << exponent);
        }
    }

    // 3
    currentSampleRate = (float) sampleRate;
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };

    // 4
    switchOversampling (currentOversamplingIndex, sampleRate);

    // 5
    for (auto* pair : { &preHighCut, &preLowCut, &postHighCut, &postLowCut })
        for (auto& filter : *pair)
            filter.reset();

    // 6: ratio and release stay like this for the processor's whole life.
    compressor.setAttackIndex (1);
    compressor.setRatioIndex (6);
    compressor.setReleaseIndex (6);
    compressor.setInputGainDecibels (0.0f);

    // 7
    keyHighPass.reset();
    keyHighPass.prepare (spec);
    keyHighPass.setMode (juce::dsp::LadderFilterMode::HPF24);

    // 8
    for (auto* gain : { &inputGain, &outputGain, &dryGain, &wetGain })
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (0.02);
    }

    // 9
    for (auto& window : rmsWindows)
        window.prepare ((float) sampleRate, (float) maximumExpectedSamplesPerBlock, rmsWindowMs);

    // 10
    if (levelFollowers[0] != nullptr)
    {
        for (auto& follower : levelFollowers)
            follower->setSampleRate ((float) sampleRate);
    }
    else
    {
        for (auto& follower : levelFollowers)
            follower = std::make_unique<PeakEnvelopeFollower> ((float) sampleRate);
    }

    // The copies are sized here so that processing never allocates.
    dryBuffer.setSize (numChannels, blockSize);
    keyBuffer.setSize (1, blockSize);

    int longestLatency = 0;

    for (auto& oversampler : mainOversamplers)
        longestLatency = juce::jmax (longestLatency, (int) oversampler->getLatencyInSamples());

    bypassDelay.prepare (numChannels, longestLatency);

    preparedBlockSize = blockSize;
    preparedNumChannels = numChannels;
}

void OrvanelAudioProcessor::releaseResources()
{
    for (auto* pair : { &preHighCut, &preLowCut, &postHighCut, &postLowCut })
        for (auto& filter : *pair)
            filter.reset();

    keyHighPass.reset();
}

//==============================================================================
void OrvanelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    // Never more channels than the oversamplers and copies were built for.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), preparedNumChannels);
    const auto numSamples = buffer.getNumSamples();

    // Nothing to process with before the first preparation.
    if (! isPrepared() || numChannels == 0)
        return;

    bypassDelay.push (buffer);

    // Hosts other than the AAX wrapper do not re-prepare for a longer block: cut it into slices
    // that fit. A block of zero samples still runs once (it feeds the meters).
    int start = 0;

    do
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - start);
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
        bypassDelay.process (buffer, getLatencySamples());
}

void OrvanelAudioProcessor::updateFilterCoefficients (float sampleRate) noexcept
{
    assignCoefficients (preHighCut, ArrayCoefficients::makeFirstOrderLowPass (sampleRate, designFrequency (knob4Value->load(), sampleRate)));
    assignCoefficients (preLowCut, ArrayCoefficients::makeFirstOrderHighPass (sampleRate, designFrequency (knob3Value->load(), sampleRate)));
    assignCoefficients (postHighCut, ArrayCoefficients::makeFirstOrderLowPass (sampleRate, designFrequency (knob6Value->load(), sampleRate)));
    assignCoefficients (postLowCut, ArrayCoefficients::makeFirstOrderHighPass (sampleRate, designFrequency (knob5Value->load(), sampleRate)));
}

void OrvanelAudioProcessor::processSlice (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto rate = currentSampleRate;

    // 3: applied even while switched off.
    const auto osIndex = toOversamplingIndex (osValue->load());

    if (osIndex != currentOversamplingIndex)
    {
        switchOversampling (osIndex, rate);
        currentOversamplingIndex = osIndex;
    }

    // 4
    const auto attackOn = attackValue->load() != 0.0f;
    const auto powerOn = powerValue->load() != 0.0f;
    const auto polarity = phaseValue->load() != 0.0f ? -1.0f : 1.0f;
    const auto shape = typeBValue->load() != 0.0f ? 1
                     : typeCValue->load() != 0.0f ? 2
                     : typeDValue->load() != 0.0f ? 3
                                                  : 0;

    // 5
    if (! powerOn)
        return;

    const auto smash = knob2Value->load();
    const auto mix = knob7Value->load() / 100.0f;

    // 6-8
    inputGain.setGainDecibels (knob1Value->load());
    compressor.setInputGainDecibels (smash - 1.0f);
    dryGain.setGainLinear (1.0f - mix);
    wetGain.setGainLinear (mix);

    // 9
    updateFilterCoefficients (rate);

    // 10
    keyHighPass.setMode (juce::dsp::LadderFilterMode::HPF24);
    keyHighPass.setCutoffFrequencyHz (40.0f);
    keyHighPass.setResonance (0.1f);

    // 11
    outputGain.setGainDecibels (knob8Value->load() + 10.0f);

    // A block of zero samples only feeds the RMS window and refreshes the needle.
    if (numSamples > 0)
        processSamples (buffer, attackOn, polarity, shape, smash);
    else
        rmsWindows[2].addValue (0.0f);

    // 20: a gain change that is not a number must not latch into the needle.
    const auto gainChange = (double) compressor.getGainChangeDecibels();
    const auto needle = std::isfinite (gainChange)
                          ? gainChangeToMeter (std::pow (10.0, (gainChange - 2.15) / 20.0))
                          : 0.0f;
    gainReductionMeter.store (needle, std::memory_order_relaxed);
}

void OrvanelAudioProcessor::processSamples (juce::AudioBuffer<float>& buffer, bool attackOn, float polarity,
                                            int shape, float smash) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    // 12: both copies are the untouched input. The detector reads only channel 0 of the key
    // copy, so only that channel is kept, filtered and oversampled: the results are the same.
    dryBuffer.makeCopyOf (buffer, true);
    keyBuffer.setSize (1, numSamples, false, false, true);
    keyBuffer.copyFrom (0, 0, buffer, 0, 0, numSamples);

    // The ladder filter's lookup tables index out of bounds with a non-finite sample: the
    // detector copy takes silence in its place.
    auto* keySamples = keyBuffer.getWritePointer (0);

    for (int i = 0; i < numSamples; ++i)
        keySamples[i] = std::isfinite (keySamples[i]) ? keySamples[i] : 0.0f;

    juce::dsp::AudioBlock<float> mainBlock (buffer);
    juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
    juce::dsp::AudioBlock<float> keyBlock (keyBuffer);

    // 13
    inputGain.process (juce::dsp::ProcessContextReplacing<float> (mainBlock));
    keyHighPass.process (juce::dsp::ProcessContextReplacing<float> (keyBlock));

    const auto stereo = getTotalNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2;
    auto* left = buffer.getWritePointer (0);
    auto* right = stereo ? buffer.getWritePointer (1) : nullptr;

    // 14: per channel the low-pass comes before the high-pass.
    if (stereo)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = preHighCut[0].processSample (left[i]);
            right[i] = preHighCut[1].processSample (right[i]);
            left[i] = preLowCut[0].processSample (left[i]);
            right[i] = preLowCut[1].processSample (right[i]);
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] = preLowCut[0].processSample (preHighCut[0].processSample (left[i]));
    }

    // 15
    rmsWindows[2].addValue (buffer.getRMSLevel (0, 0, numSamples));

    // 16
    if (currentOversamplingIndex == 0)
    {
        runSampleStage (mainBlock, keyBlock, shape, stereo, attackOn, smash);
    }
    else
    {
        const auto k = (size_t) currentOversamplingIndex - 1;
        auto& dryOversampler = *dryOversamplers[k];
        auto& keyOversampler = *keyOversamplers[k];
        auto& mainOversampler = *mainOversamplers[k];

        dryOversampler.processSamplesUp (dryBlock);
        const auto keyUp = keyOversampler.processSamplesUp (keyBlock);
        auto mainUp = mainOversampler.processSamplesUp (mainBlock);

        runSampleStage (mainUp, keyUp, shape, stereo, attackOn, smash);

        // The key copy is not read after this point, so it is not brought back down.
        mainOversampler.processSamplesDown (mainBlock);
        dryOversampler.processSamplesDown (dryBlock);
    }

    // 17
    if (stereo)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = postHighCut[0].processSample (left[i]);
            right[i] = postHighCut[1].processSample (right[i]);
            left[i] = postLowCut[0].processSample (left[i]) * polarity;
            right[i] = postLowCut[1].processSample (right[i]) * polarity;
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] = postLowCut[0].processSample (postHighCut[0].processSample (left[i])) * polarity;
    }

    // 18
    dryGain.process (juce::dsp::ProcessContextReplacing<float> (dryBlock));
    wetGain.process (juce::dsp::ProcessContextReplacing<float> (mainBlock));

    for (size_t channel = 0; channel < mainBlock.getNumChannels(); ++channel)
        juce::FloatVectorOperations::add (mainBlock.getChannelPointer (channel),
                                          dryBlock.getChannelPointer (channel),
                                          (int) juce::jmin (mainBlock.getNumSamples(), dryBlock.getNumSamples()));

    // 19
    outputGain.process (juce::dsp::ProcessContextReplacing<float> (mainBlock));

}

void OrvanelAudioProcessor::runSampleStage (juce::dsp::AudioBlock<float>& main,
                                            const juce::dsp::AudioBlock<float>& key,
                                            int shape, bool stereo, bool attackOn, float smash) noexcept
{
    if (main.getNumSamples() == 0)
        return;

    // These settings are the same for every sample of the block; setting them once gives the
    // compressor exactly the state that setting them before each sample would.
    compressor.setAttackIndex (attackOn ? 8 : 7);
    compressor.setUseKeyInput (attackOn);
    compressor.setOutputGainDecibels (attackOn ? smash / 1.5f : smash / 12.0f);

    switch ((stereo ? 4 : 0) + shape)
    {
        case 0: runSampleStage<0, false> (main, key, attackOn, smash); break;
        case 1: runSampleStage<1, false> (main, key, attackOn, smash); break;
        case 2: runSampleStage<2, false> (main, key, attackOn, smash); break;
        case 3: runSampleStage<3, false> (main, key, attackOn, smash); break;
        case 4: runSampleStage<0, true> (main, key, attackOn, smash); break;
        case 5: runSampleStage<1, true> (main, key, attackOn, smash); break;
        case 6: runSampleStage<2, true> (main, key, attackOn, smash); break;
        case 7: runSampleStage<3, true> (main, key, attackOn, smash); break;
        default: break;
    }
}

template <int Shape, bool Stereo>
void OrvanelAudioProcessor::runSampleStage (juce::dsp::AudioBlock<float>& main,
                                            const juce::dsp::AudioBlock<float>& key,
                                            bool attackOn, float smash) noexcept
{
    const auto numSamples = main.getNumSamples();
    const auto* keySamples = key.getChannelPointer (0);
    const auto keyScale = smash * 0.25f;
    auto* left = main.getChannelPointer (0);
    auto* right = Stereo ? main.getChannelPointer (1) : nullptr;
    auto& leftFollower = *levelFollowers[0];
    auto& rightFollower = *levelFollowers[1];

    for (size_t i = 0; i < numSamples; ++i)
    {
        // The key is the left channel of the filtered copy, in stereo as in mono.
        const auto keySample = attackOn ? keySamples[i] * keyScale : 0.0f;

        if constexpr (Stereo)
        {
            left[i] = shapeSample<Shape> (left[i]);
            right[i] = shapeSample<Shape> (right[i]);
            compressor.processStereo (left[i], right[i], keySample);
            meterLevelsB[0].primaryLevel.store (leftFollower.process (left[i]), std::memory_order_relaxed);
            meterLevelsB[1].primaryLevel.store (rightFollower.process (right[i]), std::memory_order_relaxed);
        }
        else
        {
            left[i] = shapeSample<Shape> (left[i]);
            compressor.processMono (left[i], keySample);
            meterLevelsB[0].primaryLevel.store (leftFollower.process (left[i]), std::memory_order_relaxed);
        }
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvanelAudioProcessor();
}
