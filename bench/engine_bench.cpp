#include "engine/CompressorUnit.h"

#include <benchmark/benchmark.h>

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
} // namespace

// Ratio index 2 (no saturation) and 6 (saturation on).
BENCHMARK (stereoFrame)->Arg (2)->Arg (6);

BENCHMARK_MAIN();
