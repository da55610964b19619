#pragma once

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

    // process() on local copies of the state, for loops of the caller's own: through the object
    // the state would go to memory and back on every sample. finish() hands the state back.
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
