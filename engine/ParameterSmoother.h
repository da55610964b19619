#pragma once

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

    return SampleType (1) - std::exp (k / (timeMs * SampleType (0.001) * sampleRate));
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
        const auto next = (target - currentValue) * coefficient + currentValue;

        // Comparing with the value one step back: once a step stops changing the value, the
        // following step lands on the target instead of creeping for ever.
        if (next == previousValue)
        {
            currentValue = target;
            previousValue = target;
        }
        else
        {
            previousValue = currentValue;
            currentValue = next;
        }

        return currentValue;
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
