#pragma once

#include "engine/AttackRelease.h"
#include "engine/Maths.h"
#include "engine/ParameterSmoother.h"

#include <cmath>

namespace engine
{

/** Channel-linked tanh stage: the frame's mean magnitude m gives the gain tanh (m) / m, which
    rises at once and falls over 1 ms; the gained frame is blended in by the square root of a
    smoothed amount. */
template <typename SampleType>
class SaturationStage final
{
public:
    SaturationStage() noexcept
    {
        ballistics.state = SampleType (1);
        ballistics.setAttackTime (SampleType (0));
        ballistics.setReleaseTime (SampleType (1));

        amountSmoother.currentValue = SampleType (0);
        amountSmoother.setTime (SampleType (20));
    }

    void process (SampleType& left, SampleType& right) noexcept
    {
        process (left, right, amountPercent / SampleType (100));
    }

    /** process() towards an amount given as a fraction rather than through amountPercent. */
    void process (SampleType& left, SampleType& right, SampleType amountTarget) noexcept
    {
        const auto magnitude = (std::abs (left) + std::abs (right)) * SampleType (0.5);
        const auto amount = amountSmoother.process (amountTarget);

        // The smoothed amount sits still most of the time: take the root only when it moves.
        if (! (amount == wetFromAmount))
        {
            wetFromAmount = amount;
            wet = std::sqrt (amount);
        }

        // Silence has no gain ratio: the gain stays where it was.
        if (magnitude != SampleType (0))
        {
            auto shaped = magnitude;
            shape (shaped);
            ballistics.process (shaped / magnitude);
        }

        const auto gain = ballistics.state;
        left  = (left * gain) * wet + (SampleType (1) - wet) * left;
        right = (right * gain) * wet + (SampleType (1) - wet) * right;
    }

    virtual void shape (SampleType& value) noexcept   { value = maths::tanh (value); }

    SampleType amountPercent = SampleType (0);
    AttackRelease<SampleType> ballistics;
    ParameterSmoother<SampleType> amountSmoother;

private:
    SampleType wetFromAmount = SampleType (0);
    SampleType wet = SampleType (0);
};

extern template class SaturationStage<float>;

} // namespace engine
