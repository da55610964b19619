#pragma once

#include "engine/CompressorUnit.h"
#include "processor/MeterLevelPair.h"
#include "processor/PeakEnvelopeFollower.h"
#include "processor/RmsWindow.h"
#include "processor/dsp/FirstOrderFilter.h"
#include "processor/dsp/HalfBandOversampler.h"
#include "processor/dsp/KeyHighPass.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

/** What the chain reads from the parameters, once per block. */
struct ChainSettings
{
    float inputGainDecibels = 0.0f;   // "Crust"
    float smash = 0.0f;
    float preLowPassHz = 20000.0f;
    float preHighPassHz = 20.0f;
    float postLowPassHz = 20000.0f;
    float postHighPassHz = 20.0f;
    float mix = 1.0f;                 // 0..1
    float outputGainDecibels = 0.0f;  // already including the +10 dB offset
    bool attackOn = true;
    float polarity = 1.0f;
    int shape = 0;                    // 0 type I (no curve) .. 3 type IV
};

/** The whole audio path between the host buffer and the meters: input gain, pre filters,
    oversampling, waveshaper and compressor, post filters, polarity, mix and output gain, with
    the dry and key copies beside it. Plain DSP: the processor owns it, feeds it the parameter
    values and reports the latency it gives. */
class SignalChain
{
public:
    static constexpr int numOversamplingChoices = 4;

    // The followers publish the output levels as the primary levels of the two pairs.
    explicit SignalChain (MeterLevelPair (&outputMeters)[2]);
    ~SignalChain();

    // Allocates everything processing needs; blockSize is the longest block process() takes.
    // The compressor's rate follows with setOversampling().
    void prepare (double sampleRate, int blockSize, int numChannels);
    void release() noexcept;

    // Prepares the compressor for the host rate times the factor of the index and clears the
    // index's oversamplers, so that they do not resume from the state of their last use. On the
    // audio thread (or wherever process() runs), between blocks.
    void setOversampling (int index, double sampleRate) noexcept;
    // Whole samples of delay that the index adds (0 for "off"). Needs a preparation.
    int getLatencySamples (int oversamplingIndex) const noexcept;

    // At most the prepared block size (the caller cuts longer blocks; a longer one is left as
    // it came); channel 0 (mono) or channels 0 and 1 are processed.
    void process (juce::AudioBuffer<float>& buffer, const ChainSettings& settings, int oversamplingIndex,
                  bool stereo) noexcept;

    bool isPrepared() const noexcept { return levelFollowers[0] != nullptr; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }
    int getPreparedNumChannels() const noexcept { return preparedNumChannels; }

    CompressorUnit& getCompressor() noexcept { return compressor; }
    const CompressorUnit& getCompressor() const noexcept { return compressor; }
    std::array<RmsWindow, 4>& getRmsWindows() noexcept { return rmsWindows; }
    const std::array<RmsWindow, 4>& getRmsWindows() const noexcept { return rmsWindows; }

private:
    using FilterPair = veltdsp::FirstOrderFilterBank<2>;
    // Main left and right, dry left and right, key: one pass serves all five.
    using Oversampler = veltdsp::HalfBandOversampler<5>;
    // Mono: main, dry, key and the dry copy again. Four live lanes are one SSE vector; three of
    // the five above cost more than all five (the other two are kept aside and put back).
    using MonoOversampler = veltdsp::HalfBandOversampler<4>;

    // The last value something was derived from, bit for bit: a value that did not move costs
    // no filter design, power or exponential again. Equal bits give equal results, so skipping
    // the work changes nothing.
    class LastValue
    {
    public:
        // True when value is not the one remembered (or none is); remembers it.
        bool changes (float value) noexcept
        {
            std::uint32_t bits;
            std::memcpy (&bits, &value, sizeof bits);

            if (known && bits == last)
                return false;

            known = true;
            last = bits;
            return true;
        }

        void forget() noexcept { known = false; }

    private:
        std::uint32_t last = 0;
        bool known = false;
    };

    void forgetDerivedValues() noexcept;
    void updateFilterCoefficients (const ChainSettings& settings) noexcept;
    // Pre filters, key filter, up-sampling (with an oversampler), waveshaper, compressor, level
    // followers and, without an oversampler, post filters over the host block: main after the
    // input gain, the key copy not yet filtered. Returns the RMS level of channel 0 after the
    // pre filters.
    template <int NumChannels, bool Oversampled, typename Lanes>
    float runSampleStage (float* const* main, float* const* dry, float* key, int numHostSamples,
                          Lanes* oversampler, const ChainSettings& settings) noexcept;

    CompressorUnit compressor;

    // Lane 0 serves the left (or mono) channel, lane 1 the right.
    FilterPair preHighCut;
    FilterPair preLowCut;
    FilterPair postHighCut;
    FilterPair postLowCut;
    veltdsp::KeyHighPass keyHighPass;

    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> keyBuffer;

    // 2x, 4x, 8x; the stereo ones only when prepared for two channels or more.
    std::array<std::unique_ptr<Oversampler>, 3> oversamplers;
    std::array<std::unique_ptr<MonoOversampler>, 3> monoOversamplers;

    std::array<std::unique_ptr<PeakEnvelopeFollower>, 4> levelFollowers;
    std::array<RmsWindow, 4> rmsWindows;

    juce::dsp::Gain<float> inputGain;
    juce::dsp::Gain<float> outputGain;
    juce::dsp::Gain<float> dryGain;
    juce::dsp::Gain<float> wetGain;

    MeterLevelPair (&outputMeters)[2];

    // What the settings derived last: four filter frequencies, the two host-rate gains in dB,
    // the compressor's input and output gains in dB and its attack index.
    LastValue preLowPassHz, preHighPassHz, postLowPassHz, postHighPassHz;
    LastValue inputGainDecibels, outputGainDecibels;
    LastValue compressorInputDecibels, compressorOutputDecibels, attackIndex;
    // The key filter's fixed settings, given on the first block after each preparation (the
    // filter glides to them from its preparation, as when they are given on every block).
    bool keyFilterSet = false;

    float sampleRate = 44100.0f;
    int preparedBlockSize = 0;
    int preparedNumChannels = 0;

    JUCE_DECLARE_NON_COPYABLE (SignalChain)
};
