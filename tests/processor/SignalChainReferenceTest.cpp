// The processed output and the meters against a model of the chain written here from its formulas:
// linear gain ramps, bilinear first-order sections, the arctangent curves, the compressor engine's
// smoothers, gain computer, keyed detector and saturation, the level followers, the dry/wet mix and
// the output gain. JUCE's own oversampler and ladder filter stand in for those two stages, so the
// model pins what they compute, not which class computes it.
#include "ProcessorTestSupport.h"
#include "tests/engine/EveryTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>

using namespace processor_test;

namespace
{
// One-pole smoother that snaps once a step stops changing the value.
struct ModelSmoother
{
    float rate = 44100.0f, timeMs = 20.0f, coefficient = 1.0f, current = 0.0f, previous = -1.0f, k = -4.605f;

    ModelSmoother (float start, float ms) : timeMs (ms), current (start) { update(); }

    void update()
    {
        coefficient = timeMs == 0.0f ? 1.0f : 1.0f - std::exp (k / (timeMs * 0.001f * rate));
        previous = current == 0.0f ? 1.0f : -current;
    }

    void setRate (float r) { rate = r; update(); }

    float step (float target)
    {
        const auto next = (target - current) * coefficient + current;

        if (next == previous)
            current = previous = target;
        else
        {
            previous = current;
            current = next;
        }

        return current;
    }
};

// Attack/release follower, 63.3 % of a step after the time.
struct ModelFollower
{
    float rate = 44100.0f, attackMs, releaseMs, attack = 1.0f, release = 1.0f, state;
    static constexpr float k = -1.0023935f;

    ModelFollower (float attackTime, float releaseTime, float start)
        : attackMs (attackTime), releaseMs (releaseTime), state (start) { setRate (rate); }

    static float coefficientFor (float ms, float r) { return ms == 0.0f ? 1.0f : 1.0f - std::exp (k / (ms * 0.001f * r)); }

    void setRate (float r) { rate = r; attack = coefficientFor (attackMs, rate); release = coefficientFor (releaseMs, rate); }
    void setAttack (float ms) { attackMs = ms; attack = coefficientFor (ms, rate); }
    void setRelease (float ms) { releaseMs = ms; release = coefficientFor (ms, rate); }

    float step (float input)
    {
        if (input > state)
            state = (input - state) * attack + state;
        else if (input < state)
            state = (input - state) * release + state;

        return state;
    }
};

float engineDbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

// The compressor as configured by the processor: ratio 16 with saturation, release 50 ms; keyed
// (attack switch on) it detects from the key at 0 ms attack, otherwise from the channels at
// 0.02 ms.
struct ModelCompressor
{
    ModelSmoother inputGain { 1.0f, 20.0f }, keyGain { 1.0f, 20.0f }, outputGain { 1.0f, 20.0f },
                  ratio { 1.0f, 20.0f }, amount { 0.0f, 20.0f };
    ModelFollower reduction { 0.0f, 0.0f, 0.0f }, saturationGain { 0.0f, 1.0f, 1.0f };
    float inputTarget = 1.0f, outputTarget = 1.0f, gainChange = 0.0f;
    bool keyed = false;

    ModelCompressor (float rate, bool keyedDetection, float smash) : keyed (keyedDetection)
    {
        for (auto* s : { &inputGain, &keyGain, &outputGain, &ratio, &amount })
            s->setRate (rate);

        reduction.setRate (rate);
        saturationGain.setRate (rate);
        reduction.setAttack (keyed ? 0.0f : 0.02f);
        reduction.setRelease (50.0f);

        // The key gain shares the input gain's target.
        inputTarget = engineDbToGain (smash - 1.0f);
        outputTarget = engineDbToGain (keyed ? smash / 1.5f : smash / 12.0f);
    }

