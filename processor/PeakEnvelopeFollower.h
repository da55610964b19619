#pragma once

#include <atomic>
#include <cmath>

// Peak level with an instant rise and a 100 ms exponential fall, one step per sample.
class PeakEnvelopeFollower
{
public:
    explicit PeakEnvelopeFollower (float sampleRate);
    ~PeakEnvelopeFollower();

    // Also clears the envelope.
    void setSampleRate (float sampleRate);

    // Returns the new envelope. A non-finite input is ignored so it cannot latch into the meter.
    // Inline: it runs once per channel and sample, at up to eight times the host rate.
    float process (float x) noexcept
    {
        Stepper step { *this };
        const auto result = step (x);
        step.finish();
        return result;
    }

    float getEnvelope() const noexcept { return envelope; }

    // process() on local copies of the state, for loops of the caller's own; finish() hands the
    // state back.
    struct Stepper
    {
        explicit Stepper (PeakEnvelopeFollower& f) noexcept
            : owner (f), lastInput (f.lastInput), envelope (f.envelope), lastCoefficient (f.lastCoefficient),
              attackCoefficient (f.attackCoefficient), releaseCoefficient (f.releaseCoefficient) {}

        float operator() (float x) noexcept
        {
            if (! std::isfinite (x))
                return envelope;

            const auto magnitude = std::abs (x);
            lastInput = magnitude;
            const auto coefficient = magnitude > envelope ? attackCoefficient : releaseCoefficient;
            lastCoefficient = coefficient;
            envelope = (magnitude - envelope) * coefficient + envelope;
            return envelope;
        }

        void finish() const noexcept
        {
            owner.lastInput = lastInput;
            owner.envelope = envelope;
            owner.lastCoefficient = lastCoefficient;
        }

        PeakEnvelopeFollower& owner;
        float lastInput, envelope, lastCoefficient;
        const float attackCoefficient, releaseCoefficient;
    };

    // process() over a block, publishing the envelope after every sample. The state stays in
    // registers: through the object it would go to memory and back on every sample.
    void processBlock (const float* samples, int numSamples, std::atomic<float>& published) noexcept
    {
        Stepper step { *this };

        for (int i = 0; i < numSamples; ++i)
            published.store (step (samples[i]), std::memory_order_relaxed);

        step.finish();
    }

    // Two followers over two channels in one pass, so that their recursions overlap.
    static void processBlocks (PeakEnvelopeFollower& first, const float* firstSamples, std::atomic<float>& firstPublished,
                               PeakEnvelopeFollower& second, const float* secondSamples, std::atomic<float>& secondPublished,
                               int numSamples) noexcept
    {
        Stepper a { first }, b { second };

        for (int i = 0; i < numSamples; ++i)
        {
            firstPublished.store (a (firstSamples[i]), std::memory_order_relaxed);
            secondPublished.store (b (secondSamples[i]), std::memory_order_relaxed);
        }

        a.finish();
        b.finish();
    }

private:
    float sampleRate;
    float lastInput = 0.0f;
    float envelope = 0.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 0.0f;
    float lastCoefficient = 0.0f;
    float releaseDecay = 0.0f;
    float releaseTimeSeconds = 0.1f;
};
