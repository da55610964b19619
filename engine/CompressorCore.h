#pragma once

#include "engine/AttackRelease.h"
#include "engine/Maths.h"
#include "engine/ParameterSmoother.h"
#include "engine/SaturationStage.h"

#include <algorithm>
#include <cmath>

namespace engine
{

/** Feed-forward gain computer: hard knee at 0 dB, instantaneous stereo-linked or keyed
    detection, one attack/release path on the reduction, then the saturation stage and the gain
    change applied to both channels. */
template <typename SampleType>
class CompressorCore final
{
public:
    CompressorCore() noexcept
    {
        gainReductionBallistics.k = SampleType (-4.605);

        ratioSmoother.currentValue = SampleType (1);
        ratioSmoother.setTime (SampleType (20));
    }

    virtual void prepare (SampleType sampleRate) noexcept
    {
        gainReductionBallistics.setSampleRate (sampleRate);
        saturationStage.ballistics.setSampleRate (sampleRate);
        saturationStage.amountSmoother.setSampleRate (sampleRate);
        ratioSmoother.setSampleRate (sampleRate);
    }

    void process (SampleType& left, SampleType& right, SampleType key) noexcept
    {
        const auto detector = useKeyInput ? std::abs (key)
                                          : (std::abs (left) + std::abs (right)) * SampleType (0.5);

        const auto level = detector < linearFloor ? floorDecibels : maths::decibels (detector);

        const auto ratio = ratioSmoother.process (ratioTarget);
        const auto slope = SampleType (1) - SampleType (1) / ratio;

        // Written so that a product that is not a number stays one (std::min would drop it).
        const auto overshoot = (thresholdDecibels - level) * slope;
        const auto desiredReduction = -(overshoot > SampleType (0) ? SampleType (0) : overshoot);

        // An infinite reduction would drive the state to inf and, on the next finite frame, to
        // NaN for good; skipping it like a NaN lets the following frames recover.
        if (std::isfinite (desiredReduction))
            gainReductionBallistics.process (desiredReduction);

        gainChangeDecibels = -gainReductionBallistics.state;

        if (saturationEnabled)
        {
            const auto reference = saturationReferenceDecibels;
            const auto limited = std::max (gainChangeDecibels, reference);
            saturationStage.amountPercent = limited / reference * SampleType (100) * saturationScale;
            saturationStage.process (left, right, limited * amountPerDecibel());
        }

        // Without compression the gain change stays put: convert it only when it moves.
        if (! (gainChangeDecibels == gainFromDecibels))
        {
            gainFromDecibels = gainChangeDecibels;
            gain = maths::gainOfDecibels (gainChangeDecibels);
        }

        left  = left * gain;
        right = right * gain;
    }

    /** The saturation amount's target, as a fraction, per dB of gain change down to the
        reference: one product per frame where the percentage takes two divisions. */
    SampleType amountPerDecibel() const noexcept   { return saturationScale / saturationReferenceDecibels; }

    static constexpr SampleType thresholdDecibels = SampleType (0);
    static constexpr SampleType floorDecibels = SampleType (-96);

    SampleType ratioTarget = SampleType (1);
    SampleType gainChangeDecibels = SampleType (0);
    bool saturationEnabled = false;
    SampleType saturationScale = SampleType (0);
    SampleType saturationReferenceDecibels = SampleType (-12);
    bool useKeyInput = false;
    AttackRelease<SampleType> gainReductionBallistics;
    SaturationStage<SampleType> saturationStage;
    ParameterSmoother<SampleType> ratioSmoother;

    // -96 dB as a linear value; below it the logarithm is not taken.
    const SampleType linearFloor = maths::gainOfDecibels (floorDecibels);

private:
    SampleType gainFromDecibels = SampleType (0);
    SampleType gain = SampleType (1);
};

extern template class CompressorCore<float>;

} // namespace engine
