#pragma once

#include "engine/CompressorUnit.h"
#include "processor/BypassDelayLine.h"
#include "processor/MeterLevelPair.h"
#include "processor/PeakEnvelopeFollower.h"
#include "processor/RmsWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

class ProcessorPresetManager;

class OrvanelAudioProcessor final : public juce::AudioProcessor
{
public:
    OrvanelAudioProcessor();
    ~OrvanelAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    // Host bypass: the dry signal, delayed by the reported latency.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState& getValueTreeState();
    ProcessorPresetManager& getPresetManager();

    // JUCE's value tree is not thread-safe and hosts make state calls on threads of their own:
    // the two state calls hold this lock, and so must every message-thread path that touches the
    // parameter tree or its listeners. Taken before the parameter state's own lock, so never
    // inside a notification of the tree; never on the audio thread.
    juce::CriticalSection& getStateLock() const noexcept { return stateLock; }

    // "<documents>/Quorlane/Presets/VeltmoorV2/"
    static juce::File getPresetsFolder();

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Needle position 0..1 of the gain-reduction indicator for a linear gain value.
    static float gainChangeToMeter (double b);

    // Read-outs for tests and tools.
    int getCurrentOversamplingIndex() const noexcept { return currentOversamplingIndex; }
    float getCurrentSampleRate() const noexcept { return currentSampleRate; }
    const CompressorUnit& getCompressor() const noexcept { return compressor; }
    const std::array<RmsWindow, 4>& getRmsWindows() const noexcept { return rmsWindows; }
    bool isPrepared() const noexcept { return levelFollowers[0] != nullptr; }

    // The meter record: nine adjacent floats written by the audio thread, read by the editor.
    std::atomic<float> gainReductionMeter { 0.0f };
    MeterLevelPair meterLevelsA[2];
    MeterLevelPair meterLevelsB[2]; // primary levels: the output levels, left and right

private:
    CompressorUnit compressor;

public:
    const juce::StringArray oversamplingChoices;

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    using Oversampler = juce::dsp::Oversampling<float>;

    static constexpr int numOversamplingChoices = 4;
    static constexpr int rmsWindowMs = 300;

    // Element 0 serves the left (or mono) channel, element 1 the right.
    std::array<Filter, 2> preHighCut;
    std::array<Filter, 2> preLowCut;
    std::array<Filter, 2> postHighCut;
    std::array<Filter, 2> postLowCut;
    juce::dsp::LadderFilter<float> keyHighPass;

    mutable juce::CriticalSection stateLock;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<ProcessorPresetManager> presetManager;

    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> keyBuffer;

    int currentOversamplingIndex = -1;

    // 2x, 4x, 8x each.
    std::array<std::unique_ptr<Oversampler>, 3> mainOversamplers;
    std::array<std::unique_ptr<Oversampler>, 3> keyOversamplers;
    std::array<std::unique_ptr<Oversampler>, 3> dryOversamplers;

    std::array<std::unique_ptr<PeakEnvelopeFollower>, 4> levelFollowers;
    std::array<RmsWindow, 4> rmsWindows;

    juce::dsp::Gain<float> inputGain;
    juce::dsp::Gain<float> outputGain;
    juce::dsp::Gain<float> dryGain;
    juce::dsp::Gain<float> wetGain;

    std::atomic<float>* knob8Value = nullptr;
    std::atomic<float>* knob7Value = nullptr;
    std::atomic<float>* osValue = nullptr;
    std::atomic<float>* typeAValue = nullptr;
    std::atomic<float>* typeBValue = nullptr;
    std::atomic<float>* typeCValue = nullptr;
    std::atomic<float>* typeDValue = nullptr;
    std::atomic<float>* knob4Value = nullptr;
    std::atomic<float>* knob3Value = nullptr;
    std::atomic<float>* knob6Value = nullptr;
    std::atomic<float>* knob5Value = nullptr;
    std::atomic<float>* attackValue = nullptr;
    std::atomic<float>* powerValue = nullptr;
    std::atomic<float>* phaseValue = nullptr;
    std::atomic<float>* knob1Value = nullptr;
    std::atomic<float>* knob2Value = nullptr;

    float currentSampleRate = 44100.0f;

    // Longest slice the oversamplers and copies were prepared for; longer host blocks are cut.
    int preparedBlockSize = 0;
    int preparedNumChannels = 0;
    BypassDelayLine bypassDelay;

    static int toOversamplingIndex (float rawValue) noexcept;
    void switchOversampling (int index, double sampleRate);
    void processSlice (juce::AudioBuffer<float>& buffer);
    void updateFilterCoefficients (float sampleRate) noexcept;
    void processSamples (juce::AudioBuffer<float>& buffer, bool attackOn, float polarity, int shape, float smash) noexcept;

    template <int Shape, bool Stereo>
    void runSampleStage (juce::dsp::AudioBlock<float>& main, const juce::dsp::AudioBlock<float>& key,
                         bool attackOn, float smash) noexcept;
    void runSampleStage (juce::dsp::AudioBlock<float>& main, const juce::dsp::AudioBlock<float>& key,
                         int shape, bool stereo, bool attackOn, float smash) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvanelAudioProcessor)
};
