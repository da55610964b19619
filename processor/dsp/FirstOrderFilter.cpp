/*
 * Designs first-order low-pass and high-pass sections by the bilinear transform. Each design
 * prewarps the cutoff to n = tan(pi f / fs), fills the raw { b0, b1, a0, a1 }, and fromRaw divides
 * those by a0.
 */
#include "processor/dsp/FirstOrderFilter.h"

#include <cmath>

namespace veltdsp
{
namespace
{
// JUCE's MathConstants<float>::pi: the same float.
constexpr float pi = static_cast<float> (3.141592653589793238L);

float prewarped (double sampleRate, float frequency) noexcept
{
    // The rate is cast to float once and the rest is float arithmetic. For example, 1000 Hz at
    // 44100 Hz gives tan(0.07124), about 0.07136.
    return std::tan (pi * frequency / static_cast<float> (sampleRate));
}
} // namespace

FirstOrderCoefficients FirstOrderCoefficients::fromRaw (const std::array<float, 4>& raw) noexcept
{
    const auto a0 = raw[2];
    // An a0 of zero (n = -1) gives all-zero coefficients instead of infinities.
    const auto a0Inv = a0 != 0.0f ? 1.0f / a0 : 0.0f;
    return { raw[0] * a0Inv, raw[1] * a0Inv, raw[3] * a0Inv };
}

FirstOrderCoefficients FirstOrderCoefficients::lowPass (double sampleRate, float frequency) noexcept
{
    const auto n = prewarped (sampleRate, frequency);
    return fromRaw ({ { n, n, n + 1, n - 1 } });
}

FirstOrderCoefficients FirstOrderCoefficients::highPass (double sampleRate, float frequency) noexcept
{
    const auto n = prewarped (sampleRate, frequency);
    return fromRaw ({ { 1, -1, n + 1, n - 1 } });
}
} // namespace veltdsp
