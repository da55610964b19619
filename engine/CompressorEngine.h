#pragma once

#include "engine/CompressorCore.h"
#include "engine/SmoothedGain.h"

namespace engine
{

/** The gain computer between a smoothed input gain, a smoothed output gain and a smoothed key
    gain. */
template <typename SampleType>
class CompressorEngine final
{
public:
    CompressorEngine() noexcept
    {
        core.saturationEnabled = true;
        core.saturationReferenceDecibels = SampleType (-6);
        core.gainReductionBallistics.k = SampleType (-1.0023935);
    }

    virtual void processMono (SampleType& sample, SampleType key) noexcept
    {
        // Two equal channels: the same detector value and gains as a stereo frame.
        auto copy = sample;
        processStereo (sample, copy, key);
    }

    void processStereo (SampleType& left, SampleType& right, SampleType key) noexcept
    {
        // The key gain only moves while the key is listened to.
        if (core.useKeyInput)
            key = key * smoothedKeyGain.process();

        const auto inputGain = smoothedInputGain.process();
        left  = inputGain * left;
        right = inputGain * right;

        core.process (left, right, key);

        const auto outputGain = smoothedOutputGain.process();
        left  = outputGain * left;
        right = outputGain * right;
    }

    CompressorCore<SampleType> core;
    SmoothedGain<SampleType> smoothedInputGain;
    SmoothedGain<SampleType> smoothedOutputGain;
    SmoothedGain<SampleType> smoothedKeyGain;
};

extern template class CompressorEngine<float>;

} // namespace engine