    void process (float& left, float& right, float key)
    {
        // The key gain only moves while the key is listened to.
        if (keyed)
            key = key * keyGain.step (inputTarget);

        const auto gIn = inputGain.step (inputTarget);
        left *= gIn;
        right *= gIn;

        const auto detector = keyed ? std::abs (key) : (std::abs (left) + std::abs (right)) * 0.5f;
        const auto level = detector < 1.5848926e-05f ? -96.0f : 20.0f * std::log10 (detector);
        const auto slope = 1.0f - 1.0f / ratio.step (16.0f);
        const auto desired = -std::min (0.0f, (0.0f - level) * slope);
        gainChange = -reduction.step (desired);

        // Saturation blended in with the reduction, full at 6 dB.
        const auto amountPercent = std::max (gainChange, -6.0f) / -6.0f * 100.0f;
        const auto magnitude = (std::abs (left) + std::abs (right)) * 0.5f;
        const auto wet = std::sqrt (amount.step (amountPercent / 100.0f));

        if (magnitude != 0.0f)
            saturationGain.step (std::tanh (magnitude) / magnitude);

        const auto g = saturationGain.state;
        left = (left * g) * wet + (1.0f - wet) * left;
        right = (right * g) * wet + (1.0f - wet) * right;

        const auto gain = std::pow (10.0f, gainChange / 20.0f);
        const auto gOut = outputGain.step (outputTarget);
        left = left * gain * gOut;
        right = right * gain * gOut;
    }
};

// Linear ramp from 0 (the gains' value before the first preparation) over 20 ms.
struct ModelRamp
{
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int remaining = 0, length;

    explicit ModelRamp (double rate) : length ((int) std::floor (0.02 * rate)) {}

    void setTarget (float t)
    {
        if (t == target)
            return;

        target = t;
        remaining = length;
        step = (target - current) / (float) length;
    }

    void setTargetDecibels (float db) { setTarget (juce::Decibels::decibelsToGain (db)); }

    float next()
    {
        if (remaining == 0)
            return target;

        current = --remaining > 0 ? current + step : target;
        return current;
    }
};

// Normalised by the reciprocal of a0, as the designs are: near 20 Hz the pole sits so close to 1
// that dividing instead moves the output by about 1e-5 of its peak.
struct ModelSection
{
    float b0, b1, a1, state = 0.0f;

    static ModelSection lowPass (float f, float rate)
    {
        const auto n = std::tan (juce::MathConstants<float>::pi * f / rate);
        const auto inv = 1.0f / (n + 1.0f);
        return { n * inv, n * inv, (n - 1.0f) * inv };
    }

    static ModelSection highPass (float f, float rate)
    {
        const auto n = std::tan (juce::MathConstants<float>::pi * f / rate);
        const auto inv = 1.0f / (n + 1.0f);
        return { inv, -inv, (n - 1.0f) * inv };
    }

    float process (float x)
    {
        const auto y = b0 * x + state;
        state = b1 * x - a1 * y;
        return y;
    }
};

// Instant rise, a factor e of fall every 0.1 s of host time, one step per compressor frame.
struct ModelPeak
{
    float release, envelope = 0.0f;

    explicit ModelPeak (float hostRate) : release (1.0f - std::exp (-1.0f / (hostRate * 0.1f))) {}

