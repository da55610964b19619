#include "engine/BlockKernels.h"
#include "engine/CompressorUnit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

namespace
{
// Denormals flushed as on the audio thread (flush-to-zero and denormals-are-zero).
struct ScopedFlushDenormals
{
#if defined(__SSE__) || defined(_M_X64)
    ScopedFlushDenormals() : saved (_mm_getcsr())   { _mm_setcsr (saved | 0x8040); }
    ~ScopedFlushDenormals()                          { _mm_setcsr (saved); }
    unsigned int saved;
#endif
};

std::vector<float> makeSignal (int length)
{
    std::vector<float> signal (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        signal[static_cast<size_t> (i)] = 2.0f * std::sin (0.031f * static_cast<float> (i))
                                         * (0.5f + 0.5f * std::sin (0.0007f * static_cast<float> (i)));
    return signal;
}

// One stereo frame with the three setters the processor calls before every frame.
void stereoFrame (benchmark::State& state)
{
    const ScopedFlushDenormals noDenormals;
    const auto ratioIndex = static_cast<int> (state.range (0));

    CompressorUnit unit;
    unit.prepare (96000.0f);
    unit.setReleaseIndex (3);
    unit.setRatioIndex (ratioIndex);
    unit.setInputGainDecibels (6.0f);

    const auto signal = makeSignal (4096);
    size_t i = 0;

    for (auto _ : state)
    {
        float left = signal[i];
        float right = signal[(i + 7) & 4095];
        i = (i + 1) & 4095;

        unit.setAttackIndex (4);
        unit.setUseKeyInput (false);
        unit.setOutputGainDecibels (-1.5f);
        unit.processStereo (left, right, left);

        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
    }

    state.SetItemsProcessed (state.iterations());
}

// The processor's sample stage: ratio 6 (saturation on), release 6, smash 12; keyed is the
// attack switch on (attack index 8, key input), unkeyed attack index 7 without key. A block of
// 512 frames at 48 kHz, or 4096 at 384 kHz (512 host frames oversampled 8x).
struct Stage
{
    static constexpr float smash = 12.0f;

    explicit Stage (const benchmark::State& state)
        : keyed (state.range (0) != 0), frames (static_cast<size_t> (state.range (1))),
          left (frames), right (frames), key (frames), signal (makeSignal (8192))
    {
        unit.prepare (frames > 512 ? 384000.0f : 48000.0f);
        unit.setRatioIndex (6);
        unit.setReleaseIndex (6);
        unit.setInputGainDecibels (smash - 1.0f);
        setPerSample();
    }

    void setPerSample()
    {
        unit.setAttackIndex (keyed ? 8 : 7);
        unit.setUseKeyInput (keyed);
        unit.setOutputGainDecibels (keyed ? smash / 1.5f : smash / 12.0f);
    }

    // The next block of the signal, the key scaled as the processor scales it.
    void nextBlock()
    {
        const auto keyScale = keyed ? smash * 0.25f : 0.0f;
        for (size_t i = 0; i < frames; ++i)
        {
            left[i] = signal[(offset + i) & 8191];
            right[i] = signal[(offset + i + 7) & 8191];
            key[i] = signal[(offset + i + 3) & 8191] * keyScale;
        }
        offset += frames;
    }

    void report (benchmark::State& state) const
    {
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        reportPerFrame (state, static_cast<int> (frames));
    }

    static void reportPerFrame (benchmark::State& state, int framesPerIteration)
    {
        state.SetItemsProcessed (state.iterations() * framesPerIteration);
        state.counters["per_frame"] = benchmark::Counter (static_cast<double> (framesPerIteration),
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
    }

    bool keyed;
    size_t frames;
    CompressorUnit unit;
    std::vector<float> left, right, key;
    std::vector<float> signal;
    size_t offset = 0;
};

// The per-frame path: the setters and one processStereo per frame.
void stageFrameByFrame (benchmark::State& state)
{
    const ScopedFlushDenormals noDenormals;
    Stage stage (state);

    for (auto _ : state)
    {
        stage.nextBlock();
        for (size_t i = 0; i < stage.frames; ++i)
        {
            stage.setPerSample();
            stage.unit.processStereo (stage.left[i], stage.right[i], stage.key[i]);
        }
    }

    stage.report (state);
}

// The same frames through the block path.
void stageBlock (benchmark::State& state)
{
    const ScopedFlushDenormals noDenormals;
    Stage stage (state);

    for (auto _ : state)
    {
        stage.nextBlock();
        stage.setPerSample();
        stage.unit.processStereoBlock (stage.left.data(), stage.right.data(),
                                       stage.keyed ? stage.key.data() : nullptr, static_cast<int> (stage.frames));
    }

    stage.report (state);
}

// A type curve over 4096 samples, frame by frame with std::atan and through the vector kernel.
void typeCurveFrameByFrame (benchmark::State& state)
{
    const auto shape = static_cast<int> (state.range (0));
    const auto source = makeSignal (4096);
    std::vector<float> samples (source.size());
    constexpr float twoOverPi = 0.63661975f;

    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), samples.begin());
        for (auto& x : samples)
            x = shape == 1 ? std::atan (2.0f * x) * twoOverPi
              : shape == 2 ? std::atan (5.0f * x) * twoOverPi * 0.5f
                           : std::atan (10.0f * x) * twoOverPi * 0.25f;
        benchmark::DoNotOptimize (samples.data());
    }
    Stage::reportPerFrame (state, static_cast<int> (samples.size()));
}

void typeCurveBlock (benchmark::State& state)
{
    const auto shape = static_cast<int> (state.range (0));
    const auto source = makeSignal (4096);
    std::vector<float> samples (source.size());

    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), samples.begin());
        engine::applyTypeCurve (shape, samples.data(), static_cast<int> (samples.size()));
        benchmark::DoNotOptimize (samples.data());
    }
    Stage::reportPerFrame (state, static_cast<int> (samples.size()));
}
} // namespace

// Ratio index 2 (no saturation) and 6 (saturation on).
BENCHMARK (stereoFrame)->Arg (2)->Arg (6);

// {keyed, frames}: the attack switch on and off, at the host rate and 8x oversampled.
BENCHMARK (stageFrameByFrame)->Args ({ 1, 512 })->Args ({ 0, 512 })->Args ({ 1, 4096 })->Args ({ 0, 4096 });
BENCHMARK (stageBlock)->Args ({ 1, 512 })->Args ({ 0, 512 })->Args ({ 1, 4096 })->Args ({ 0, 4096 });

// Types II to IV.
BENCHMARK (typeCurveFrameByFrame)->DenseRange (1, 3);
BENCHMARK (typeCurveBlock)->DenseRange (1, 3);

BENCHMARK_MAIN();
