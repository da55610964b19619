// The processor's filter and oversampling stages, JUCE's classes against ours, in ns per host
// sample: 48 kHz, 512-sample blocks, denormals flushed as in processBlock.
//
// VELTMOOR_BENCH_TARGET=SSE4 (or SSSE3, AVX2, ...: Highway's names) runs our vector kernels on
// that instruction set instead of the best one the CPU has, to see what a machine without it gets.
#include "processor/dsp/FirstOrderFilter.h"
#include "processor/dsp/HalfBandOversampler.h"
#include "processor/dsp/KeyHighPass.h"

#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Runs once during static initialization, only for its side effect, so the bool itself is never
// read. It narrows Highway's dispatch to the named target before any benchmark calls a vector
// kernel.
[[maybe_unused]] const bool targetChosen = []
{
    const auto* wanted = std::getenv ("VELTMOOR_BENCH_TARGET");

    // Unset or empty: the CPU's best target stays chosen and the benchmarks run as usual.
    if (wanted == nullptr || *wanted == 0)
        return false;

    // Only targets both compiled into this binary and supported by this CPU are candidates, so any
    // other name falls through to the error below.
    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        if (std::strcmp (hwy::TargetName (target), wanted) == 0)
        {
            // The supported set is narrowed first so that Update, reading SupportedTargets(), can
            // choose only this target for every later dispatch.
            hwy::SetSupportedTargetsForTest (target);
            hwy::GetChosenTarget().Update (hwy::SupportedTargets());
            return true;
        }
    }

    // Exits with status 1 instead of timing the default target without saying so.
    std::fprintf (stderr, "VELTMOOR_BENCH_TARGET: no target %s here\n", wanted);
    std::exit (1);
}();

constexpr double sampleRate = 48000.0;
// Every benchmark processes one block of this length per iteration, and reportPerSample divides by
// the same constant.
constexpr int blockSize = 512;

using JuceFilter = juce::dsp::IIR::Filter<float>;
using JuceCoefficients = juce::dsp::IIR::Coefficients<float>;
using JuceOversampling = juce::dsp::Oversampling<float>;

// Owns numChannels buffers of blockSize samples plus a parallel array of raw pointers. Buffers are
// processed in place and never refilled, so each iteration's input is the previous iteration's
// output.
struct Signal
{
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;

    explicit Signal (int numChannels)
    {
        // Fixed seed: every benchmark and every run start from the same noise. nextFloat is in [0,
        // 1), so each sample lands in [-0.5, 0.5).
        juce::Random random (3);

        for (int c = 0; c < numChannels; ++c)
        {
            channels.emplace_back ((size_t) blockSize);
            for (auto& x : channels.back())
                x = 0.5f * (2.0f * random.nextFloat() - 1.0f);
        }

        // Filled once every channel exists, so pointers[c] is channels[c].data() in channel order.
        for (auto& channel : channels)
            pointers.push_back (channel.data());
    }

    // A non-owning view of count channels starting at first, each blockSize long; block (2, 2) is
    // channels 2 and 3, the dry pair below.
    juce::dsp::AudioBlock<float> block (int first, int count)
    {
        return { pointers.data() + first, (size_t) count, (size_t) blockSize };
    }
};

