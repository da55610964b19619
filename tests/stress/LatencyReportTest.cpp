// How a host hears of the latency when the oversampling factor changes at run time: a listener
// stands in for the wrapper (JUCE's wrappers are AudioProcessorListeners), the processing runs
// on a thread of its own, and the message thread (this test's thread) runs its loop between.
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace processor_test;

namespace
{
struct WrapperListener final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
        {
            ++callsOffTheMessageThread;
            return;
        }

        if (details.latencyChanged)
            reported.push_back (processor->getLatencySamples());
    }

    std::atomic<int> callsOffTheMessageThread { 0 };
    std::vector<int> reported; // message thread only
};

int latencyOf (int os)
{
    if (os == 0)
        return 0;

    juce::dsp::Oversampling<float> reference (2, (size_t) os, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                              true, false);
    reference.initProcessing ((size_t) 512 << os);
    return (int) reference.getLatencyInSamples();
}

template <typename Condition>
bool runMessagesUntil (Condition done)
{
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return done();
}

void processOnAnAudioThread (OrvanelAudioProcessor& processor, int numBlocks = 2)
{
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 512);
                           juce::MidiBuffer midi;

                           for (int i = 0; i < numBlocks; ++i)
                           {
                               buffer.clear();
                               processor.processBlock (buffer, midi);
                           }
                       });
    audio.join();
}
} // namespace

TEST (LatencyReport, TheMessageThreadTellsTheHostOfEachSwitchMadeOnTheAudioThread)
{
    PreparedProcessor p (48000.0, 512);
    auto& proc = *p.processor;
    WrapperListener host;
    proc.addListener (&host);

    for (int os : { 2, 0, 3, 1 })
    {
        host.reported.clear();
        setParameter (proc, "os", (float) os);
        processOnAnAudioThread (proc);

        EXPECT_EQ (host.callsOffTheMessageThread.load(), 0) << os;
        EXPECT_EQ (proc.getProcessingLatencySamples(), latencyOf (os)) << os;

        // The host asks for the latency when it hears of the change, and gets the new one.
        ASSERT_TRUE (runMessagesUntil ([&] { return ! host.reported.empty(); })) << os;
        EXPECT_EQ (host.reported, std::vector<int> { latencyOf (os) }) << os;
        EXPECT_EQ (proc.getLatencySamples(), latencyOf (os)) << os;
    }

    proc.removeListener (&host);
}

// A preparation reports at once; a change that waited for the message thread must not bring the
// old factor's latency back afterwards.
TEST (LatencyReport, APreparationSupersedesAChangeThatIsStillWaiting)
{
    PreparedProcessor p (48000.0, 512);
    auto& proc = *p.processor;
    WrapperListener host;
    proc.addListener (&host);

    setParameter (proc, "os", 2.0f);
    processOnAnAudioThread (proc);
    EXPECT_TRUE (host.reported.empty());

    setParameter (proc, "os", 3.0f);
    proc.prepareToPlay (48000.0, 512);
    EXPECT_EQ (proc.getLatencySamples(), latencyOf (3));
    EXPECT_EQ (host.reported, std::vector<int> { latencyOf (3) });

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    proc.reportPendingLatency();
    EXPECT_EQ (proc.getLatencySamples(), latencyOf (3));
    EXPECT_EQ (host.reported, std::vector<int> { latencyOf (3) });

    proc.removeListener (&host);
}

// Some hosts build and destroy the processor on threads of their own; its timer still starts,
// reports and stops on the message thread.
TEST (LatencyReport, AProcessorBuiltAndDestroyedOffTheMessageThreadStillReports)
{
    ScopedTempHome home;
    std::unique_ptr<OrvanelAudioProcessor> proc;
    std::thread ([&] { proc = std::make_unique<OrvanelAudioProcessor>(); }).join();

    proc->setRateAndBufferSizeDetails (48000.0, 512);
    proc->prepareToPlay (48000.0, 512);
    setParameter (*proc, "os", 1.0f);
    processOnAnAudioThread (*proc);

    EXPECT_TRUE (runMessagesUntil ([&] { return proc->getLatencySamples() == latencyOf (1); }));

    // A switch that is still waiting when the processor goes reaches nothing.
    setParameter (*proc, "os", 2.0f);
    processOnAnAudioThread (*proc);
    std::thread ([&] { proc.reset(); }).join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
