#include "processor/dsp/KeyHighPass.h"

#include <cmath>

namespace veltdsp
{
namespace
{
// Every constant is JUCE's double literal rounded to float, as JUCE's SampleType (x) does:
// a float literal of the same digits can round differently.
constexpr float f (double x) noexcept { return static_cast<float> (x); }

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

const KeyHighPass::SteadyDesign& KeyHighPass::steadyDesign (float a1, float resonanceTimesMinusFour) noexcept
{
    auto& k = steadyConstants;

    if (k.valid && k.a1 == a1 && k.resonanceTimesMinusFour == resonanceTimesMinusFour)
        return k;

    k.valid = true;
    k.a1 = a1;
    k.resonanceTimesMinusFour = resonanceTimesMinusFour;

    const OnePoleGains g (a1);

    // In double, rounded once: the stages' gains b0^n, and the last stage's sum over the old
    // states with no new input, b1 s3 + a1 s4 + b0 (b1 s2 + a1 s3 + b0 (...)) multiplied out.
    const double b0 = g.b0, b1 = g.b1, a = a1;
    double power = 1.0;
    for (auto& p : k.power)
        p = (float) (power *= b0);

    k.row[4] = (float) a;
    k.row[3] = (float) (b1 + b0 * a);
    k.row[2] = (float) (b0 * b1 + b0 * b0 * a);
    k.row[1] = (float) (b0 * b0 * b1 + b0 * b0 * b0 * a);
    k.row[0] = (float) (b0 * b0 * b0 * b1);

    // Segment i of the table read at x = drive2 s4: x0 + (x1 - x0) (scaler x + offset - i), a line
    // in s4; the feedback gain r gain2 and, for e, b0^4 folded in.
    k.indexScale = tableScaler * drive2;
    k.indexOffset = tableOffset;
    k.lastIndex = (float) (tableSize - 1);
    const double feedback = (double) resonanceTimesMinusFour * gain2;
    const double lastStage = feedback * b0 * b0 * b0 * b0;

    for (size_t i = 0; i < (size_t) tableSize; ++i)
    {
        const double x0 = table[i], step = (double) table[i + 1] - x0;
        const double offset = x0 + step * ((double) tableOffset - (double) i);
        const double slope = step * tableScaler * drive2;
        k.lineA[i] = { (float) (feedback * offset), (float) (feedback * slope) };
        k.lineE[i] = { (float) (lastStage * offset), (float) (lastStage * slope) };
    }

    return k;
}

void KeyHighPass::process (float* samples, int numSamples) noexcept
{
    Stepper step (*this);

    for (int i = 0; i < numSamples; ++i)
        samples[i] = step (samples[i]);

    step.finish();
}
} // namespace veltdsp