// kIsIterationInvariantRate turns blockSize into samples per second (multiplied by iterations,
// divided by time) and kInvert flips that to seconds per sample. Example: 1 ms per 512-sample
// iteration gives about 1953 ns per sample.
void reportPerSample (benchmark::State& state, const char* label)
{
    state.counters["per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                  | benchmark::Counter::kInvert);
    state.SetLabel (label);
}

//==============================================================================
// Stereo low-pass then high-pass, per sample, coefficients set each block.
void firstOrderJuce (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    Signal signal (2);
    // One filter per channel: each keeps its own state, so one shared filter would mix the
    // channels' histories.
    std::array<JuceFilter, 2> low { JuceFilter (JuceCoefficients::makeFirstOrderLowPass (sampleRate, 18000.0f)),
                                    JuceFilter (JuceCoefficients::makeFirstOrderLowPass (sampleRate, 18000.0f)) };
    std::array<JuceFilter, 2> high { JuceFilter (JuceCoefficients::makeFirstOrderHighPass (sampleRate, 30.0f)),
                                     JuceFilter (JuceCoefficients::makeFirstOrderHighPass (sampleRate, 30.0f)) };

    for (auto _ : state)
    {
        // Assigning through coefficients overwrites the object each filter already uses, so filter
        // state survives and the time includes recomputing both designs each block, as
        // setCoefficients does in our version.
        for (size_t c = 0; c < 2; ++c)
        {
            *low[c].coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeFirstOrderLowPass (sampleRate, 18000.0f);
            *high[c].coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeFirstOrderHighPass (sampleRate, 30.0f);
        }

        auto* left = signal.pointers[0];
        auto* right = signal.pointers[1];

        // Per sample, both channels pass the low-pass and then the high-pass, the same order our
        // version is given low and high.
        for (int i = 0; i < blockSize; ++i)
        {
            left[i] = low[0].processSample (left[i]);
            right[i] = low[1].processSample (right[i]);
            left[i] = high[0].processSample (left[i]);
            right[i] = high[1].processSample (right[i]);
        }

        // These make the written samples count as observed, so the compiler cannot drop the loop
        // as dead stores.
        benchmark::DoNotOptimize (left);
        benchmark::ClobberMemory();
    }

    reportPerSample (state, "JUCE IIR::Filter, stereo low-pass + high-pass");
}

void firstOrderOurs (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    Signal signal (2);
    // Two banks of two channels, one per filter stage, both given fresh coefficients every
    // iteration.
    veltdsp::FirstOrderFilterBank<2> low, high;

    for (auto _ : state)
    {
        low.setCoefficients (veltdsp::FirstOrderCoefficients::lowPass (sampleRate, 18000.0f));
        high.setCoefficients (veltdsp::FirstOrderCoefficients::highPass (sampleRate, 30.0f));
        // Processes both channels in place, low passed before high as in the JUCE version.
        veltdsp::FirstOrderFilterBank<2>::processInSeries (signal.pointers.data(), 2, blockSize, low, high);
        benchmark::DoNotOptimize (signal.pointers[0]);
        benchmark::ClobberMemory();
    }

    reportPerSample (state, "ours, stereo low-pass + high-pass");
}

//==============================================================================
void keyHighPassJuce (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    Signal signal (1);
    // Prepared for one channel at 48 kHz and 512-sample blocks; the mode is also set here, before
    // the first process call.
    juce::dsp::LadderFilter<float> filter;
    filter.reset();
    filter.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
    filter.setMode (juce::dsp::LadderFilterMode::HPF24);
    auto block = signal.block (0, 1);

    for (auto _ : state)
    {
        // Mode, cutoff and resonance are set every iteration, so their cost is in the time even
        // though the values never change.
        filter.setMode (juce::dsp::LadderFilterMode::HPF24);
        filter.setCutoffFrequencyHz (40.0f);
        filter.setResonance (0.1f);
        // Replacing context: the filter reads and writes the same one-channel block.
        filter.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::ClobberMemory();
    }

    reportPerSample (state, "JUCE LadderFilter HPF24, one channel");
}

void keyHighPassOurs (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    Signal signal (1);
    veltdsp::KeyHighPass filter;
    filter.reset();
    filter.prepare (sampleRate);

    for (auto _ : state)
    {
        filter.setCutoffFrequencyHz (40.0f);
        filter.setResonance (0.1f);
        filter.process (signal.pointers[0], blockSize);
        benchmark::ClobberMemory();
    }

    reportPerSample (state, "ours, one channel");
}

//==============================================================================
std::unique_ptr<JuceOversampling> makeJuce (int numChannels, int exponent)
{
    // exponent is a power of two: 1, 2 and 3 give 2x, 4x and 8x. The booleans ask for maximum
    // quality and no integer latency; initProcessing sizes the buffers for 512-sample blocks.
    auto os = std::make_unique<JuceOversampling> ((size_t) numChannels, (size_t) exponent,
                                                  JuceOversampling::filterHalfBandPolyphaseIIR, true, false);
    os->initProcessing ((size_t) blockSize);
    return os;
}

std::string factorLabel (const char* what, int exponent)
{
    // Example: factorLabel ("ours", 3) gives "ours, 8x".
    return std::string (what) + ", " + std::to_string (1 << exponent) + "x";
}

// Main and dry copies, stereo each: four channels up and down.
void oversampling4Juce (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const auto exponent = (int) state.range (0);
    Signal signal (4);
    const auto main = makeJuce (2, exponent), dry = makeJuce (2, exponent);
    // Channels 0-1 are main and 2-3 dry, each JUCE object getting its own stereo view of one
    // Signal.
    auto mainBlock = signal.block (0, 2), dryBlock = signal.block (2, 2);

    for (auto _ : state)
    {
        // The up-sampled block each call returns is discarded, so only the up and down filtering
        // is timed; down-sampling writes back into the host-rate channels.
        dry->processSamplesUp (dryBlock);
        main->processSamplesUp (mainBlock);
        main->processSamplesDown (mainBlock);
        dry->processSamplesDown (dryBlock);
        benchmark::ClobberMemory();
    }

    reportPerSample (state, factorLabel ("JUCE Oversampling, 2 x stereo up + down", exponent).c_str());
}

template <int Lanes>
void oversampling4Ours (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const auto exponent = (int) state.range (0);
    Signal signal (4);
    // One object carries all four channels in its lanes, in place of two stereo JUCE objects.
    veltdsp::HalfBandOversampler<Lanes> os;
    os.prepare (exponent, blockSize);

    for (auto _ : state)
    {
        os.processSamplesUp (signal.pointers.data(), 4, blockSize);
        os.processSamplesDown (signal.pointers.data(), 4, blockSize);
        benchmark::ClobberMemory();
    }

    // With 8 lanes only four hold channels, which the label states.
    reportPerSample (state, factorLabel (Lanes == 4 ? "ours, 4 lanes up + down" : "ours, 4 of 8 lanes up + down", exponent).c_str());
}

// The processor's whole set: the key copy joins the up-sampling (one channel of a stereo
// oversampler in JUCE's case), only main and dry come down.
void oversamplingProcessorJuce (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const auto exponent = (int) state.range (0);
    Signal signal (5);
    // The key gets a stereo JUCE oversampler even though only one channel, channel 4, is fed to
    // it.
    const auto main = makeJuce (2, exponent), dry = makeJuce (2, exponent), key = makeJuce (2, exponent);
    auto mainBlock = signal.block (0, 2), dryBlock = signal.block (2, 2), keyBlock = signal.block (4, 1);

    for (auto _ : state)
    {
        dry->processSamplesUp (dryBlock);
        // The key goes up but is never brought down.
        key->processSamplesUp (keyBlock);
        main->processSamplesUp (mainBlock);
        main->processSamplesDown (mainBlock);
        dry->processSamplesDown (dryBlock);
        benchmark::ClobberMemory();
    }

    reportPerSample (state, factorLabel ("JUCE Oversampling, main + dry + key as the processor", exponent).c_str());
}

void oversamplingProcessorOurs5 (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const auto exponent = (int) state.range (0);
    Signal signal (5);
    // Five lanes: main pair, dry pair, and the key in channel 4.
    veltdsp::HalfBandOversampler<5> os;
    os.prepare (exponent, blockSize);

    for (auto _ : state)
    {
        os.processSamplesUp (signal.pointers.data(), 5, blockSize);
        // Only the leading four lanes, main and dry, come back down; the key lane is not
        // down-sampled.
        os.processLeadingLanesDown (signal.pointers.data(), 4, blockSize);
        benchmark::ClobberMemory();
    }

    reportPerSample (state, factorLabel ("ours, one 5-lane pass", exponent).c_str());
}

void oversamplingProcessorOurs4And1 (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const auto exponent = (int) state.range (0);
    Signal signal (5);
    // Four lanes for main and dry plus a separate one-lane object for the key, both prepared for
    // the same factor.
    veltdsp::HalfBandOversampler<4> os;
    veltdsp::HalfBandOversampler<1> key;
    os.prepare (exponent, blockSize);
    key.prepare (exponent, blockSize);

    for (auto _ : state)
    {
        os.processSamplesUp (signal.pointers.data(), 4, blockSize);
        // pointers.data() + 4 is a one-entry array holding channel 4, the key.
        key.processSamplesUp (signal.pointers.data() + 4, 1, blockSize);
        os.processSamplesDown (signal.pointers.data(), 4, blockSize);
        benchmark::ClobberMemory();
    }

    reportPerSample (state, factorLabel ("ours, 4 lanes + key in 1 lane", exponent).c_str());
}

// Mono: main, dry and key up, main and dry down; in the processor's five lanes, or in four with
// the dry copy filling the fourth (every lane live, so no lane is kept aside).
template <int Lanes>
void oversamplingMono (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const auto exponent = (int) state.range (0);
    Signal signal (3);
    veltdsp::HalfBandOversampler<Lanes> os;
    os.prepare (exponent, blockSize);
    // Up-sampling inputs: channel 0 main, 1 dry, 2 key, and channel 1 again, read only when Lanes
    // is 4 so that every lane carries signal.
    const float* up[] = { signal.pointers[0], signal.pointers[1], signal.pointers[2], signal.pointers[1] };

    for (auto _ : state)
    {
        // With 4 lanes all four entries go up; with 5, the first three, leaving two lanes empty.
        os.processSamplesUp (up, Lanes == 4 ? 4 : 3, blockSize);
        // Only main and dry, the first two lanes, are written back to channels 0 and 1.
        os.processLeadingLanesDown (signal.pointers.data(), 2, blockSize);
        benchmark::ClobberMemory();
    }

    reportPerSample (state, factorLabel (Lanes == 4 ? "mono, 4 lanes, all live" : "mono, 3 of 5 lanes", exponent).c_str());
}
} // namespace

