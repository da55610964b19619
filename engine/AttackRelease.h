#pragma once

#include "engine/ParameterSmoother.h"

namespace engine
{

/** One-pole follower with separate coefficients for a rising and a falling input. */
template <typename SampleType>
struct AttackRelease
{
    void setSampleRate (SampleType newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        attackCoefficient  = onePoleCoefficient (attackMs, sampleRate, k);
        releaseCoefficient = onePoleCoefficient (releaseMs, sampleRate, k);
    }

    // Each side recomputes only its own coefficient: the attack time may change every sample.
    void setAttackTime (SampleType ms) noexcept
    {
        attackMs = ms;
        attackCoefficient = onePoleCoefficient (attackMs, sampleRate, k);
    }

    void setReleaseTime (SampleType ms) noexcept
    {
        releaseMs = ms;
        releaseCoefficient = onePoleCoefficient (releaseMs, sampleRate, k);
    }

    SampleType process (SampleType input) noexcept
    {
        // An input that is not a number fails both comparisons and leaves the state alone.
        if (input > state)
            state = (input - state) * attackCoefficient + state;
        else if (input < state)
            state = (input - state) * releaseCoefficient + state;

        return state;
    }

    /** process() on a state held elsewhere, without branches on the state: the block path's
        step, where rising and falling inputs alternate unpredictably. An equal input moves the
        state by 0 * coefficient and leaves it as it is; a NaN input becomes a step of 0 * (0 -
        state), chosen apart from the state so that it stays off the loop's dependency chain. */
    static SampleType follow (SampleType state, SampleType input, SampleType attack,
                              SampleType release) noexcept
    {
        const auto usable = input == input;
        const auto x = usable ? input : SampleType (0);
        const auto a = usable ? attack : SampleType (0);
        const auto r = usable ? release : SampleType (0);
        return (x - state) * (x > state ? a : r) + state;
    }

    SampleType sampleRate         = SampleType (44100);
    SampleType attackMs           = SampleType (0);
    SampleType releaseMs          = SampleType (0);
    SampleType attackCoefficient  = SampleType (1);
    SampleType releaseCoefficient = SampleType (1);
    SampleType state              = SampleType (0);
    SampleType k                  = SampleType (-1.0023935);   // ln 0.367: 63.3 % covered after the time
};

extern template struct AttackRelease<float>;

} // namespace engine
