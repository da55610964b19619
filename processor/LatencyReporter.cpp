#include "processor/LatencyReporter.h"

#include <thread>

namespace
{
// Often enough that the host hears of a new factor within a few blocks; the tick is one load.
constexpr int pollIntervalMs = 10;
} // namespace

// Shared with the messages that start and stop it, so that it outlives a processor destroyed on
// another thread until the message thread has stopped it.
struct LatencyReporter::Poller final : juce::Timer
{
    explicit Poller (juce::AudioProcessor& p) : processor (&p) {}

    void timerCallback() override { report(); }

    void report()
    {
        if (! pending.load())
            return;

        reporting.store (true);

        // Null once the reporter is detached; detaching waits while reporting is set, so the
        // processor lives until this call returns.
        if (auto* p = processor.load(); p != nullptr && pending.exchange (false))
            p->setLatencySamples (latency.load());

        reporting.store (false);
    }

    void detach()
    {
        processor.store (nullptr);

        // A report already under way on the message thread finishes first. On the message thread
        // itself none can be (short of a host that destroys the plug-in from inside it).
        if (! juce::MessageManager::existsAndIsCurrentThread())
            while (reporting.load())
                std::this_thread::yield();
    }

    std::atomic<juce::AudioProcessor*> processor;
    std::atomic<int> latency { 0 };
    std::atomic<bool> pending { false };
    std::atomic<bool> reporting { false };
};

LatencyReporter::LatencyReporter (juce::AudioProcessor& processor)
    : poller (std::make_shared<Poller> (processor))
{
    // Timers start and stop on the message thread; hosts may build the processor elsewhere.
    if (juce::MessageManager::existsAndIsCurrentThread())
        poller->startTimer (pollIntervalMs);
    else
        juce::MessageManager::callAsync ([p = poller]
                                         {
                                             if (p->processor.load() != nullptr)
                                                 p->startTimer (pollIntervalMs);
                                         });
}

LatencyReporter::~LatencyReporter()
{
    poller->detach();

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        poller->stopTimer();
        return;
    }

    // Messages arrive in order, so this comes after the start above. Without a message manager
    // the lambda goes at once, and no timer can be running.
    juce::MessageManager::callAsync ([p = std::move (poller)] { p->stopTimer(); });
}

void LatencyReporter::publish (int latencySamples) noexcept
{
    poller->latency.store (latencySamples);
    poller->pending.store (true);
}

void LatencyReporter::reportNow (int latencySamples)
{
    poller->latency.store (latencySamples);
    poller->pending.store (false);

    if (auto* p = poller->processor.load())
        p->setLatencySamples (latencySamples);
}

void LatencyReporter::reportPending()
{
    poller->report();
}

int LatencyReporter::getPublishedLatency() const noexcept
{
    return poller->latency.load (std::memory_order_relaxed);
}
