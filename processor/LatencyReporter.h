#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// Tells the host of a latency that the audio thread has chosen, from the message thread.
// AudioProcessor::setLatencySamples calls the host's listeners at once, under the processor's
// listener lock, and the wrappers post messages from there: neither may happen on the audio
// thread. The audio thread publishes the latency of the factor it switched to; a timer on the
// message thread hands it to setLatencySamples. Until then getLatencySamples() gives the old
// value, and the host goes on compensating for that, as it would until its own restart anyway.
class LatencyReporter
{
public:
    explicit LatencyReporter (juce::AudioProcessor& processor);

    // Waits for a report that the message thread has begun, so that none reaches a destroyed
    // processor. The timer itself is stopped and destroyed on the message thread.
    ~LatencyReporter();

    // Audio thread: wait-free, no call out.
    void publish (int latencySamples) noexcept;

    // Preparation, on the host's thread: the host reads the latency right after preparing, so it
    // is reported at once. Supersedes a published change that was not reported yet.
    void reportNow (int latencySamples);

    // Message thread: reports a published change now. The timer does this every few ms.
    void reportPending();

    // The latency of the factor that the audio path runs at.
    int getPublishedLatency() const noexcept;

private:
    struct Poller;

    std::shared_ptr<Poller> poller;

    JUCE_DECLARE_NON_COPYABLE (LatencyReporter)
};
