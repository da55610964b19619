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
