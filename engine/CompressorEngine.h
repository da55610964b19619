#pragma once

#include "engine/BlockKernels.h"
#include "engine/CompressorCore.h"
#include "engine/SmoothedGain.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <type_traits>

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

    /** The same as processStereo frame by frame, bit for bit (both paths take engine/Maths.h's
        functions on the instruction set in use), for any numFrames; left and right are separate
        arrays, and key may be nullptr, which stands for a key of 0. */
    void processStereoBlock (SampleType* left, SampleType* right, const SampleType* key,
                             int numFrames) noexcept
    {
        processStereoBlock (left, right, key, numFrames, [] (int) {});
    }

    /** The same as processMono frame by frame; key as for processStereoBlock. */
    void processMonoBlock (SampleType* samples, const SampleType* key, int numFrames) noexcept
    {
        processStereoBlock (samples, nullptr, key, numFrames, [] (int) {});
    }

    /** processStereoBlock (or, with right nullptr, processMonoBlock) that also calls
        alongside (frame) once for every frame, in the loop of the frame-by-frame recursions:
        the caller's own work that does not depend on them then fills the time they leave
        idle. Chunks of chunkFrames frames (1 to blockFrames) are processed in turn, and a
        chunk's key is read before its first call: alongside may prepare the key of the next
        chunk. */
    template <typename Alongside>
    void processStereoBlock (SampleType* left, SampleType* right, const SampleType* key, int numFrames,
                             Alongside&& alongside, int chunkFrames = blockFrames) noexcept
    {
        // Outside 1..blockFrames a chunk would loop for ever or overrun the scratch arrays.
        assert (chunkFrames >= 1 && chunkFrames <= blockFrames);
        chunkFrames = std::clamp (chunkFrames, 1, blockFrames);

        for (int start = 0; start < numFrames; start += chunkFrames)
            processChunk (left + start, right != nullptr ? right + start : nullptr,
                          key != nullptr ? key + start : nullptr, std::min (chunkFrames, numFrames - start),
                          [&] (int i) { alongside (start + i); });
    }

    CompressorCore<SampleType> core;
    SmoothedGain<SampleType> smoothedInputGain;
    SmoothedGain<SampleType> smoothedOutputGain;
    SmoothedGain<SampleType> smoothedKeyGain;

    static constexpr int blockFrames = 128;

