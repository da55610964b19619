#pragma once

#include <array>

namespace veltdsp
{
// JUCE's dsp::LadderFilter<float> for one channel in HPF24 mode at its default drive: the same
// tanh table, the same 50 ms linear ramps of cutoff and resonance, the same arithmetic in the
// same order, so the output is the same bit for bit. A new object is a new LadderFilter after
// setMode (HPF24): 1 kHz rate, 200 Hz cutoff, resonance 0. No call allocates.
class KeyHighPass
{
public:
    KeyHighPass() noexcept;

    // LadderFilter::prepare: takes the rate (as a float), clears the state and lets both ramps
    // jump to their targets.
    void prepare (double sampleRate) noexcept;

    // LadderFilter::reset: clears the state; the ramps jump to their targets.
    void reset() noexcept;

    // Ramp towards a new value, as the LadderFilter setters do.
    void setCutoffFrequencyHz (float hz) noexcept;
    void setResonance (float resonance) noexcept;

    // In place. Inputs must be finite (the table lookup needs a number).
    void process (float* samples, int numSamples) noexcept;

    static constexpr int tableSize = 128;

private:
    struct LinearRamp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int countdown = 0, stepsToTarget = 0;

        void setRampLength (double sampleRate, double seconds) noexcept;
        void setTarget (float value) noexcept;
        void jumpToTarget() noexcept { current = target; countdown = 0; }
        bool isRamping() const noexcept { return countdown > 0; }
        float next() noexcept;
    };

    void setSampleRate (float rate) noexcept;
    void updateCutoff() noexcept;
    void updateResonance() noexcept;

    std::array<float, tableSize + 1> table {};
    float tableScaler = 0.0f, tableOffset = 0.0f;

    float drive = 0.0f, drive2 = 0.0f, gain = 0.0f, gain2 = 0.0f;
    std::array<float, 5> mix {};
    float cutoffHz = 200.0f, resonance = 0.0f, cutoffScaler = 0.0f;
    LinearRamp cutoffRamp, resonanceRamp;
    std::array<float, 5> state {};
};
} // namespace veltdsp
