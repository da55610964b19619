#pragma once

#include "engine/CompressorUnit.h"
#include "processor/BypassDelayLine.h"
#include "processor/LatencyReporter.h"
#include "processor/MeterLevelPair.h"
#include "processor/PeakEnvelopeFollower.h"
#include "processor/RmsWindow.h"
#include "processor/SignalChain.h"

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

    // Host bypass: the dry signal, delayed by the latency of the factor in use.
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
    // inside a notification of the tree; never on the audio thread; never held across a call
    // that reaches the host (a parameter change notifying it, setLatencySamples).
    juce::CriticalSection& getStateLock() const noexcept { return stateLock; }

    // "<documents>/Quorlane/Presets/VeltmoorV2/"
    static juce::File getPresetsFolder();

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Needle position 0..1 of the gain-reduction indicator for a linear gain value.
    static float gainChangeToMeter (double b);

    // A factor switched on the audio thread reaches the host from a timer on the message thread:
    // until then getLatencySamples() gives the latency reported before. This reports it now
    // (message thread only).
    void reportPendingLatency() { latencyReporter.reportPending(); }

    // The latency of the factor that the audio path runs at; the host hears of it shortly.
    int getProcessingLatencySamples() const noexcept { return latencyReporter.getPublishedLatency(); }

    // Read-outs for tests and tools.
    int getCurrentOversamplingIndex() const noexcept { return currentOversamplingIndex; }
    float getCurrentSampleRate() const noexcept { return currentSampleRate; }
    const CompressorUnit& getCompressor() const noexcept { return chain.getCompressor(); }
    const std::array<RmsWindow, 4>& getRmsWindows() const noexcept { return chain.getRmsWindows(); }
    bool isPrepared() const noexcept { return chain.isPrepared(); }

    // The meter record: nine adjacent floats written by the audio thread, read by the editor.
    std::atomic<float> gainReductionMeter { 0.0f };
    MeterLevelPair meterLevelsA[2];
    MeterLevelPair meterLevelsB[2]; // primary levels: the output levels, left and right

    const juce::StringArray oversamplingChoices;

private:
    SignalChain chain;

    mutable juce::CriticalSection stateLock;
    std::atomic<juce::uint32> restoreGeneration { 0 };
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<ProcessorPresetManager> presetManager;

    int currentOversamplingIndex = -1;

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

    BypassDelayLine bypassDelay;

    // Last, so that it is detached first: its timer must not reach a processor being destroyed.
    LatencyReporter latencyReporter { *this };

    static int toOversamplingIndex (float rawValue) noexcept;
    void switchOversampling (int index, double sampleRate, bool onAudioThread);
    void processSlice (juce::AudioBuffer<float>& buffer);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvanelAudioProcessor)
};