private:
    // Everything that does not depend on the previous frame runs over the chunk in vector
    // kernels; the smoothers and the followers step frame by frame in between.
    template <typename Alongside>
    void processChunk (SampleType* left, SampleType* right, const SampleType* key, int numFrames,
                       Alongside&& alongside) noexcept
    {
        static_assert (std::is_same_v<SampleType, float>, "the vector kernels are single precision");
        static_assert (CompressorCore<SampleType>::thresholdDecibels == SampleType (0), "the kernels' threshold");

        auto& s = scratch;
        const auto n = numFrames;
        const auto padded = (n + block::blockPadding - 1) / block::blockPadding * block::blockPadding;
        const auto keyed = core.useKeyInput;
        const auto saturation = core.saturationEnabled;

        std::copy (left, left + n, s.left);
        if (right != nullptr)
            std::copy (right, right + n, s.right);

        if (keyed)
        {
            smoothedKeyGain.smoother.process (smoothedKeyGain.target, s.keyGains, n);
            if (key != nullptr)
                std::copy (key, key + n, s.key);
            else
                std::fill (s.key, s.key + n, SampleType (0));
        }

        smoothedInputGain.smoother.process (smoothedInputGain.target, s.inputGains, n);
        core.ratioSmoother.process (core.ratioTarget, s.ratios, n);
        smoothedOutputGain.smoother.process (smoothedOutputGain.target, s.outputGains, n);

        block::detect ({ s.left, right != nullptr ? s.right : nullptr, s.inputGains, s.key, s.keyGains,
                         s.ratios, s.detectors, s.slopes, s.desiredReductions, s.saturationRatios },
                       keyed, saturation, padded);
        computeReductions (n);

        if (saturation)
            followWithSaturation (n, alongside);
        else
            follow (n, alongside);

        core.gainChangeDecibels = s.gainChanges[n - 1];

        block::applyGains ({ s.left, right != nullptr ? s.right : nullptr, s.saturationGains,
                             saturation ? s.amounts : nullptr, s.gainChanges, s.gains, s.outputGains },
                           padded);

        std::copy (s.left, s.left + n, left);
        if (right != nullptr)
            std::copy (s.right, s.right + n, right);
    }

    // Above the threshold the level is the per-frame one bit for bit (see LevelKernels.cpp).
    // Below it, with the slope of 0 or more of every ratio from 1 up, the reduction is -0
    // whatever the level.
    void computeReductions (int numFrames) noexcept
    {
        auto& s = scratch;
        block::desiredReductions ({ s.detectors, s.slopes, s.desiredReductions, core.linearFloor, core.floorDecibels },
                                  numFrames);
    }

    // The followers' states live in locals in these loops: the arrays may alias them as far as
    // the compiler knows.
    template <typename Alongside>
    void follow (int numFrames, Alongside& alongside) noexcept
    {
        auto& s = scratch;
        auto& reduction = core.gainReductionBallistics;
        auto state = reduction.state;

        for (int i = 0; i < numFrames; ++i)
        {
            state = Follower::follow (state, s.desiredReductions[i], reduction.attackCoefficient,
                                      reduction.releaseCoefficient);
            s.gainChanges[i] = -state;
            alongside (i);
        }

        reduction.state = state;
    }

    // Three independent recursions in one loop, so that their latencies overlap; the amount's
    // target is the per-frame expression.
    template <typename Alongside>
    void followWithSaturation (int numFrames, Alongside& alongside) noexcept
    {
        auto& s = scratch;
        auto& reduction = core.gainReductionBallistics;
        auto& stage = core.saturationStage;
        auto& amount = stage.amountSmoother;
        const auto reference = core.saturationReferenceDecibels;
        const auto scale = core.saturationScale;
        const auto amountPerDecibel = core.amountPerDecibel();

        auto reductionState = reduction.state;
        auto gainState = stage.ballistics.state;
        auto amountValue = amount.currentValue;
        auto amountPrevious = amount.previousValue;
        auto limited = std::numeric_limits<SampleType>::quiet_NaN();

        for (int i = 0; i < numFrames; ++i)
        {
            reductionState = Follower::follow (reductionState, s.desiredReductions[i],
                                               reduction.attackCoefficient, reduction.releaseCoefficient);
            const auto gainChange = -reductionState;
            s.gainChanges[i] = gainChange;

            s.saturationGains[i] = gainState = Follower::follow (gainState, s.saturationRatios[i],
                                                                 stage.ballistics.attackCoefficient,
                                                                 stage.ballistics.releaseCoefficient);

            limited = std::max (gainChange, reference);
            s.amounts[i] = Smoother::step (amountValue, amountPrevious, limited * amountPerDecibel,
                                           amount.coefficient);
            alongside (i);
        }

        reduction.state = reductionState;
        stage.ballistics.state = gainState;
        amount.currentValue = amountValue;
        amount.previousValue = amountPrevious;
        // Only the last frame's percentage is kept.
        if (numFrames > 0)
            stage.amountPercent = limited / reference * SampleType (100) * scale;
    }

    using Follower = AttackRelease<SampleType>;
    using Smoother = ParameterSmoother<SampleType>;

    struct Scratch
    {
        alignas (block::blockAlignment) SampleType left[blockFrames] {};
        alignas (block::blockAlignment) SampleType right[blockFrames] {};
        alignas (block::blockAlignment) SampleType key[blockFrames] {};
        alignas (block::blockAlignment) SampleType keyGains[blockFrames] {};
        alignas (block::blockAlignment) SampleType inputGains[blockFrames] {};
        alignas (block::blockAlignment) SampleType ratios[blockFrames] {};
        alignas (block::blockAlignment) SampleType outputGains[blockFrames] {};
        alignas (block::blockAlignment) SampleType detectors[blockFrames] {};
        alignas (block::blockAlignment) SampleType slopes[blockFrames] {};
        alignas (block::blockAlignment) SampleType desiredReductions[blockFrames] {};
        alignas (block::blockAlignment) SampleType saturationRatios[blockFrames] {};
        alignas (block::blockAlignment) SampleType gainChanges[blockFrames] {};
        alignas (block::blockAlignment) SampleType saturationGains[blockFrames] {};
        alignas (block::blockAlignment) SampleType amounts[blockFrames] {};
        alignas (block::blockAlignment) SampleType gains[blockFrames] {};
    };

    static_assert (blockFrames % block::blockPadding == 0);

    Scratch scratch;
};

extern template class CompressorEngine<float>;

} // namespace engine
