#pragma once

#include "engine/ParameterSmoother.h"

namespace engine
{

/** A linear gain target and the smoother that glides toward it, one step per frame. */
template <typename SampleType>
struct SmoothedGain
{
    SmoothedGain() noexcept
    {
        smoother.currentValue = SampleType (1);
        smoother.setTime (SampleType (20));
    }

    SampleType process() noexcept   { return smoother.process (target); }

    SampleType target = SampleType (1);
    ParameterSmoother<SampleType> smoother;
};

extern template struct SmoothedGain<float>;

} // namespace engine