BENCHMARK (firstOrderJuce);
BENCHMARK (firstOrderOurs);
BENCHMARK (keyHighPassJuce);
BENCHMARK (keyHighPassOurs);
// Each DenseRange registration runs three times, at exponents 1, 2 and 3, with the argument shown
// as exponent in its name.
BENCHMARK (oversampling4Juce)->DenseRange (1, 3)->ArgName ("exponent");
BENCHMARK_TEMPLATE (oversampling4Ours, 4)->DenseRange (1, 3)->ArgName ("exponent");
BENCHMARK_TEMPLATE (oversampling4Ours, 8)->DenseRange (1, 3)->ArgName ("exponent");
BENCHMARK (oversamplingProcessorJuce)->DenseRange (1, 3)->ArgName ("exponent");
BENCHMARK (oversamplingProcessorOurs5)->DenseRange (1, 3)->ArgName ("exponent");
BENCHMARK (oversamplingProcessorOurs4And1)->DenseRange (1, 3)->ArgName ("exponent");
BENCHMARK_TEMPLATE (oversamplingMono, 5)->DenseRange (1, 3)->ArgName ("exponent");
BENCHMARK_TEMPLATE (oversamplingMono, 4)->DenseRange (1, 3)->ArgName ("exponent");

// Defines main, which parses the benchmark flags and runs every registration above.
BENCHMARK_MAIN();
