#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace dsp_test
{
inline std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

// Bit for bit, so that -0 against +0 and one NaN against another count as different; reports
// the first sample that differs.
inline ::testing::AssertionResult sameBits (const float* expected, const float* actual, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        if (bitsOf (expected[i]) != bitsOf (actual[i]))
            return ::testing::AssertionFailure() << "sample " << i << " of " << numSamples << ": expected "
                                                 << expected[i] << ", got " << actual[i];

    return ::testing::AssertionSuccess();
}

// Program-like noise with the cases that take other paths: loud enough to clip the ladder's
// table, and stretches so quiet, then silent, that the filter states shrink below JUCE's snap
// threshold.
inline std::vector<float> makeSignal (int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> signal ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto section = (i * 8) / numSamples;
        const auto scale = section == 2 ? 8.0f : section == 4 ? 1.0e-9f : section == 5 ? 0.0f : 1.0f;
        signal[(size_t) i] = scale * (2.0f * random.nextFloat() - 1.0f);
    }

    return signal;
}

// Block lengths that cover single samples, odd lengths and the longest block.
inline std::vector<int> blockLengths (int maximumBlockSize, int total)
{
    const int pattern[] = { 1, 7, maximumBlockSize, 2, 63, 1, maximumBlockSize - 1, 300, 5 };
    std::vector<int> lengths;

    for (std::size_t done = 0, k = 0; (int) done < total; ++k)
    {
        const auto length = std::min (std::min (pattern[k % std::size (pattern)], maximumBlockSize), total - (int) done);
        lengths.push_back (length);
        done += (std::size_t) length;
    }

    return lengths;
}
} // namespace dsp_test
