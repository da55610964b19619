#include "processor/SignalChain.h"

#include <cmath>

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
using Coefficients = juce::dsp::IIR::Coefficients<float>;

constexpr double constructionSampleRate = 44100.0;
constexpr int rmsWindowMs = 300;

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

// The arctangent curves of types II to IV saturate at +-1, +-0.5 and +-0.25; type I is no curve.
void shapeSamples (int shape, float* samples, int numSamples) noexcept
{
    const auto drive = shape == 1 ? 2.0f : shape == 2 ? 5.0f : 10.0f;
    const auto scale = shape == 1 ? 1.0f : shape == 2 ? 0.5f : 0.25f;

    if (shape == 0)
        return;

    for (int i = 0; i < numSamples; ++i)
        samples[i] = shape == 1 ? std::atan (drive * samples[i]) * twoOverPi
                                : std::atan (drive * samples[i]) * twoOverPi * scale;
}

// One glitch upstream must not poison the filter and oversampler states for good.
void replaceNonFiniteWithSilence (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = std::isfinite (samples[i]) ? samples[i] : 0.0f;
}
} // namespace

SignalChain::SignalChain()
    : preHighCut (makeFilterPair (&Coefficients::makeFirstOrderLowPass, 20000.0f)),
      preLowCut (makeFilterPair (&Coefficients::makeFirstOrderHighPass, 20.0f)),
      postHighCut (makeFilterPair (&Coefficients::makeFirstOrderLowPass, 20000.0f)),
      postLowCut (makeFilterPair (&Coefficients::makeFirstOrderHighPass, 20.0f))
{
}

SignalChain::~SignalChain() = default;

void SignalChain::prepare (double rate, int blockSize, int numChannels)
{
    // Every preparation builds all nine, so a later change of factor finds its set ready.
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

    sampleRate = (float) rate;
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, (juce::uint32) numChannels };

    for (auto* pair : { &preHighCut, &preLowCut, &postHighCut, &postLowCut })
        for (auto& filter : *pair)
            filter.reset();

    // Ratio and release stay like this for the chain's whole life.
    compressor.setAttackIndex (1);
    compressor.setRatioIndex (6);
    compressor.setReleaseIndex (6);
    compressor.setInputGainDecibels (0.0f);

    keyHighPass.reset();
    keyHighPass.prepare (spec);
    keyHighPass.setMode (juce::dsp::LadderFilterMode::HPF24);

    for (auto* gain : { &inputGain, &outputGain, &dryGain, &wetGain })
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (0.02);
    }

    for (auto& window : rmsWindows)
        window.prepare ((float) rate, (float) blockSize, rmsWindowMs);

    if (levelFollowers[0] != nullptr)
    {
        for (auto& follower : levelFollowers)
            follower->setSampleRate ((float) rate);
    }
    else
    {
        for (auto& follower : levelFollowers)
            follower = std::make_unique<PeakEnvelopeFollower> ((float) rate);
    }

    // Sized here so that processing never allocates.
    dryBuffer.setSize (numChannels, blockSize);
    keyBuffer.setSize (1, blockSize);

    preparedBlockSize = blockSize;
    preparedNumChannels = numChannels;
}

void SignalChain::release() noexcept
{
    for (auto* pair : { &preHighCut, &preLowCut, &postHighCut, &postLowCut })
        for (auto& filter : *pair)
            filter.reset();

    keyHighPass.reset();
}

void SignalChain::setOversampling (int index, double rate) noexcept
{
    compressor.prepare ((float) (rate * (1 << index)));
}

int SignalChain::getLatencySamples (int index) const noexcept
{
    if (index <= 0 || mainOversamplers[(size_t) index - 1] == nullptr)
        return 0;

    return (int) mainOversamplers[(size_t) index - 1]->getLatencyInSamples();
}

void SignalChain::updateFilterCoefficients (const ChainSettings& settings) noexcept
{
    const auto rate = sampleRate;
    assignCoefficients (preHighCut, ArrayCoefficients::makeFirstOrderLowPass (rate, designFrequency (settings.preLowPassHz, rate)));
    assignCoefficients (preLowCut, ArrayCoefficients::makeFirstOrderHighPass (rate, designFrequency (settings.preHighPassHz, rate)));
    assignCoefficients (postHighCut, ArrayCoefficients::makeFirstOrderLowPass (rate, designFrequency (settings.postLowPassHz, rate)));
    assignCoefficients (postLowCut, ArrayCoefficients::makeFirstOrderHighPass (rate, designFrequency (settings.postHighPassHz, rate)));
}

