// The processed output of a short fixture against a model written here from the chain's formulas:
// linear gain ramps, bilinear first-order sections, the arctangent curve, the compressor engine's
// smoothers, gain computer and saturation, the dry/wet mix and the output gain.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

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

// The compressor as configured by the processor: ratio 16 with saturation, release 50 ms,
// detection from the channels (attack switch off: 0.02 ms attack, no key).
struct ModelCompressor
{
    ModelSmoother inputGain { 1.0f, 20.0f }, outputGain { 1.0f, 20.0f }, ratio { 1.0f, 20.0f }, amount { 0.0f, 20.0f };
    ModelFollower reduction { 0.0f, 0.0f, 0.0f }, saturationGain { 0.0f, 1.0f, 1.0f };
    float inputTarget = 1.0f, outputTarget = 1.0f, gainChange = 0.0f;

    void prepare (float rate)
    {
        inputGain.setRate (rate);
        reduction.setRate (rate);
        saturationGain.setRate (rate);
        amount.setRate (rate);
        ratio.setRate (rate);
        outputGain.setRate (rate);
    }

    void process (float& left, float& right)
    {
        const auto gIn = inputGain.step (inputTarget);
        left *= gIn;
        right *= gIn;

        const auto detector = (std::abs (left) + std::abs (right)) * 0.5f;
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

    float next()
    {
        if (remaining == 0)
            return target;

        current = --remaining > 0 ? current + step : target;
        return current;
    }
};

struct ModelSection
{
    float b0, b1, a1, state = 0.0f;

    static ModelSection lowPass (float f, float rate)
    {
        const auto n = std::tan (juce::MathConstants<float>::pi * f / rate);
        return { n / (n + 1.0f), n / (n + 1.0f), (n - 1.0f) / (n + 1.0f) };
    }

    static ModelSection highPass (float f, float rate)
    {
        const auto n = std::tan (juce::MathConstants<float>::pi * f / rate);
        return { 1.0f / (n + 1.0f), -1.0f / (n + 1.0f), (n - 1.0f) / (n + 1.0f) };
    }

    float process (float x)
    {
        const auto y = b0 * x + state;
        state = b1 * x - a1 * y;
        return y;
    }
};

float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace

TEST (SignalChainReference, OutputFollowsTheFormulas)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int numSamples = 4 * block; // past the end of the 20 ms ramps

    const float crust = 3.0f, smash = 12.0f, preLoCut = 100.0f, preHiCut = 12000.0f, postLoCut = 50.0f,
                postHiCut = 15000.0f, mix = 0.7f, outputDb = -4.0f;

    PreparedProcessor p (rate, block);
    auto& proc = *p.processor;
    setParameter (proc, "knob1", crust);
    setParameter (proc, "knob2", smash);
    setParameter (proc, "knob3", preLoCut);
    setParameter (proc, "knob4", preHiCut);
    setParameter (proc, "knob5", postLoCut);
    setParameter (proc, "knob6", postHiCut);
    setParameter (proc, "knob7", mix * 100.0f);
    setParameter (proc, "knob8", outputDb);
    setParameter (proc, "AttacK power", 0.0f);
    setParameter (proc, "phasE power", 1.0f);
    setParameter (proc, "TypeB power", 1.0f);

    const auto input = makeSignal (2, numSamples, rate, 0.9f);
    const auto output = p.run (input);

    // The model.
    const auto r = (float) rate;
    ModelCompressor compressor;
    compressor.prepare (r);
    compressor.reduction.setAttack (0.02f);
    compressor.reduction.setRelease (50.0f);
    compressor.inputTarget = dbToGain (smash - 1.0f);
    compressor.outputTarget = dbToGain (smash / 12.0f);

    ModelRamp inputRamp (rate), dryRamp (rate), wetRamp (rate), outputRamp (rate);
    inputRamp.setTarget (dbToGain (crust));
    dryRamp.setTarget (1.0f - mix);
    wetRamp.setTarget (mix);
    outputRamp.setTarget (dbToGain (outputDb + 10.0f));

    ModelSection preLow[2] = { ModelSection::lowPass (preHiCut, r), ModelSection::lowPass (preHiCut, r) };
    ModelSection preHigh[2] = { ModelSection::highPass (preLoCut, r), ModelSection::highPass (preLoCut, r) };
    ModelSection postLow[2] = { ModelSection::lowPass (postHiCut, r), ModelSection::lowPass (postHiCut, r) };
    ModelSection postHigh[2] = { ModelSection::highPass (postLoCut, r), ModelSection::highPass (postLoCut, r) };
    float peakLeft = 0.0f;
    const auto peakRelease = 1.0f - std::exp (-1.0f / (r * 0.1f));

    float maxDifference = 0.0f, maxChange = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gIn = inputRamp.next(), gDry = dryRamp.next(), gWet = wetRamp.next(), gOut = outputRamp.next();
        float s[2];

        for (int c = 0; c < 2; ++c)
        {
            s[c] = preHigh[c].process (preLow[c].process (input.getSample (c, i) * gIn));
            s[c] = std::atan (2.0f * s[c]) * 0.63661975f;
        }

        compressor.process (s[0], s[1]);

        const auto magnitude = std::abs (s[0]);
        peakLeft += (magnitude - peakLeft) * (magnitude > peakLeft ? 1.0f : peakRelease);

        for (int c = 0; c < 2; ++c)
        {
            const auto processed = -postHigh[c].process (postLow[c].process (s[c]));
            const auto expected = (input.getSample (c, i) * gDry + processed * gWet) * gOut;
            maxDifference = std::max (maxDifference, std::abs (output.getSample (c, i) - expected));
            maxChange = std::max (maxChange, std::abs (output.getSample (c, i) - input.getSample (c, i)));
        }
    }

    EXPECT_LT (maxDifference, 2e-5f);
    EXPECT_GT (maxChange, 0.1f); // the fixture does work: it compresses and shapes
    EXPECT_LT (compressor.gainChange, -3.0f);

    const auto needle = OrvanelAudioProcessor::gainChangeToMeter (std::pow (10.0, (compressor.gainChange - 2.15) / 20.0));
    EXPECT_NEAR (proc.gainReductionMeter.load(), needle, 1e-4f);
    EXPECT_NEAR (proc.meterLevelsB[0].primaryLevel.load(), peakLeft, 1e-4f);
}
