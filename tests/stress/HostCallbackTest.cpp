// Hosts that answer the plug-in's calls with calls of their own, from other threads: a restore
// tells the host of every new value, and a host may save the state from a worker thread right
// then and wait for it. Nothing of ours may be locked while the host is told.
#include "presets/ProcessorPresetManager.h"
#include "processor/ProcessorTestSupport.h"
#include "support/StateBytes.h"

#include <gtest/gtest.h>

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
