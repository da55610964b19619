#pragma once

#include "engine/Maths.h"

#include <algorithm>
#include <cmath>

namespace engine
{

/** One-pole coefficient for a time in milliseconds: after timeMs, exp (k) of a step remains.
    A time of 0 means "instant". */
template <typename SampleType>
SampleType onePoleCoefficient (SampleType timeMs, SampleType sampleRate, SampleType k) noexcept
{
    if (timeMs == SampleType (0))
        return SampleType (1);

    return SampleType (1) - maths::exponential (k / (timeMs * SampleType (0.001) * sampleRate));
}

/** Moves a value toward a target by a fixed fraction per step, and lands exactly on the target
    once a step no longer changes the value. */
template <typename SampleType>
class ParameterSmoother final
{
public:
    virtual void setSampleRate (SampleType newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        updateCoefficient();
    }

    void setTime (SampleType ms) noexcept
    {
        timeMs = ms;
        updateCoefficient();
    }

    void updateCoefficient() noexcept
    {
        coefficient = onePoleCoefficient (timeMs, sampleRate, k);

        // Arm the stall test with a value the next step cannot produce, so a smoother that
        // already sits on its target takes one ordinary step before it may snap again.
        previousValue = currentValue == SampleType (0) ? SampleType (1) : -currentValue;
    }

    SampleType process (SampleType target) noexcept
    {
        return step (currentValue, previousValue, target, coefficient);
    }

    /** numSteps steps toward one target, each step's value into values. */
    void process (SampleType target, SampleType* values, int numSteps) noexcept
    {
        int i = 0;
        for (; i < numSteps && ! isSettledOn (target); ++i)
            values[i] = process (target);

        // Settled: every further step snaps onto the target again and returns it.
        if (i < numSteps)
        {
            std::fill (values + i, values + numSteps, target);
            currentValue = previousValue = target;
        }
    }

    /** process() on values held elsewhere: the block path keeps them in locals. Comparing with
        the value one step back: once a step stops changing the value, the following step lands
        on the target instead of creeping for ever. */
    static SampleType step (SampleType& current, SampleType& previous, SampleType target,
                            SampleType stepCoefficient) noexcept
    {
        const auto next = (target - current) * stepCoefficient + current;
        const auto snap = next == previous;
        previous = snap ? target : current;
        current = snap ? target : next;
        return current;
    }

    /** True when every step toward target returns target and leaves both values on it: the
        step is 0 * coefficient + currentValue, which equals previousValue and snaps. (With
        previousValue elsewhere the first step would return currentValue, which differs from the
        target when they are zeros of opposite sign.) */
    bool isSettledOn (SampleType target) const noexcept
    {
        return currentValue == target && previousValue == target && std::isfinite (target)
               && std::isfinite (coefficient);
    }

    SampleType sampleRate    = SampleType (44100);
    SampleType timeMs        = SampleType (500);
    SampleType coefficient   = SampleType (1);
    SampleType currentValue  = SampleType (0);
    SampleType previousValue = SampleType (-1);
    SampleType k             = SampleType (-4.605);   // 1 % of the distance left after timeMs
};

extern template class ParameterSmoother<float>;

} // namespace engine
