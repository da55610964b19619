#include "processor/SignalChain.h"

#include "engine/BlockKernels.h"

#include <cmath>

namespace
{
using veltdsp::FirstOrderCoefficients;

constexpr int rmsWindowMs = 300;

// First-order designs fall apart at half the rate and above (below ~44.1 kHz the upper ends of
// the ranges get there), so the design frequency stops just short of it.
float designFrequency (float frequency, float sampleRate) noexcept
{
    return juce::jmin (frequency, 0.49f * sampleRate);
}

// One glitch upstream must not poison the filter and oversampler states for good.
void replaceNonFiniteWithSilence (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = std::isfinite (samples[i]) ? samples[i] : 0.0f;
}
} // namespace

SignalChain::SignalChain (MeterLevelPair (&meters)[2]) : outputMeters (meters) {}

SignalChain::~SignalChain() = default;

void SignalChain::prepare (double rate, int blockSize, int numChannels)
{
    // Every preparation builds all factors, so a later change of factor finds its set ready.
    // A buffer of one channel takes the mono path, whatever the preparation.
    for (size_t i = 0; i < oversamplers.size(); ++i)
    {
        oversamplers[i] = numChannels >= 2 ? std::make_unique<Oversampler>() : nullptr;
        monoOversamplers[i] = std::make_unique<MonoOversampler>();

        if (oversamplers[i] != nullptr)
            oversamplers[i]->prepare ((int) i + 1, blockSize);

        monoOversamplers[i]->prepare ((int) i + 1, blockSize);
    }

    sampleRate = (float) rate;
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, (juce::uint32) numChannels };

    for (auto* pair : { &preHighCut, &preLowCut, &postHighCut, &postLowCut })
        pair->reset();

    // Ratio and release stay like this for the chain's whole life.
    compressor.setAttackIndex (1);
    compressor.setRatioIndex (6);
    compressor.setReleaseIndex (6);
    compressor.setInputGainDecibels (0.0f);

    keyHighPass.reset();
    keyHighPass.prepare (rate);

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
    forgetDerivedValues();
}

void SignalChain::forgetDerivedValues() noexcept
{
    // The rate, the compressor's settings and the key filter's may all have been set anew.
    for (auto* value : { &preLowPassHz, &preHighPassHz, &postLowPassHz, &postHighPassHz, &inputGainDecibels,
                         &outputGainDecibels, &compressorInputDecibels, &compressorOutputDecibels, &attackIndex })
        value->forget();

    keyFilterSet = false;
}

void SignalChain::release() noexcept
{
    for (auto* pair : { &preHighCut, &preLowCut, &postHighCut, &postLowCut })
        pair->reset();

    keyHighPass.reset();
}

void SignalChain::setOversampling (int index, double rate) noexcept
{
    compressor.prepare ((float) (rate * (1 << index)));
    // The attack coefficient was just derived again, from the same time.
    attackIndex.forget();

    // Resumed from its last use, the set would replay the tail of audio long gone.
    if (index > 0 && oversamplers[(size_t) index - 1] != nullptr)
        oversamplers[(size_t) index - 1]->reset();

    if (index > 0 && monoOversamplers[(size_t) index - 1] != nullptr)
        monoOversamplers[(size_t) index - 1]->reset();
}

int SignalChain::getLatencySamples (int index) const noexcept
{
    // Both sets have the same filters.
    if (index <= 0 || monoOversamplers[(size_t) index - 1] == nullptr)
        return 0;

    return (int) monoOversamplers[(size_t) index - 1]->getLatencyInSamples();
}

void SignalChain::updateFilterCoefficients (const ChainSettings& settings) noexcept
{
    // The coefficients depend on nothing else: the rate changes only with a preparation, which
    // forgets the frequencies.
    const auto rate = sampleRate;

    if (preLowPassHz.changes (settings.preLowPassHz))
        preHighCut.setCoefficients (FirstOrderCoefficients::lowPass (rate, designFrequency (settings.preLowPassHz, rate)));

    if (preHighPassHz.changes (settings.preHighPassHz))
        preLowCut.setCoefficients (FirstOrderCoefficients::highPass (rate, designFrequency (settings.preHighPassHz, rate)));

    if (postLowPassHz.changes (settings.postLowPassHz))
        postHighCut.setCoefficients (FirstOrderCoefficients::lowPass (rate, designFrequency (settings.postLowPassHz, rate)));

    if (postHighPassHz.changes (settings.postHighPassHz))
        postLowCut.setCoefficients (FirstOrderCoefficients::highPass (rate, designFrequency (settings.postHighPassHz, rate)));
}