    void step (float x)
    {
        const auto m = std::abs (x);
        envelope += (m - envelope) * (m > envelope ? 1.0f : release);
    }
};

float shapeSample (int type, float x)
{
    switch (type)
    {
        case 1:  return std::atan (2.0f * x) * 0.63661975f;
        case 2:  return std::atan (5.0f * x) * 0.63661975f * 0.5f;
        case 3:  return std::atan (10.0f * x) * 0.63661975f * 0.25f;
        default: return x;
    }
}

float needlePosition (float gainChangeDb)
{
    const auto b = std::pow (10.0, ((double) gainChangeDb - 2.15) / 20.0);
    const auto p = 0.000265126 + 0.3941142 * b + 1.47376 * b * b - 2.784559 * b * b * b
                 + 3.744436 * b * b * b * b - 1.828593 * b * b * b * b * b;
    return juce::jlimit (0.0f, 1.0f, (float) p);
}

struct ChainCase
{
    const char* name;
    int channels, os;
    bool keyed;         // the attack switch
    int type;           // 0 to 3: Type I to Type IV
    bool phase;
    float mix, crust, smash, preLoCut, preHiCut, postLoCut, postHiCut, outputDb;
    int block;          // host blocks; the processor is prepared for 512
    double rate;
    bool untouched;     // no parameter is set: the row holds the defaults
};

constexpr int preparedBlock = 512;

// Every factor keyed and unkeyed, every type, mono with the phase on, odd blocks and blocks longer
// than the prepared size. The keyed rows with Smash above 0 and the Type III/IV rows push the
// detector and the curves far enough that their constants show in the output.
const ChainCase chainCases[] = {
    // name                  ch os keyed  type phase  mix    crust  smash preLo  preHi    postLo postHi   outDb  block rate   untouched
    { "Defaults",            2, 0, true,  0, false, 100.0f, 0.0f,  0.0f, 20.0f, 20000.0f, 20.0f, 20000.0f, -10.0f, 512, 48000.0, true },
    { "UnkeyedOffTypeII",    2, 0, false, 1, true,   70.0f, 3.0f, 12.0f, 100.0f, 12000.0f, 50.0f, 15000.0f, -4.0f, 512, 48000.0, false },
    { "KeyedOffTypeIII",     2, 0, true,  2, false, 100.0f, 0.0f, 12.0f, 20.0f, 20000.0f, 20.0f, 20000.0f, -10.0f, 37, 48000.0, false },
    { "KeyedMonoOffTypeIV",  1, 0, true,  3, true,   85.0f, 2.0f,  9.0f, 60.0f, 16000.0f, 30.0f, 18000.0f, -8.0f, 100, 48000.0, false },
    { "Keyed2xTypeIV",       2, 1, true,  3, true,   80.0f, 4.0f,  8.0f, 40.0f, 18000.0f, 25.0f, 19000.0f, -12.0f, 100, 48000.0, false },
    { "UnkeyedMono2xTypeI",  1, 1, false, 0, true,   60.0f, 6.0f, 15.0f, 80.0f, 14000.0f, 40.0f, 16000.0f, -6.0f, 37, 48000.0, false },
    { "KeyedMono4xTypeII",   1, 2, true,  1, true,   90.0f, -3.0f, 10.0f, 30.0f, 20000.0f, 20.0f, 12000.0f, -10.0f, 64, 48000.0, false },
    { "Unkeyed4xTypeIII",    2, 2, false, 2, false,  50.0f, 8.0f, 20.0f, 120.0f, 11000.0f, 60.0f, 20000.0f, -2.0f, 1000, 48000.0, false },
    { "Keyed8xTypeI",        2, 3, true,  0, true,  100.0f, 0.0f, 25.0f, 20.0f, 20000.0f, 20.0f, 20000.0f, -16.0f, 37, 44100.0, false },
    { "UnkeyedMono8xTypeIV", 1, 3, false, 3, true,   75.0f, 5.0f, 20.0f, 50.0f, 15000.0f, 35.0f, 17000.0f, -10.0f, 256, 48000.0, false },
};

struct ModelResult
{
    juce::AudioBuffer<float> output;
    float gainChange = 0.0f, deepestGainChange = 0.0f;
    std::array<float, 2> levels {};
};

// Runs the whole chain on the input in blocks of the prepared size.
ModelResult runModel (const ChainCase& c, const juce::AudioBuffer<float>& input)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = c.channels;
    const auto hostRate = (float) c.rate;
    const auto factor = 1 << c.os;
    const auto stereo = numChannels == 2;

    ModelCompressor compressor ((float) (c.rate * factor), c.keyed, c.smash);
    ModelRamp inputRamp (c.rate), dryRamp (c.rate), wetRamp (c.rate), outputRamp (c.rate);
    const auto mix = c.mix / 100.0f;
    inputRamp.setTargetDecibels (c.crust);
    dryRamp.setTarget (1.0f - mix);
    wetRamp.setTarget (mix);
    outputRamp.setTargetDecibels (c.outputDb + 10.0f);
    const auto polarity = c.phase ? -1.0f : 1.0f;
    const auto keyScale = c.smash * 0.25f;

    std::array<ModelSection, 2> preLow, preHigh, postLow, postHigh;
    preLow.fill (ModelSection::lowPass (c.preHiCut, hostRate));
    preHigh.fill (ModelSection::highPass (c.preLoCut, hostRate));
    postLow.fill (ModelSection::lowPass (c.postHiCut, hostRate));
    postHigh.fill (ModelSection::highPass (c.postLoCut, hostRate));

    ModelPeak peaks[2] { ModelPeak (hostRate), ModelPeak (hostRate) };

    const juce::dsp::ProcessSpec spec { c.rate, (juce::uint32) preparedBlock, (juce::uint32) numChannels };
    juce::dsp::LadderFilter<float> keyHighPass;
    keyHighPass.reset();
    keyHighPass.prepare (spec);
    keyHighPass.setMode (juce::dsp::LadderFilterMode::HPF24);
    keyHighPass.setCutoffFrequencyHz (40.0f);
    keyHighPass.setResonance (0.1f);

    using Oversampler = juce::dsp::Oversampling<float>;
    std::unique_ptr<Oversampler> mainUp, keyUp, dryUp;

