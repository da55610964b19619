#pragma once

#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VELTMOOR_PEAK_PAIR_SSE 1
#else
 #define VELTMOOR_PEAK_PAIR_SSE 0
#endif

#if defined(__GNUC__)
 #define VELTMOOR_PEAK_UNLIKELY(condition) __builtin_expect (! ! (condition), 0)
#else
 #define VELTMOOR_PEAK_UNLIKELY(condition) (condition)
#endif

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

    // Two followers stepped together (left and right), one vector operation for both where
    // the CPU has them; each channel gets exactly Stepper's values.
    class PairStepper
    {
    public:
        PairStepper (PeakEnvelopeFollower& left, PeakEnvelopeFollower& right) noexcept
            : first (left), second (right)
        {
            load();
        }

        // The new envelopes, left then right.
        std::pair<float, float> operator() (float left, float right) noexcept
        {
#if VELTMOOR_PEAK_PAIR_SSE
            const auto x = _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right));
            const auto magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
            const auto finite = _mm_cmple_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::max()));

            // A sample that is not finite leaves its channel alone: rare, so a branch.
            if (VELTMOOR_PEAK_UNLIKELY ((_mm_movemask_ps (finite) & 3) != 3))
                return stepApart (left, right);

            const auto rising = _mm_cmpgt_ps (magnitude, envelope);
            const auto coefficient = _mm_or_ps (_mm_and_ps (rising, attack), _mm_andnot_ps (rising, release));
            lastInput = magnitude;
            lastCoefficient = coefficient;
            envelope = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (magnitude, envelope), coefficient), envelope);
            return { _mm_cvtss_f32 (envelope), _mm_cvtss_f32 (_mm_shuffle_ps (envelope, envelope, 1)) };
#else
            return { left_ (left), right_ (right) };
#endif
        }

        void finish() noexcept
        {
#if VELTMOOR_PEAK_PAIR_SSE
            alignas (16) float e[4], i[4], c[4];
            _mm_store_ps (e, envelope);
            _mm_store_ps (i, lastInput);
            _mm_store_ps (c, lastCoefficient);
            first.envelope = e[0];
            first.lastInput = i[0];
            first.lastCoefficient = c[0];
            second.envelope = e[1];
            second.lastInput = i[1];
            second.lastCoefficient = c[1];
#else
            left_.finish();
            right_.finish();
#endif
        }

    private:
#if VELTMOOR_PEAK_PAIR_SSE
        void load() noexcept
        {
            envelope = _mm_setr_ps (first.envelope, second.envelope, 0.0f, 0.0f);
            lastInput = _mm_setr_ps (first.lastInput, second.lastInput, 0.0f, 0.0f);
            lastCoefficient = _mm_setr_ps (first.lastCoefficient, second.lastCoefficient, 0.0f, 0.0f);
            attack = _mm_setr_ps (first.attackCoefficient, second.attackCoefficient, 0.0f, 0.0f);
            release = _mm_setr_ps (first.releaseCoefficient, second.releaseCoefficient, 0.0f, 0.0f);
        }

        std::pair<float, float> stepApart (float left, float right) noexcept
        {
            finish();
            const auto result = std::pair<float, float> { first.process (left), second.process (right) };
            load();
            return result;
        }

        PeakEnvelopeFollower& first;
        PeakEnvelopeFollower& second;
        __m128 envelope, lastInput, lastCoefficient, attack, release;
#else
        void load() noexcept {}

        PeakEnvelopeFollower& first;
        PeakEnvelopeFollower& second;
        Stepper left_ { first }, right_ { second };
#endif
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