void SignalChain::process (juce::AudioBuffer<float>& buffer, const ChainSettings& settings, int osIndex,
                           bool stereo) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto mix = settings.mix;

    // The processor cuts host blocks to the prepared length: the copies and the oversamplers
    // hold no more.
    jassert (numSamples <= preparedBlockSize);

    if (numSamples > preparedBlockSize)
        return;

    // Only what moved is derived again: a gain given its current target again does nothing, and
    // a filter given the coefficients it holds keeps them.
    if (inputGainDecibels.changes (settings.inputGainDecibels))
        inputGain.setGainDecibels (settings.inputGainDecibels);

    if (compressorInputDecibels.changes (settings.smash - 1.0f))
        compressor.setInputGainDecibels (settings.smash - 1.0f);

    dryGain.setGainLinear (1.0f - mix);
    wetGain.setGainLinear (mix);
    updateFilterCoefficients (settings);

    if (! keyFilterSet)
    {
        keyHighPass.setCutoffFrequencyHz (40.0f);
        keyHighPass.setResonance (0.1f);
        keyFilterSet = true;
    }

    if (outputGainDecibels.changes (settings.outputGainDecibels))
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
    keyBuffer.copyFrom (0, 0, buffer, 0, 0, numSamples);

    juce::dsp::AudioBlock<float> mainBlock (buffer);
    juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
    auto* key = keyBuffer.getWritePointer (0);

    // At rest the gain is one product per sample, as dsp::Gain computes it.
    if (inputGain.isSmoothing())
        inputGain.process (juce::dsp::ProcessContextReplacing<float> (mainBlock));
    else
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel), inputGain.getGainLinear(), numSamples);

    const auto numChannels = stereo ? 2 : 1;
    float* main[] = { buffer.getWritePointer (0), stereo ? buffer.getWritePointer (1) : nullptr };

    float* dry[] = { dryBuffer.getWritePointer (0), stereo ? dryBuffer.getWritePointer (1) : nullptr };
    jassert (osIndex >= 0 && osIndex < numOversamplingChoices);
    const auto index = juce::jlimit (0, numOversamplingChoices - 1, osIndex);
    const auto setIndex = (size_t) juce::jmax (0, index - 1);
    auto* stereoOversampler = index > 0 && stereo ? oversamplers[setIndex].get() : nullptr;
    auto* monoOversampler = index > 0 && ! stereo ? monoOversamplers[setIndex].get() : nullptr;
    // Channel count and oversampling fixed at compile time: the per-frame bookkeeping folds away.
    const auto run = [&] (auto stage, auto* lanes) { return (this->*stage) (main, dry, key, numSamples, lanes, settings); };
    const auto filteredRms = stereoOversampler != nullptr ? run (&SignalChain::runSampleStage<2, true, Oversampler>, stereoOversampler)
                           : monoOversampler != nullptr   ? run (&SignalChain::runSampleStage<1, true, MonoOversampler>, monoOversampler)
                           : stereo ? run (&SignalChain::runSampleStage<2, false, Oversampler>, stereoOversampler)
                                    : run (&SignalChain::runSampleStage<1, false, MonoOversampler>, monoOversampler);
    rmsWindows[2].addValue (filteredRms);

    // The key copy is not read after this point, so it is not brought back down. The dry copy
    // passes the same filters as the processed signal, so it carries the same delay.
    if (stereoOversampler != nullptr)
    {
        float* down[] = { main[0], main[1], dry[0], dry[1] };
        stereoOversampler->processLeadingLanesDown (down, 4, numSamples);
    }
    else if (monoOversampler != nullptr)
    {
        float* down[] = { main[0], dry[0] };
        monoOversampler->processLeadingLanesDown (down, 2, numSamples);
    }

    if (stereoOversampler != nullptr || monoOversampler != nullptr)
        FilterPair::processInSeries (main, numChannels, numSamples, postHighCut, postLowCut);

    const auto numMixChannels = (int) mainBlock.getNumChannels();

    // With no gain moving, polarity, mix and output gain are one pass over the block with the
    // same products and sum, rounded as the separate passes round them.
    if (! (dryGain.isSmoothing() || wetGain.isSmoothing() || outputGain.isSmoothing()))
    {
        const auto dryLinear = dryGain.getGainLinear();
        const auto wetLinear = wetGain.getGainLinear();
        const auto outputLinear = outputGain.getGainLinear();

        for (int channel = 0; channel < numMixChannels; ++channel)
        {
            auto* out = buffer.getWritePointer (channel);
            const auto* in = dryBuffer.getReadPointer (channel);
            const auto polarity = channel < numChannels ? settings.polarity : 1.0f;

            for (int i = 0; i < numSamples; ++i)
                out[i] = ((out[i] * polarity) * wetLinear + in[i] * dryLinear) * outputLinear;
        }

        return;
    }

    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::multiply (main[channel], settings.polarity, numSamples);

    dryGain.process (juce::dsp::ProcessContextReplacing<float> (dryBlock));
    wetGain.process (juce::dsp::ProcessContextReplacing<float> (mainBlock));

    for (int channel = 0; channel < numMixChannels; ++channel)
        juce::FloatVectorOperations::add (mainBlock.getChannelPointer ((size_t) channel),
                                          dryBlock.getChannelPointer ((size_t) channel),
                                          (int) juce::jmin (mainBlock.getNumSamples(), dryBlock.getNumSamples()));

    outputGain.process (juce::dsp::ProcessContextReplacing<float> (mainBlock));
}

