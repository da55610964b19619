#pragma once

#include <algorithm>
#include <array>

#if defined(__GNUC__)
 #define VELTDSP_UNLIKELY(condition) __builtin_expect (! ! (condition), 0)
 #define VELTDSP_ALWAYS_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
 #define VELTDSP_UNLIKELY(condition) (condition)
 #define VELTDSP_ALWAYS_INLINE __forceinline
#else
 #define VELTDSP_UNLIKELY(condition) (condition)
 #define VELTDSP_ALWAYS_INLINE inline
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
// tanh table, the same 50 ms linear ramps of cutoff and resonance, and while a ramp runs the same
// arithmetic in the same order, bit for bit. At rest the same filter runs with a shorter
// feedback path (Stepper::steadySample), within a few ulp of JUCE's. A new object is a new
// LadderFilter after setMode (HPF24): 1 kHz rate, 200 Hz cutoff, resonance 0. No call allocates.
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
    static constexpr int tableSize = 128;

private:
    // The steady filter's constants for the short feedback path; built again only when the
    // ramps' targets change, never allocating.
    struct SteadyDesign
    {
        struct Line { float offset, slope; };

        float a1 = 0.0f, resonanceTimesMinusFour = 0.0f; // what they were built for
        bool valid = false;
        float power[4] {};            // b0, b0^2, b0^3, b0^4
        float row[5] {};              // the last stage from the old states, a = 0
        float indexScale = 0.0f, indexOffset = 0.0f, lastIndex = 0.0f;
        std::array<Line, tableSize> lineA {}, lineE {};   // a and e from s4 per segment, dx = 0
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

private:
    // process() one sample at a time with the state in locals: through the object it would go to
    // memory and back on every sample. The state is the stepper's until finish().
    class Stepper
    {
    public:
        explicit Stepper (KeyHighPass& filter) noexcept
            : owner (filter),
              s0 (filter.state[0]), s1 (filter.state[1]), s2 (filter.state[2]), s3 (filter.state[3]), s4 (filter.state[4]),
              rampSamplesLeft (std::max (filter.cutoffRamp.countdown, filter.resonanceRamp.countdown)),
              steadyA1 (filter.cutoffRamp.target), steadyR (filter.resonanceRamp.target * -4.0f),
              steadyGains (steadyA1),
              steady (filter.steadyDesign (steadyA1, steadyR))
        {
        }

        // Inlined whole into process()'s loop: a call, even on the rare paths alone, would take
        // the stepper's states out of registers.
        VELTDSP_ALWAYS_INLINE float operator() (float input) noexcept
        {
            // Until both ramps have run out; the setters wait for finish(), so no ramp restarts.
            if (VELTDSP_UNLIKELY (rampSamplesLeft > 0))
                return rampSample (input);

            return steadySample (input);
        }

        void finish() noexcept { owner.state = { s0, s1, s2, s3, s4 }; }

    private:
        // LadderFilter::processSample's arithmetic in its order, at the given smoothed values.
        // JUCE also subtracts dx * 0 (HPF24 has no compensation) from the feedback term. That
        // never changes a bit, since the term is never -0 (no table entry is zero; a cancelling
        // interpolation gives +0), so it is left out.
        VELTDSP_ALWAYS_INLINE float sample (float input, float a1, float b0, float b1, float resonanceTimesMinusFour) noexcept
        {
            const auto& f = owner;
            const auto dx = f.gain * f.saturate (f.drive * input);
            const auto a = dx + resonanceTimesMinusFour * (f.gain2 * f.saturate (f.drive2 * s4));

            const auto b = b1 * s0 + a1 * s1 + b0 * a;
            const auto c = b1 * s1 + a1 * s2 + b0 * b;
            const auto d = b1 * s2 + a1 * s3 + b0 * c;
            const auto e = b1 * s3 + a1 * s4 + b0 * d;

            return advance (a, b, c, d, e);
        }

        VELTDSP_ALWAYS_INLINE float rampSample (float input) noexcept
        {
            --rampSamplesLeft;
            const auto a1 = owner.cutoffRamp.next();
            const auto r = owner.resonanceRamp.next();
            const OnePoleGains g (a1);
            return sample (input, a1, g.b0, g.b1, r * -4.0f);
        }

        VELTDSP_ALWAYS_INLINE float clampedSample (float input) noexcept
        {
            return sample (input, steadyA1, steadyGains.b0, steadyGains.b1, steadyR);
        }

        // The same filter with its feedback path shortened: the table's interpolation is a line
        // in s4 per segment, with the feedback gain and the stages' input gains folded in, and the
        // last stage's sum over the old states is taken as one sum rather than stage by stage.
        // Only s4 -> table segment -> e is a chain from one sample to the next; the other stages
        // follow off it. Rounds differently from JUCE's order, by a few ulp of the states.
        VELTDSP_ALWAYS_INLINE float steadySample (float input) noexcept
        {
            const auto& k = steady;
            const auto index = k.indexScale * s4 + k.indexOffset;

            // Outside the table JUCE clamps: rare enough to take its own arithmetic then.
            if (VELTDSP_UNLIKELY (! (index > 0.0f && index < k.lastIndex)))
                return clampedSample (input);

            const auto i = static_cast<unsigned int> (index);
            const auto& f = owner;
            const auto dx = f.gain * f.saturate (f.drive * input);

            const auto eOld = (k.row[0] * s0 + k.row[1] * s1) + (k.row[2] * s2 + k.row[3] * s3) + k.row[4] * s4;
            const auto e = (eOld + k.power[3] * dx) + (k.lineE[i].offset + k.lineE[i].slope * s4);
            const auto a = dx + (k.lineA[i].offset + k.lineA[i].slope * s4);

            const auto a1 = steadyA1, b0 = steadyGains.b0, b1 = steadyGains.b1;
            const auto bOld = b1 * s0 + a1 * s1;
            const auto cOld = b1 * s1 + a1 * s2 + b0 * bOld;
            const auto dOld = b1 * s2 + a1 * s3 + b0 * cOld;

            return advance (a, bOld + k.power[0] * a, cOld + k.power[1] * a, dOld + k.power[2] * a, e);
        }

        VELTDSP_ALWAYS_INLINE float advance (float a, float b, float c, float d, float e) noexcept
        {
            // Five scalars rather than an array: stored as one vector, the next sample would
            // read them back from memory.
            s0 = a;
            s1 = b;
            s2 = c;
            s3 = d;
            s4 = e;

            const auto& m = owner.mix;
            return a * m[0] + b * m[1] + c * m[2] + d * m[3] + e * m[4];
        }

        KeyHighPass& owner;
        float s0, s1, s2, s3, s4;
        int rampSamplesLeft;
        const float steadyA1, steadyR;
        const OnePoleGains steadyGains;
        const SteadyDesign& steady;
    };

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

    const SteadyDesign& steadyDesign (float a1, float resonanceTimesMinusFour) noexcept;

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
    SteadyDesign steadyConstants;
};
} // namespace veltdsp
