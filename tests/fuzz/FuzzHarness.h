#pragma once

#include "processor/OrvanelAudioProcessor.h"
#include "support/ScopedTempHome.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class PresetBox;
struct CancellingDialogs;

// Processors are built and prepared once and reused for every input, as a host keeps its
// instance across state restores: building and preparing cost far more than a run. Every run
// starts from the same state (the default block); the signal chain's memory carries over.
//
// run() returns an empty string when every check held, else what broke. The libFuzzer targets
// abort on a non-empty result; the replay test fails on it.
class StateBlockHarness
{
public:
    StateBlockHarness();
    ~StateBlockHarness();

    // setStateInformation with the bytes, then getStateInformation and one processed block.
    juce::String run (const std::uint8_t* data, std::size_t size);

private:
    ScopedTempHome home;
    // Odd-sized inputs go to the mono one: both layouts see every kind of block.
    OrvanelAudioProcessor stereo;
    OrvanelAudioProcessor mono;
    juce::MemoryBlock defaultBlock;
};

class PresetFileHarness
{
public:
    PresetFileHarness();
    ~PresetFileHarness();

    // The bytes as a preset file, loaded through the preset manager with a preset box listening,
    // then saved again and reloaded.
    juce::String run (const std::uint8_t* data, std::size_t size);

private:
    ScopedTempHome home;
    OrvanelAudioProcessor processor;
    CancellingDialogs* dialogs = nullptr;
    std::unique_ptr<PresetBox> box;
    juce::MemoryBlock defaultBlock;
};
