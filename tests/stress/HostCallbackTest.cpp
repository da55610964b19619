// Hosts that answer the plug-in's calls with calls of their own, from other threads: a restore
// tells the host of every new value, and a host may save the state from a worker thread right
// then and wait for it. Nothing of ours may be locked while the host is told.
#include "presets/ProcessorPresetManager.h"
#include "processor/ProcessorTestSupport.h"
#include "support/StateBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

using namespace processor_test;

namespace
{
// Saves the state from a worker thread inside every parameter notification and waits for it, as
// a host's performEdit that takes a lock its state thread also needs would.
struct SavingHost final : juce::AudioProcessorListener
{
    explicit SavingHost (juce::AudioProcessor& p) : processor (p) {}

    ~SavingHost() override
    {
        for (auto& save : saves)
            save.wait();
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        ++changes;

        // One stall is enough to tell; waiting again would only make a failing run slow.
        if (stalled)
            return;

        auto save = std::async (std::launch::async, [this]
                                {
                                    juce::MemoryBlock block;
                                    processor.getStateInformation (block);
                                    return block.getSize();
                                });

        if (save.wait_for (std::chrono::seconds (2)) != std::future_status::ready)
            stalled = true;

        saves.push_back (std::move (save));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    int changes = 0;
    bool stalled = false;
    std::vector<std::future<size_t>> saves;
};

struct Restore
{
    const char* name;
    std::function<void (OrvanelAudioProcessor&, const juce::MemoryBlock&)> run;
};

const Restore restores[] = {
    { "host restore on the message thread",
      [] (OrvanelAudioProcessor& processor, const juce::MemoryBlock& block)
      { processor.setStateInformation (block.getData(), (int) block.getSize()); } },
    { "host restore on a host thread",
      [] (OrvanelAudioProcessor& processor, const juce::MemoryBlock& block)
      { std::thread ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); }).join(); } },
    { "preset load",
      [] (OrvanelAudioProcessor& processor, const juce::MemoryBlock& block)
      {
          auto& manager = processor.getPresetManager();
          const auto file = manager.presetFolder.getChildFile ("Loaded" + manager.presetExtension);
          ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
          manager.loadPresetFromFile (file);
      } },
};
} // namespace

TEST (HostCallbacks, AHostThatSavesTheStateWhenToldOfARestoredValueIsNeverBlocked)
{
    for (const auto& restore : restores)
    {
        SCOPED_TRACE (restore.name);

        juce::MemoryBlock block;
        {
            PreparedProcessor source;
            setParameter (*source.processor, "knob1", -6.0f);
            setParameter (*source.processor, "knob2", 12.5f);
            setParameter (*source.processor, "phasE power", 1.0f);
            setParameter (*source.processor, "os", 2.0f);
            block = stateOf (*source.processor);
        }

        PreparedProcessor p;
        auto& proc = *p.processor;

        {
            SavingHost host (proc);
            proc.addListener (&host);
            restore.run (proc, block);
            proc.removeListener (&host);

            EXPECT_FALSE (host.stalled) << "a state call waited for the restore to finish";
            EXPECT_EQ (host.changes, 4);
        }

        EXPECT_FLOAT_EQ (rawValue (proc, "knob1"), -6.0f);
        EXPECT_FLOAT_EQ (rawValue (proc, "knob2"), 12.5f);
        EXPECT_EQ (rawValue (proc, "phasE power"), 1.0f);
        EXPECT_EQ (rawValue (proc, "os"), 2.0f);

        // The tree holds what the parameters hold: nothing is left to write back.
        const auto tree = proc.getValueTreeState().state;

        for (const auto& id : { "knob1", "knob2", "phasE power", "os" })
            EXPECT_EQ ((float) (double) tree.getChildWithProperty ("id", id)["value"], rawValue (proc, id)) << id;
    }
}

// Two restores at once, say a host's on its own thread and a preset load on the message thread:
// whichever comes last wins whole, never a mixture of names and values.
TEST (HostCallbacks, TwoRestoresAtOnceLeaveOneOfThemWhole)
{
    struct Block { const char* name; float crust, smash; juce::MemoryBlock bytes; };
    Block blocks[] = { { "A", -6.0f, 5.0f, {} }, { "B", 3.0f, 20.0f, {} } };

    for (auto& b : blocks)
    {
        PreparedProcessor source;
        setParameter (*source.processor, "knob1", b.crust);
        setParameter (*source.processor, "knob2", b.smash);
        source.processor->getValueTreeState().state.setProperty ("Current_Selected_Preset", b.name, nullptr);
        b.bytes = stateOf (*source.processor);
    }

    // A host that takes its time over each notification lets the two restores interleave.
    struct SlowHost final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;

    PreparedProcessor p;
    auto& proc = *p.processor;
    proc.addListener (&host);

    for (int round = 0; round < 200; ++round)
    {
        std::atomic<int> ready { 0 };
        auto restore = [&] (const Block& b)
        {
            ++ready;

            while (ready < 2)
                std::this_thread::yield();

            proc.setStateInformation (b.bytes.getData(), (int) b.bytes.getSize());
        };

        std::thread first (restore, std::cref (blocks[round % 2]));
        std::thread second (restore, std::cref (blocks[1 - round % 2]));
        first.join();
        second.join();

        const auto tree = proc.getValueTreeState().state;
        const auto name = tree["Current_Selected_Preset"].toString();
        const auto& winner = name == "A" ? blocks[0] : blocks[1];

        ASSERT_TRUE (name == "A" || name == "B") << name;
        EXPECT_FLOAT_EQ (rawValue (proc, "knob1"), winner.crust) << "round " << round << ", " << name;
        EXPECT_FLOAT_EQ (rawValue (proc, "knob2"), winner.smash) << "round " << round << ", " << name;
        EXPECT_EQ ((float) (double) tree.getChildWithProperty ("id", "knob1")["value"], winner.crust) << round;
    }

    proc.removeListener (&host);
}
