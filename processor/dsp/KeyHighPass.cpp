#include "processor/dsp/KeyHighPass.h"

#include <cmath>

namespace veltdsp
{
namespace
{
// Every constant is JUCE's double literal rounded to float, as JUCE's SampleType (x) does:
// a float literal of the same digits can round differently.
constexpr float f (double x) noexcept { return static_cast<float> (x); }

constexpr float tableMin = -5.0f, tableMax = 5.0f;
constexpr float defaultDrive = f (1.2);
constexpr float outputGain = f (1.2);
constexpr float rampSeconds = f (0.05);
constexpr float resonanceMin = f (0.1), resonanceMax = f (1.0);
} // namespace

void KeyHighPass::LinearRamp::setRampLength (double sampleRate, double seconds) noexcept
{
    stepsToTarget = (int) std::floor (seconds * sampleRate);
    jumpToTarget();
}

void KeyHighPass::LinearRamp::setTarget (float value) noexcept
{
    if (value == target)
        return;

    if (stepsToTarget <= 0)
    {
        target = value;
        jumpToTarget();
        return;
    }

    target = value;
    countdown = stepsToTarget;
    step = (target - current) / (float) countdown;
}

float KeyHighPass::LinearRamp::next() noexcept
{
    if (! isRamping())
        return target;

    --countdown;

    if (isRamping())
        current += step;
    else
        current = target;

    return current;
}

KeyHighPass::KeyHighPass() noexcept
{
    constexpr auto points = (size_t) tableSize;
    tableScaler = (float) (points - 1) / (tableMax - tableMin);
    tableOffset = -tableMin * tableScaler;

    for (size_t i = 0; i < points; ++i)
    {
        const auto x = tableMin + ((tableMax - tableMin) * ((float) i - 0.0f)) / ((float) (points - 1) - 0.0f);
        table[i] = std::tanh (x < tableMin ? tableMin : (tableMax < x ? tableMax : x));
    }

    table[points] = table[points - 1];

    const float modeMix[] = { 1.0f, -4.0f, 6.0f, -4.0f, 1.0f };

    for (size_t k = 0; k < mix.size(); ++k)
        mix[k] = modeMix[k] * outputGain;

    drive = defaultDrive;
    gain = std::pow (drive, f (-2.642)) * f (0.6103) + f (0.3903);
    drive2 = drive * f (0.04) + f (0.96);
    gain2 = std::pow (drive2, f (-2.642)) * f (0.6103) + f (0.3903);

    // The order of LadderFilter's constructor: rate, resonance, then a reset by the mode change.
    setSampleRate (1000.0f);
    setResonance (0.0f);
    reset();
}

void KeyHighPass::setSampleRate (float rate) noexcept
{
    cutoffScaler = f (-2.0 * static_cast<double> (3.141592653589793238L)) / rate;
    cutoffRamp.setRampLength (rate, rampSeconds);
    resonanceRamp.setRampLength (rate, rampSeconds);
    updateCutoff();
}

void KeyHighPass::prepare (double sampleRate) noexcept
{
    setSampleRate ((float) sampleRate);
    reset();
}

void KeyHighPass::reset() noexcept
{
    state.fill (0.0f);
    cutoffRamp.jumpToTarget();
    resonanceRamp.jumpToTarget();
}

void KeyHighPass::setCutoffFrequencyHz (float hz) noexcept
{
    cutoffHz = hz;
    updateCutoff();
}

void KeyHighPass::setResonance (float newResonance) noexcept
{
    resonance = newResonance;
    updateResonance();
}

void KeyHighPass::updateCutoff() noexcept
{
    cutoffRamp.setTarget (std::exp (cutoffHz * cutoffScaler));
}

void KeyHighPass::updateResonance() noexcept
{
    resonanceRamp.setTarget (resonanceMin + resonance * (resonanceMax - resonanceMin));
}

namespace
{
struct LadderConstants
{
    const float* table;
    float scaler, offset, drive, drive2, gain, gain2;
    const std::array<float, 5>& mix;

    inline float saturate (float x) const noexcept
    {
        const auto limited = x < tableMin ? tableMin : (tableMax < x ? tableMax : x);
        const auto index = scaler * limited + offset;
        const auto i = static_cast<unsigned int> (index);
        const auto fraction = index - (float) i;
        const auto x0 = table[i];
        const auto x1 = table[i + 1];
        return x0 + fraction * (x1 - x0);
    }
};

// One sample at the given smoothed values, in LadderFilter::processSample's order.
inline float ladderSample (const LadderConstants& k, std::array<float, 5>& s, float input,
                           float a1, float b0, float b1, float resonanceTimesMinusFour) noexcept
{
    // JUCE also subtracts dx * 0 (HPF24 has no compensation) from the feedback term. That never
    // changes a bit, since the term is never -0 (no table entry is zero; a cancelling
    // interpolation gives +0), so it stays off the chain that bounds the speed.
    const auto dx = k.gain * k.saturate (k.drive * input);
    const auto a = dx + resonanceTimesMinusFour * (k.gain2 * k.saturate (k.drive2 * s[4]));

    const auto b = b1 * s[0] + a1 * s[1] + b0 * a;
    const auto c = b1 * s[1] + a1 * s[2] + b0 * b;
    const auto d = b1 * s[2] + a1 * s[3] + b0 * c;
    const auto e = b1 * s[3] + a1 * s[4] + b0 * d;

    s = { a, b, c, d, e };

    return a * k.mix[0] + b * k.mix[1] + c * k.mix[2] + d * k.mix[3] + e * k.mix[4];
}

struct OnePoleGains
{
    float b0, b1;

    explicit OnePoleGains (float a1) noexcept
    {
        const auto g = a1 * -1.0f + 1.0f;
        b0 = g * f (0.76923076923);
        b1 = g * f (0.23076923076);
    }
};
} // namespace

void KeyHighPass::process (float* samples, int numSamples) noexcept
{
    const LadderConstants k { table.data(), tableScaler, tableOffset, drive, drive2, gain, gain2, mix };
    auto s = state;
    int i = 0;

    for (; i < numSamples && (cutoffRamp.isRamping() || resonanceRamp.isRamping()); ++i)
    {
        const auto a1 = cutoffRamp.next();
        const auto r = resonanceRamp.next();
        const OnePoleGains g (a1);
        samples[i] = ladderSample (k, s, samples[i], a1, g.b0, g.b1, r * -4.0f);
    }

    // Past the ramps every value is its target: the per-sample terms are computed once.
    const auto a1 = cutoffRamp.target;
    const auto r = resonanceRamp.target * -4.0f;
    const OnePoleGains g (a1);

    for (; i < numSamples; ++i)
        samples[i] = ladderSample (k, s, samples[i], a1, g.b0, g.b1, r);

    state = s;
}
} // namespace veltdsp
