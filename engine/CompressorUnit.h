#pragma once

#include "engine/CompressorEngine.h"
#include "engine/CompressorInterface.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace engine
{

/** The compressor as the processor sees it: the engine plus the stepped attack, release and
    ratio settings, the gains in decibels, the key switch and the gain-change read-out. */
template <typename SampleType>
class CompressorUnit final : public CompressorInterface<SampleType>
{
public:
    static constexpr int numAttackSteps  = 9;
    static constexpr int numReleaseSteps = 8;
    static constexpr int numRatioSteps   = 7;

    // Frames of a chunk of the block operations.
    static constexpr int blockFrames = CompressorEngine<SampleType>::blockFrames;

    // Attack shortens as the index grows; 0 ms means the reduction follows at once.
    static constexpr SampleType attackTimesMs[numAttackSteps] { SampleType (10),   SampleType (0.8),
                                                                SampleType (0.67), SampleType (0.54),
                                                                SampleType (0.41), SampleType (0.28),
                                                                SampleType (0.15), SampleType (0.02),
                                                                SampleType (0) };

    static constexpr SampleType releaseTimesMs[numReleaseSteps] { SampleType (1100), SampleType (925),
                                                                  SampleType (750),  SampleType (575),
                                                                  SampleType (400),  SampleType (225),
                                                                  SampleType (50),   SampleType (0) };

    // The last step is 16:1 with saturation, not a harder ratio than the one before it.
    static constexpr SampleType ratios[numRatioSteps] { SampleType (1),  SampleType (2), SampleType (4),
                                                        SampleType (8),  SampleType (12), SampleType (20),
                                                        SampleType (16) };
    static constexpr int saturatedRatioIndex = 6;

    CompressorUnit() : engine (std::make_unique<CompressorEngine<SampleType>>())
    {
        // CPU detection happens here rather than in the first block on the audio thread.
        block::chooseTarget();
    }
    ~CompressorUnit() override = default;

    CompressorUnit (const CompressorUnit&) = delete;
    CompressorUnit& operator= (const CompressorUnit&) = delete;

    void prepare (SampleType sampleRate) noexcept override
    {
        engine->smoothedInputGain.smoother.setSampleRate (sampleRate);
        engine->core.prepare (sampleRate);
        engine->smoothedOutputGain.smoother.setSampleRate (sampleRate);
        engine->smoothedKeyGain.smoother.setSampleRate (sampleRate);
    }

    void processMono (SampleType& sample, SampleType key) noexcept override
    {
        engine->processMono (sample, key);
    }

    void processStereo (SampleType& left, SampleType& right, SampleType key) noexcept override
    {
        engine->processStereo (left, right, key);
    }

    /** numFrames stereo frames in place, equal to processStereo frame by frame bit for bit on
        whichever instruction set is in use; key may be nullptr (a key of 0 throughout). */
    void processStereoBlock (SampleType* left, SampleType* right, const SampleType* key, int numFrames) noexcept
    {
        engine->processStereoBlock (left, right, key, numFrames);
    }

    /** numFrames mono frames in place, equal to processMono frame by frame likewise. */
    void processMonoBlock (SampleType* samples, const SampleType* key, int numFrames) noexcept
    {
        engine->processMonoBlock (samples, key, numFrames);
    }

    /** The block operations (right nullptr: mono) with the caller's own work run alongside the
        frame-by-frame recursions; see CompressorEngine::processStereoBlock. */
    template <typename Alongside>
    void processBlock (SampleType* left, SampleType* right, const SampleType* key, int numFrames,
                       Alongside&& alongside, int chunkFrames = blockFrames) noexcept
    {
        engine->processStereoBlock (left, right, key, numFrames, alongside, chunkFrames);
    }

    void setUseKeyInput (bool useKey) noexcept override   { engine->core.useKeyInput = useKey; }

    // Out-of-range indexes are clamped to the nearest step.
    void setAttackIndex (int index) noexcept
    {
        engine->core.gainReductionBallistics.setAttackTime (attackTimesMs[clampIndex (index, numAttackSteps)]);
    }

    void setReleaseIndex (int index) noexcept
    {
        engine->core.gainReductionBallistics.setReleaseTime (releaseTimesMs[clampIndex (index, numReleaseSteps)]);
    }

    void setRatioIndex (int index) noexcept
    {
        const auto step = clampIndex (index, numRatioSteps);
        engine->core.ratioTarget = ratios[step];
        engine->core.saturationScale = step == saturatedRatioIndex ? SampleType (1) : SampleType (0);
    }

    // The key shares the input gain; it has no setter of its own.
    void setInputGainDecibels (SampleType decibels) noexcept
    {
        const auto gain = decibelsToGain (decibels);
        engine->smoothedInputGain.target = gain;
        engine->smoothedKeyGain.target = gain;
    }

    void setOutputGainDecibels (SampleType decibels) noexcept
    {
        engine->smoothedOutputGain.target = decibelsToGain (decibels);
    }

    /** Gain change applied to the last frame: 0 or negative, 0 before the first frame. */
    SampleType getGainChangeDecibels() const noexcept   { return engine->core.gainChangeDecibels; }

    /** Read-only view of the engine's state, for inspection. */
    const CompressorEngine<SampleType>& getEngine() const noexcept   { return *engine; }

private:
    static int clampIndex (int index, int numSteps) noexcept   { return std::clamp (index, 0, numSteps - 1); }

    static SampleType decibelsToGain (SampleType decibels) noexcept
    {
        return maths::gainOfDecibels (decibels);
    }

    std::unique_ptr<CompressorEngine<SampleType>> engine;
};

extern template class CompressorUnit<float>;

} // namespace engine

/** The float compressor unit that the processor holds. */
using CompressorUnit = engine::CompressorUnit<float>;