template <int NumChannels, bool Oversampled, typename Lanes>
float SignalChain::runSampleStage (float* const* main, float* const* dry, float* hostKey, int numHostSamples,
                                   Lanes* oversampler, const ChainSettings& settings) noexcept
{
    const auto attackOn = settings.attackOn;
    const auto smash = settings.smash;
    const auto keyScale = smash * 0.25f;
    constexpr auto stereo = NumChannels > 1;
    const auto factor = Oversampled ? oversampler->getFactor() : 1;
    const auto numFrames = numHostSamples * factor;

    // The same for every sample of the block: setting them once gives the compressor exactly the
    // state that setting them before each sample would; and unless they moved since the last
    // block, the compressor already has them.
    const auto attack = attackOn ? 8 : 7;
    const auto makeUpDecibels = attackOn ? smash / 1.5f : smash / 12.0f;

    if (attackIndex.changes ((float) attack))
        compressor.setAttackIndex (attack);

    compressor.setUseKeyInput (attackOn);

    if (compressorOutputDecibels.changes (makeUpDecibels))
        compressor.setOutputGainDecibels (makeUpDecibels);

    // The key filter runs first, over the whole block, in a loop of its own: its recursion is the
    // longest, and beside the others in one loop it costs more than alone. The pre filters, the
    // compressor's frame-by-frame recursions, the level followers and (without oversampling) the
    // post filters each wait on their own previous sample: in one loop they overlap. The main
    // signal is filtered (and the block up-sampled or shaped) a chunk ahead of the compressor;
    // the followers and post filters, which see the signal after the compressor, run a chunk
    // behind it. The results are those of one stage after the other: the oversampler snaps its
    // states to zero after the block's last part only, as after a whole block.
    //
    // The compressor works in chunks of `chunk` frames (hostPerChunk host samples):
    //
    //   before it          filter the key of the whole block; filter the host samples of
    //                      chunk 0; ready chunk 0 (up-sample or shape, scale the key)
    //   frames of chunk c  filter the host samples of chunk c + 1, one at each host sample's
    //                      first frame; follow frame f - chunk (chunk c - 1)
    //   last frame of c    ready chunk c + 1: the compressor reads its signal and key when it
    //                      starts it
    //   end of chunk c     the compressor writes chunk c back: from here on it can be followed
    //   after it           follow the last chunk
    // Per channel the low-pass comes before the high-pass.
    FilterPair::Series<NumChannels, FilterPair, FilterPair> preFilters (preHighCut, preLowCut);
    FilterPair::Series<NumChannels, FilterPair, FilterPair> postFilters (postHighCut, postLowCut);
    // Of channel 0 after the pre filters, summed as AudioBuffer::getRMSLevel does.
    double sumOfSquares = 0.0;
    auto levels = [this]
    {
        if constexpr (stereo)
            return PeakEnvelopeFollower::PairStepper (*levelFollowers[0], *levelFollowers[1]);
        else
            return PeakEnvelopeFollower::Stepper (*levelFollowers[0]);
    }();
    // Without oversampling, shorter chunks: the pre filters' first chunk and the followers' last
    // run outside the shared loop, and at the host rate the loop's work is light enough that the
    // chunks' own overhead costs less than that.
    constexpr auto chunk = Oversampled ? CompressorUnit::blockFrames : 64;
    // The compressor's scratch holds blockFrames frames, and a chunk holds whole host samples
    // at the highest factor.
    static_assert (chunk >= 1 && chunk <= CompressorUnit::blockFrames);
    static_assert (chunk % (1 << (numOversamplingChoices - 1)) == 0);
    auto factorShift = 0;

    if constexpr (Oversampled)
        while ((1 << factorShift) < factor)
            ++factorShift;

    const auto hostPerChunk = chunk >> factorShift;
    const auto factorMask = factor - 1;
    jassert ((hostPerChunk << factorShift) == chunk);

    // What the compressor runs on: the host block, or the up-sampled one. The key is the left
    // channel of the filtered copy, in stereo as in mono; it is not read after this stage, so it
    // is scaled in place.
    auto* const* up = Oversampled ? oversampler->getUpsampledChannels() : nullptr;
    const auto keyLane = stereo ? 4 : 2;
    auto* left = up != nullptr ? up[0] : main[0];
    auto* right = stereo ? (up != nullptr ? up[1] : main[1]) : nullptr;
    auto* key = up != nullptr ? up[keyLane] : hostKey;

    // Oversampled, the key is scaled after up-sampling; unkeyed, it is not read.
    const auto hostKeyScale = attackOn && factor == 1 ? keyScale : 1.0f;

    // Host samples filtered and chunks readied so far: the schedule's checks.
    int hostSamplesFiltered = 0, readied = 0;

    const auto filterHostSample = [&] (int h)
    {
        jassert (h == hostSamplesFiltered);
        ++hostSamplesFiltered;
        preFilters (main, h);
        const auto sample = main[0][h];
        sumOfSquares += sample * sample;
    };

    const auto shape = [&] (int start, int length)
    {
        engine::applyTypeCurve (settings.shape, left + start, length);

        if (stereo)
            engine::applyTypeCurve (settings.shape, right + start, length);
    };

    // Up-samples one chunk of main, dry and the filtered key, and shapes it.
    const auto upsample = [&] (int chunkIndex)
    {
        const auto start = chunkIndex * hostPerChunk;
        const auto length = std::min (hostPerChunk, numHostSamples - start);
        const float* lanes[5] = { main[0] + start, dry[0] + start, hostKey + start, dry[0] + start };

        if (stereo)
        {
            lanes[1] = main[1] + start;
            lanes[2] = dry[0] + start;
            lanes[3] = dry[1] + start;
            lanes[4] = hostKey + start;
        }

        oversampler->processSamplesUp (lanes, stereo ? 5 : 4, length, start + length == numHostSamples, start);

        shape (start * factor, length * factor);

        if (attackOn)
            juce::FloatVectorOperations::multiply (key + start * factor, keyScale, length * factor);
    };

    // Without oversampling the compressor works on the host block itself: the post filters
    // follow it there.
    const auto follow = [&] (int i)
    {
        if constexpr (stereo)
            levels (left[i], right[i]);
        else
            levels (left[i]);

        if constexpr (! Oversampled)
            postFilters (main, i);
    };

    // Readies a chunk for the compressor once its host samples are filtered.
    const auto prepareChunk = [&] (int chunkIndex)
    {
        // In order, and only once all of the chunk's host samples are filtered.
        jassert (chunkIndex == readied && hostSamplesFiltered >= std::min ((chunkIndex + 1) * hostPerChunk, numHostSamples));
        ++readied;

        if constexpr (Oversampled)
            upsample (chunkIndex);
        else
            shape (chunkIndex * chunk, std::min (chunk, numFrames - chunkIndex * chunk));
    };

    keyHighPass.process (hostKey, numHostSamples);

    if (hostKeyScale != 1.0f)
        juce::FloatVectorOperations::multiply (hostKey, hostKeyScale, numHostSamples);

    for (int h = 0; h < std::min (hostPerChunk, numHostSamples); ++h)
        filterHostSample (h);

    prepareChunk (0);
    int followed = 0;

    compressor.processBlock (left, right, attackOn ? key : nullptr, numFrames, [&] (int frame)
    {
        if ((frame & factorMask) == 0)
        {
            const auto h = (frame >> factorShift) + hostPerChunk;

            if (h < numHostSamples)
                filterHostSample (h);
        }

        if (frame % chunk == chunk - 1 && ((frame + 1) >> factorShift) < numHostSamples)
            prepareChunk (frame / chunk + 1);

        // Exactly one chunk behind: the frame followed is in a chunk the compressor has written.
        if (frame >= chunk)
        {
            jassert (followed == frame - chunk);
            follow (followed++);
        }
    }, chunk);

    jassert (hostSamplesFiltered == numHostSamples && readied == (numFrames + chunk - 1) / chunk);

    while (followed < numFrames)
        follow (followed++);

    preFilters.finish();
    postFilters.finish();
    levels.finish();

    // The meters show the envelopes where the block ends. Stored once: an atomic store in the
    // frame loop keeps the compiler from holding the loop's other state in registers across it.
    for (size_t channel = 0; channel < (size_t) NumChannels; ++channel)
        outputMeters[channel].primaryLevel.store (levelFollowers[channel]->getEnvelope(), std::memory_order_relaxed);

    return static_cast<float> (std::sqrt (sumOfSquares / numHostSamples));
}