    if (c.os > 0)
        for (auto* o : { &mainUp, &keyUp, &dryUp })
        {
            *o = std::make_unique<Oversampler> ((size_t) numChannels, (size_t) c.os,
                                                Oversampler::filterHalfBandPolyphaseIIR, true, false);
            (*o)->initProcessing ((size_t) preparedBlock << c.os);
        }

    ModelResult result;
    result.output.makeCopyOf (input);
    juce::AudioBuffer<float> dry (numChannels, preparedBlock), key (1, preparedBlock);

    for (int start = 0; start < input.getNumSamples(); start += preparedBlock)
    {
        const auto n = juce::jmin (preparedBlock, input.getNumSamples() - start);
        juce::AudioBuffer<float> main (result.output.getArrayOfWritePointers(), numChannels, start, n);
        dry.setSize (numChannels, n, false, false, true);
        key.setSize (1, n, false, false, true);

        // Both copies are the untouched input; the key keeps channel 0, silenced where not finite.
        for (int ch = 0; ch < numChannels; ++ch)
            dry.copyFrom (ch, 0, main, ch, 0, n);

        for (int i = 0; i < n; ++i)
        {
            const auto x = main.getSample (0, i);
            key.setSample (0, i, std::isfinite (x) ? x : 0.0f);
        }

        juce::dsp::AudioBlock<float> keyBlock (key), dryBlock (dry), mainBlock (main);
        keyHighPass.process (juce::dsp::ProcessContextReplacing<float> (keyBlock));

        for (int i = 0; i < n; ++i)
        {
            const auto g = inputRamp.next();

            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto& s = main.getWritePointer (ch)[i];
                s = preHigh[(size_t) ch].process (preLow[(size_t) ch].process (s * g));
            }
        }

        // The per-frame stage at the compressor's rate.
        auto stage = [&] (juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<float> keys)
        {
            for (size_t i = 0; i < block.getNumSamples(); ++i)
            {
                auto& left = block.getChannelPointer (0)[i];
                left = shapeSample (c.type, left);
                auto right = left;

                if (stereo)
                    right = shapeSample (c.type, block.getChannelPointer (1)[i]);

                compressor.process (left, right, c.keyed ? keys.getChannelPointer (0)[i] * keyScale : 0.0f);
                result.deepestGainChange = std::min (result.deepestGainChange, compressor.gainChange);
                peaks[0].step (left);

                if (stereo)
                {
                    block.getChannelPointer (1)[i] = right;
                    peaks[1].step (right);
                }
            }
        };

        if (c.os == 0)
        {
            stage (mainBlock, keyBlock);
        }
        else
        {
            dryUp->processSamplesUp (dryBlock);
            const auto keys = keyUp->processSamplesUp (keyBlock);
            stage (mainUp->processSamplesUp (mainBlock), keys);
            mainUp->processSamplesDown (mainBlock);
            dryUp->processSamplesDown (dryBlock);
        }

        for (int i = 0; i < n; ++i)
        {
            const auto gDry = dryRamp.next(), gWet = wetRamp.next(), gOut = outputRamp.next();

            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto& s = main.getWritePointer (ch)[i];
                const auto processed = postHigh[(size_t) ch].process (postLow[(size_t) ch].process (s)) * polarity;
                s = (dry.getSample (ch, i) * gDry + processed * gWet) * gOut;
            }
        }
    }

    result.gainChange = compressor.gainChange;
    result.levels = { peaks[0].envelope, peaks[1].envelope };
    return result;
}

void applySettings (OrvanelAudioProcessor& proc, const ChainCase& c)
{
    setParameter (proc, "knob1", c.crust);
    setParameter (proc, "knob2", c.smash);
    setParameter (proc, "knob3", c.preLoCut);
    setParameter (proc, "knob4", c.preHiCut);
    setParameter (proc, "knob5", c.postLoCut);
    setParameter (proc, "knob6", c.postHiCut);
    setParameter (proc, "knob7", c.mix);
    setParameter (proc, "knob8", c.outputDb);
    setParameter (proc, "AttacK power", c.keyed ? 1.0f : 0.0f);
    setParameter (proc, "phasE power", c.phase ? 1.0f : 0.0f);
    setParameter (proc, "TypeB power", c.type == 1 ? 1.0f : 0.0f);
    setParameter (proc, "TypeC power", c.type == 2 ? 1.0f : 0.0f);
    setParameter (proc, "TypeD power", c.type == 3 ? 1.0f : 0.0f);
}

