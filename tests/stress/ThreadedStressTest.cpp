// The processor under a host's thread mix, all at once: an audio thread processing noise, an
// automation thread moving every parameter, and the message thread (this test's thread) saving
// and restoring the state, loading and saving presets and opening and closing the editor; in the
// second test also a host thread saving and restoring the state beside them. Bounded by the
// message thread's iteration count; ThreadSanitizer runs both in CI (scripts/sanitize.sh).
#include "presets/ProcessorPresetManager.h"
#include "processor/OrvanelAudioProcessor.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>
#include "support/StateBytes.h"

namespace
{
struct CancellingDialogs final : PresetFileDialogs
{
    std::optional<juce::File> choose (const PresetFileRequest&) override { return std::nullopt; }
};

bool metersAreFinite (const OrvanelAudioProcessor& processor)
{
    auto finite = [] (const std::atomic<float>& value) { return std::isfinite (value.load()); };
    auto ok = finite (processor.gainReductionMeter);

    for (const auto* pairs : { processor.meterLevelsA, processor.meterLevelsB })
        for (int i = 0; i < 2; ++i)
            ok = ok && finite (pairs[i].primaryLevel) && finite (pairs[i].secondaryLevel);

    return ok;
}

// As a host's wrapper does it: the processor forgets the editor before the editor goes.
void closeEditor (OrvanelAudioProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    if (editor != nullptr)
        processor.editorBeingDeleted (editor.get());

    editor.reset();
}

// What the audio thread saw; read by the test thread after the join.
struct AudioReport
{
    int blocks = 0;
    int nonFiniteBlocks = 0;
    int nonFiniteMeters = 0;
};

// Host-like audio: noise in blocks of changing length (up to twice the prepared maximum), in place,
// paced like a device callback so the other threads get their turns (flat out, it would starve
// the message thread of the parameter locks, worst of all under ThreadSanitizer).
void runAudio (OrvanelAudioProcessor& processor, int maximumBlock, const std::atomic<bool>& stop,
               std::atomic<int>& blocks, AudioReport& report)
{
    juce::AudioBuffer<float> storage (2, 2 * maximumBlock);
    juce::MidiBuffer midi;
    juce::Random random (1);

    while (! stop.load())
    {
        const auto numSamples = random.nextInt (2 * maximumBlock + 1);
        juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, numSamples);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

        processor.processBlock (buffer, midi);

        auto finite = true;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                finite = finite && std::isfinite (buffer.getSample (channel, i));

        report.nonFiniteBlocks += finite ? 0 : 1;
        report.nonFiniteMeters += metersAreFinite (processor) ? 0 : 1;
        ++report.blocks;
        blocks.store (report.blocks);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
}

// Host automation: a random parameter to a random value, with gestures, a few at a time as a
// host sends them per block. The switches (Main Power among them) toggle and the oversampling
// choice takes all four values.
void runAutomation (OrvanelAudioProcessor& processor, const std::atomic<bool>& stop, std::atomic<int>& moves)
{
    const auto& parameters = processor.getParameters();
    juce::Random random (2);

    while (! stop.load())
    {
        auto* parameter = parameters[random.nextInt (parameters.size())];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (random.nextFloat());
        parameter->endChangeGesture();

        if (moves.fetch_add (1) % 4 == 3)
            std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
}

// A host that saves (and now and then restores) the state on a thread of its own, as some do for
// autosaves and project loads, while the message thread works on the same state.
void runHostStateCalls (OrvanelAudioProcessor& processor, const juce::MemoryBlock& restorable,
                        const std::atomic<bool>& stop, std::atomic<int>& calls)
{
    while (! stop.load())
    {
        if (calls.fetch_add (1) % 10 == 9)
            processor.setStateInformation (restorable.getData(), (int) restorable.getSize());
        else
            stateOf (processor);

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

enum class HostStateThread
{
    none,
    savesAndRestores
};

void runStress (HostStateThread hostStateThread)
{
    constexpr int messageIterations = 240;
    constexpr int maximumBlock = 256;

    ScopedTempHome home;
    OrvanelAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    manager.setFileDialogs (std::make_unique<CancellingDialogs>());

    processor.setRateAndBufferSizeDetails (48000.0, maximumBlock);
    processor.prepareToPlay (48000.0, maximumBlock);

    std::atomic<bool> stop { false };
    std::atomic<int> audioBlocks { 0 };
    std::atomic<int> automationMoves { 0 };
    std::atomic<int> hostStateCalls { 0 };
    AudioReport audioReport;
    juce::Array<juce::MemoryBlock> savedStates { stateOf (processor) };

    std::thread audio ([&] { runAudio (processor, maximumBlock, stop, audioBlocks, audioReport); });
    std::thread automation ([&] { runAutomation (processor, stop, automationMoves); });
    std::thread host;

    if (hostStateThread == HostStateThread::savesAndRestores)
        host = std::thread ([&, first = savedStates.getFirst()] { runHostStateCalls (processor, first, stop, hostStateCalls); });

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Random random (3);
    int statesRestored = 0;
    int presetsLoaded = 0;
    int editorsOpened = 0;

    for (int iteration = 0; iteration < messageIterations; ++iteration)
    {
        switch (iteration % 6)
        {
            case 0:
                savedStates.add (stateOf (processor));
                break;

            case 1:
            {
                const auto& block = savedStates.getReference (random.nextInt (savedStates.size()));
                processor.setStateInformation (block.getData(), (int) block.getSize());
                ++statesRestored;
                break;
            }

            case 2:
                manager.savePresetToFile (manager.presetFolder.getChildFile ("Stress " + juce::String (iteration % 4)
                                                                             + manager.presetExtension));
                break;

            case 3:
                manager.loadPresetFromFile (manager.presetFolder.getChildFile ("Stress " + juce::String (random.nextInt (4))
                                                                               + manager.presetExtension));
                ++presetsLoaded;
                break;

            case 4:
                if (editor == nullptr)
                {
                    editor.reset (processor.createEditorIfNeeded());
                    editor->setVisible (true);
                    ++editorsOpened;
                }
                else
                {
                    closeEditor (processor, editor);
                }
                break;

            default:
                break;
        }

        // Timers, asynchronous updates and the parameter state's flush run here, between the
        // steps, as in a host's message loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // Let the audio side catch up a little, so the threads overlapped for real.
    for (int wait = 0; wait < 200 && audioBlocks.load() < 200; ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    stop = true;
    automation.join();
    audio.join();

    if (host.joinable())
        host.join();

    closeEditor (processor, editor);

    // The last restore, with the threads gone: the state is then exactly the block restored.
    const auto lastBlock = savedStates.getLast();
    processor.setStateInformation (lastBlock.getData(), (int) lastBlock.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const auto afterRestore = stateOf (processor);
    EXPECT_TRUE (afterRestore == lastBlock)
        << "the state after the last restore differs from the block restored";

    EXPECT_EQ (audioReport.nonFiniteBlocks, 0);
    EXPECT_EQ (audioReport.nonFiniteMeters, 0);
    EXPECT_GT (audioReport.blocks, 0);
    EXPECT_GT (automationMoves.load(), 0);
    EXPECT_GT (statesRestored, 0);
    EXPECT_GT (presetsLoaded, 0);
    EXPECT_GT (editorsOpened, 0);
    EXPECT_EQ (hostStateCalls.load() > 0, hostStateThread == HostStateThread::savesAndRestores);

    std::cout << "stress: " << messageIterations << " message-thread iterations, " << audioReport.blocks
              << " audio blocks, " << automationMoves.load() << " parameter moves, " << statesRestored
              << " restores, " << presetsLoaded << " preset loads, " << editorsOpened << " editors, "
              << hostStateCalls.load() << " host-thread state calls\n";
}
} // namespace

TEST (ThreadedStress, AudioAutomationAndMessageThreadAtOnce)
{
    runStress (HostStateThread::none);
}

// The host's state calls race with the editor's preset box and the preset library on the same
// value tree unless both sides hold the processor's state lock; ThreadSanitizer sees the race.
TEST (ThreadedStress, HostThreadStateCallsBesideThem)
{
    runStress (HostStateThread::savesAndRestores);
}
