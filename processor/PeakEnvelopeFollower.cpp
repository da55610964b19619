/*
 * The follower's one-pole coefficients are set up here. An attack of 1 lets the envelope jump
 * straight to any higher peak, and the release multiplies it by exp(-1/(rate × time)) each sample.
 */
#include "processor/PeakEnvelopeFollower.h"

#include <cmath>

PeakEnvelopeFollower::PeakEnvelopeFollower (float rate)
    : sampleRate (rate)
{
    releaseTimeSeconds = 0.1f;
    envelope = 0.0f;
    attackCoefficient = 1.0f;
    // At 48000 Hz, 0.1 s gives exp(-1/4800) ≈ 0.99979 per sample.
    releaseDecay = std::exp (-1.0f / (sampleRate * 0.1f));
    releaseCoefficient = 1.0f - releaseDecay;
}

PeakEnvelopeFollower::~PeakEnvelopeFollower() = default;

void PeakEnvelopeFollower::setSampleRate (float rate)
{
    sampleRate = rate;
    envelope = 0.0f;
    attackCoefficient = 1.0f;
    releaseDecay = std::exp (-1.0f / (sampleRate * releaseTimeSeconds));
    releaseCoefficient = 1.0f - releaseDecay;
}
