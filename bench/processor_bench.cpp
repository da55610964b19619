// processBlock at 48 kHz stereo: time per sample and the realtime factor (seconds of audio
// processed per second of CPU time) for each oversampling factor, at 512-sample blocks and at
// the 32-sample blocks of live use, where the work that every block costs whatever its length
// shows.
#include "processor/OrvanelAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int inputBlocks = 64 * 512;

void setParameter (OrvanelAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Program material stand-in: two tones and noise, loud enough to be compressed.
juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> buffer (2, inputBlocks);
    juce::Random random (1);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, 0.5f * (float) std::sin (0.03 * i + channel)
                                              + 0.3f * (float) std::sin (0.4 * i)
                                              + 0.1f * (random.nextFloat() - 0.5f));

    return buffer;
}

void processBlock (benchmark::State& state)
{
    const auto os = (int) state.range (0);
    const auto typeIV = state.range (1) != 0;
    const auto blockSize = (int) state.range (2);

    OrvanelAudioProcessor processor;
    setParameter (processor, ParameterIds::oversampling, (float) os);
    setParameter (processor, ParameterIds::knob2, 12.0f);

    if (typeIV)
        setParameter (processor, ParameterIds::typeDPower, 1.0f);

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto input = makeInput();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, input, 0, position, blockSize);
        buffer.copyFrom (1, 0, input, 1, position, blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        position = (position + blockSize) % input.getNumSamples();
    }

    state.counters["per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                  | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel (juce::String (os == 0 ? "os off" : juce::String (1 << os) + "x").toStdString()
                    + (typeIV ? ", type IV" : ", type I"));
}
} // namespace

BENCHMARK (processBlock)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 }, { 512, 32 } })
                          ->ArgNames ({ "os", "typeIV", "block" })->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // Every processor writes its default preset under the documents folder: keep it out of HOME.
    const auto home = juce::File::createTempFile ("veltmoor-bench-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);

        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();

        benchmark::Shutdown();
    }

    home.deleteRecursively();
    return result;
}