void SignalChain::process (juce::AudioBuffer<float>& buffer, const ChainSettings& settings, int osIndex,
                           bool stereo) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto mix = settings.mix;

    inputGain.setGainDecibels (settings.inputGainDecibels);
    compressor.setInputGainDecibels (settings.smash - 1.0f);
    dryGain.setGainLinear (1.0f - mix);
    wetGain.setGainLinear (mix);
    updateFilterCoefficients (settings);

    keyHighPass.setMode (juce::dsp::LadderFilterMode::HPF24);
    keyHighPass.setCutoffFrequencyHz (40.0f);
    keyHighPass.setResonance (0.1f);

    outputGain.setGainDecibels (settings.outputGainDecibels);

    // A block of zero samples only feeds the RMS window.
    if (numSamples == 0)
    {
        rmsWindows[2].addValue (0.0f);
        return;
    }

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        replaceNonFiniteWithSilence (buffer.getWritePointer (channel), numSamples);

    // Both copies are the untouched input. The detector reads only channel 0 of the key copy,
    // so only that channel is kept, filtered and oversampled.
    dryBuffer.makeCopyOf (buffer, true);
    keyBuffer.setSize (1, numSamples, false, false, true);
    keyBuffer.copyFrom (0, 0, buffer, 0, 0, numSamples);

    juce::dsp::AudioBlock<float> mainBlock (buffer);
    juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
    juce::dsp::AudioBlock<float> keyBlock (keyBuffer);

    inputGain.process (juce::dsp::ProcessContextReplacing<float> (mainBlock));
    keyHighPass.process (juce::dsp::ProcessContextReplacing<float> (keyBlock));

    auto* left = buffer.getWritePointer (0);
    auto* right = stereo ? buffer.getWritePointer (1) : nullptr;

    // Per channel the low-pass comes before the high-pass.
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

    rmsWindows[2].addValue (buffer.getRMSLevel (0, 0, numSamples));

    if (osIndex == 0)
    {
        runSampleStage (mainBlock, keyBlock, settings, stereo);
    }
    else
    {
        const auto k = (size_t) osIndex - 1;
        auto& dryOversampler = *dryOversamplers[k];
        auto& keyOversampler = *keyOversamplers[k];
        auto& mainOversampler = *mainOversamplers[k];

        dryOversampler.processSamplesUp (dryBlock);
        const auto keyUp = keyOversampler.processSamplesUp (keyBlock);
        auto mainUp = mainOversampler.processSamplesUp (mainBlock);

        runSampleStage (mainUp, keyUp, settings, stereo);

        // The key copy is not read after this point, so it is not brought back down.
        mainOversampler.processSamplesDown (mainBlock);
        dryOversampler.processSamplesDown (dryBlock);
    }

    const auto polarity = settings.polarity;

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

    dryGain.process (juce::dsp::ProcessContextReplacing<float> (dryBlock));
    wetGain.process (juce::dsp::ProcessContextReplacing<float> (mainBlock));

    for (size_t channel = 0; channel < mainBlock.getNumChannels(); ++channel)
        juce::FloatVectorOperations::add (mainBlock.getChannelPointer (channel),
                                          dryBlock.getChannelPointer (channel),
                                          (int) juce::jmin (mainBlock.getNumSamples(), dryBlock.getNumSamples()));

    outputGain.process (juce::dsp::ProcessContextReplacing<float> (mainBlock));
}

void SignalChain::runSampleStage (juce::dsp::AudioBlock<float>& main, juce::dsp::AudioBlock<float> key,
                                  const ChainSettings& settings, bool stereo) noexcept
{
    const auto attackOn = settings.attackOn;
    const auto smash = settings.smash;
    const auto numFrames = (int) main.getNumSamples();
    auto* left = main.getChannelPointer (0);
    auto* right = stereo ? main.getChannelPointer (1) : nullptr;

    shapeSamples (settings.shape, left, numFrames);

    if (stereo)
        shapeSamples (settings.shape, right, numFrames);

    // The same for every sample of the block: setting them once gives the compressor exactly the
    // state that setting them before each sample would.
    compressor.setAttackIndex (attackOn ? 8 : 7);
    compressor.setUseKeyInput (attackOn);
    compressor.setOutputGainDecibels (attackOn ? smash / 1.5f : smash / 12.0f);

    // The key is the left channel of the filtered copy, in stereo as in mono. The copy is not
    // read after this stage, so it is scaled in place.
    auto* keySamples = key.getChannelPointer (0);

    if (attackOn)
        juce::FloatVectorOperations::multiply (keySamples, smash * 0.25f, numFrames);

    if (stereo)
    {
        for (int i = 0; i < numFrames; ++i)
            compressor.processStereo (left[i], right[i], attackOn ? keySamples[i] : 0.0f);
    }
    else
    {
        for (int i = 0; i < numFrames; ++i)
            compressor.processMono (left[i], attackOn ? keySamples[i] : 0.0f);
    }

    // The followers see the signal right after the compressor, at the oversampled rate.
    auto& leftFollower = *levelFollowers[0];

    for (int i = 0; i < numFrames; ++i)
        outputMeters[0].primaryLevel.store (leftFollower.process (left[i]), std::memory_order_relaxed);

    if (stereo)
    {
        auto& rightFollower = *levelFollowers[1];

        for (int i = 0; i < numFrames; ++i)
            outputMeters[1].primaryLevel.store (rightFollower.process (right[i]), std::memory_order_relaxed);
    }
}
