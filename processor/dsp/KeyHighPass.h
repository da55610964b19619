#pragma once

#include <algorithm>
#include <array>

#if defined(__GNUC__)
 #define VELTDSP_UNLIKELY(condition) __builtin_expect (! ! (condition), 0)
#else
 #define VELTDSP_UNLIKELY(condition) (condition)
#endif

namespace veltdsp
{
// An empty statement the compiler cannot look through: the code around it stays a branch
// instead of being turned into selects.
inline void keepAsBranch ([[maybe_unused]] float& value) noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm volatile ("" : "+x"(value));
#endif
}

// JUCE's dsp::LadderFilter<float> for one channel in HPF24 mode at its default drive: the same
// tanh table, the same 50 ms linear ramps of cutoff and resonance, the same arithmetic in the
// same order, so the output is the same bit for bit. A new object is a new LadderFilter after
// setMode (HPF24): 1 kHz rate, 200 Hz cutoff, resonance 0. No call allocates.
class KeyHighPass
{
    // The one-pole stages' input gains for a cutoff coefficient a1, as LadderFilter has them.
    struct OnePoleGains
    {
        float b0, b1;

        explicit OnePoleGains (float a1) noexcept
        {
            const auto g = a1 * -1.0f + 1.0f;
            b0 = g * static_cast<float> (0.76923076923);
            b1 = g * static_cast<float> (0.23076923076);
        }
    };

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

    // In place. Any input: the table lookup clamps what lies outside the table, inf and NaN
    // included (the chain silences non-finite samples before they get here anyway).
    void process (float* samples, int numSamples) noexcept;

    // process() one sample at a time, for a caller that runs other work in the same loop: the
    // filter's recursion is long, and independent work fills the time it leaves idle. The
    // state is the stepper's until finish(); the filter's setters must wait until then.
    class Stepper
    {
    public:
        explicit Stepper (KeyHighPass& filter) noexcept
            : owner (filter),
              s0 (filter.state[0]), s1 (filter.state[1]), s2 (filter.state[2]), s3 (filter.state[3]), s4 (filter.state[4]),
              rampSamplesLeft (std::max (filter.cutoffRamp.countdown, filter.resonanceRamp.countdown)),
              steadyA1 (filter.cutoffRamp.target), steadyR (filter.resonanceRamp.target * -4.0f),
              steadyGains (steadyA1)
        {
        }

        float operator() (float input) noexcept
        {
            // Until both ramps have run out; the setters wait for finish(), so no ramp restarts.
            if (rampSamplesLeft > 0)
            {
                --rampSamplesLeft;
                const auto a1 = owner.cutoffRamp.next();
                const auto r = owner.resonanceRamp.next();
                const OnePoleGains g (a1);
                return sample (input, a1, g.b0, g.b1, r * -4.0f);
            }

            return sample (input, steadyA1, steadyGains.b0, steadyGains.b1, steadyR);
        }

        void finish() noexcept { owner.state = { s0, s1, s2, s3, s4 }; }

    private:
        // LadderFilter::processSample's arithmetic in its order, at the given smoothed values.
        // JUCE also subtracts dx * 0 (HPF24 has no compensation) from the feedback term. That
        // never changes a bit, since the term is never -0 (no table entry is zero; a cancelling
        // interpolation gives +0), so it stays off the chain that bounds the speed.
        inline float sample (float input, float a1, float b0, float b1, float resonanceTimesMinusFour) noexcept
        {
            const auto& f = owner;
            const auto dx = f.gain * f.saturate (f.drive * input);
            const auto a = dx + resonanceTimesMinusFour * (f.gain2 * f.saturate (f.drive2 * s4));

            const auto b = b1 * s0 + a1 * s1 + b0 * a;
            const auto c = b1 * s1 + a1 * s2 + b0 * b;
            const auto d = b1 * s2 + a1 * s3 + b0 * c;
            const auto e = b1 * s3 + a1 * s4 + b0 * d;

            // Five scalars rather than an array: stored as one vector, the next sample would
            // read them back from memory.
            s0 = a;
            s1 = b;
            s2 = c;
            s3 = d;
            s4 = e;

            return a * f.mix[0] + b * f.mix[1] + c * f.mix[2] + d * f.mix[3] + e * f.mix[4];
        }

        KeyHighPass& owner;
        float s0, s1, s2, s3, s4;
        int rampSamplesLeft;
        const float steadyA1, steadyR;
        const OnePoleGains steadyGains;
    };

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

    // JUCE's table of tanh over [-5, 5], read with linear interpolation.
    inline float saturate (float x) const noexcept
    {
        // The same clamp as JUCE's, but as a branch that is never taken in practice (the states
        // stay well inside the table) rather than min and max on the filter's feedback path:
        // that path bounds the speed of the whole loop the filter runs in.
        auto limited = x;

        if (VELTDSP_UNLIKELY (! (x > tableMin && x < tableMax)))
        {
            const auto above = x > tableMin ? x : tableMin;
            limited = above < tableMax ? above : tableMax;
            keepAsBranch (limited);
        }

        const auto index = tableScaler * limited + tableOffset;
        const auto i = static_cast<unsigned int> (index);
        const auto fraction = index - (float) i;
        const auto x0 = table[i];
        const auto x1 = table[i + 1];
        return x0 + fraction * (x1 - x0);
    }

    static constexpr float tableMin = -5.0f, tableMax = 5.0f;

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