// The row of an untouched processor must be what the processor starts with.
void expectDefaults (OrvanelAudioProcessor& proc, const ChainCase& c)
{
    const std::pair<const char*, float> expected[] = {
        { "knob1", c.crust }, { "knob2", c.smash }, { "knob3", c.preLoCut }, { "knob4", c.preHiCut },
        { "knob5", c.postLoCut }, { "knob6", c.postHiCut }, { "knob7", c.mix }, { "knob8", c.outputDb },
        { "AttacK power", c.keyed ? 1.0f : 0.0f }, { "phasE power", c.phase ? 1.0f : 0.0f },
        { "TypeB power", 0.0f }, { "TypeC power", 0.0f }, { "TypeD power", 0.0f }, { "os", (float) c.os },
    };

    ASSERT_EQ (c.type, 0);

    for (const auto& [id, value] : expected)
        EXPECT_EQ (rawValue (proc, id), value) << id;
}

void PrintTo (const ChainCase& c, std::ostream* os) { *os << c.name; }

class SignalChainReference : public ::testing::TestWithParam<ChainCase> {};

// Relative to the output's peak: a faster implementation may move the output by up to 1e-6 of it,
// today's sits within about 7e-7 of the model (once the saturation gain differs by an ulp, the
// float post filters' own rounding shows), and a wrong constant anywhere in the chain moves it by
// 1e-2 or more.
constexpr float relativeTolerance = 1e-5f;
constexpr float instructionSetTolerance = 1e-4f;
} // namespace

// Every instruction set the engine's kernels dispatch to: the model holds on each, and the sets
// differ from one another (fused multiply-adds from AVX2 up, not below) by no more than
// instructionSetTolerance of the peak. An ulp in front of the saturation amount's smoother moves
// the frame on which it snaps, which is what makes this larger than a few ulp.
TEST_P (SignalChainReference, OutputAndMetersFollowTheModel)
{
    const auto& c = GetParam();
    constexpr double seconds = 0.12; // past the 20 ms gain ramps and the key filter's 50 ms glide
    const auto numSamples = (int) (seconds * c.rate);
    const auto input = makeSignal (c.channels, numSamples, c.rate, 0.9f, juce::String (c.name).hashCode());
    const auto model = runModel (c, input);

    float peak = 0.0f;
    for (int ch = 0; ch < c.channels; ++ch)
        peak = std::max (peak, model.output.getMagnitude (ch, 0, numSamples));

    std::optional<juce::AudioBuffer<float>> firstOutput;
    float largestBetweenSets = 0.0f;

    engine::testing::forEachTarget ([&] (const char* target) {
        SCOPED_TRACE (target);
        PreparedProcessor p (c.rate, preparedBlock, c.channels, c.os);
        auto& proc = *p.processor;
        ASSERT_EQ (p.numChannels(), c.channels);

        if (c.untouched)
            expectDefaults (proc, c);
        else
            applySettings (proc, c);

        const auto output = p.run (input, c.block);
        float maxDifference = 0.0f;

        for (int ch = 0; ch < c.channels; ++ch)
        {
            maxDifference = std::max (maxDifference, maxAbsDifference (output, model.output, ch));
            if (firstOutput)
                largestBetweenSets = std::max (largestBetweenSets, maxAbsDifference (output, *firstOutput, ch));
        }

        if (! firstOutput)
            firstOutput = output;

        EXPECT_LE (maxDifference, relativeTolerance * peak) << "relative difference " << maxDifference / peak;

        // The fixture does work: with Smash up the compressor reduces by several dB.
        if (c.smash > 0.0f)
            EXPECT_LT (model.deepestGainChange, -3.0f);
        else
            EXPECT_EQ (model.deepestGainChange, 0.0f);

        EXPECT_NEAR (proc.gainReductionMeter.load(), needlePosition (model.gainChange), 1e-5f);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto level = proc.meterLevelsB[ch].primaryLevel.load();

            if (ch < c.channels)
                EXPECT_NEAR (level, model.levels[(size_t) ch], relativeTolerance * model.levels[(size_t) ch]) << "channel " << ch;
            else
                EXPECT_EQ (level, 0.0f); // mono never writes the right level
        }
    });

    EXPECT_LE (largestBetweenSets, instructionSetTolerance * peak);
    std::printf ("[ sets     ] %-36s instruction sets differ by %.2e x peak\n", c.name, (double) (largestBetweenSets / peak));
}

INSTANTIATE_TEST_SUITE_P (, SignalChainReference, ::testing::ValuesIn (chainCases),
                          [] (const ::testing::TestParamInfo<ChainCase>& row) { return std::string (row.param.name); });
