// The engine's own transcendental functions against double precision, on every instruction set:
// the error bounds that engine/Maths.h states. They are Highway 1.0.3's algorithms, built from
// its source with the plug-in, so the bounds hold the algorithm rather than a library's release.
#include "engine/Maths.h"
#include "tests/engine/EveryTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
std::int64_t orderedBits (float x)
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits < 0 ? -static_cast<std::int64_t> (bits & 0x7fffffff) : bits;
}

// Floats between got and the correctly rounded value of want.
std::int64_t ulpsApart (float got, double want)
{
    return std::abs (orderedBits (got) - orderedBits (static_cast<float> (want)));
}

std::vector<float> spread (float from, float to, std::uint32_t stride)
{
    std::vector<float> values;
    for (auto x = from; x < to;)
    {
        values.push_back (x);
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        bits = x >= 0.0f ? bits + stride : (bits - stride < 0x80000000u ? 0u : bits - stride);
        std::memcpy (&x, &bits, sizeof x);
    }
    return values;
}

std::vector<float> evenly (double from, double to, int count)
{
    std::vector<float> values;
    for (int i = 0; i <= count; ++i)
        values.push_back (static_cast<float> (from + (to - from) * i / count));
    return values;
}

struct Function
{
    const char* name;
    std::function<float (float)> ours;
    std::function<double (double)> reference;
    std::vector<float> inputs;
    std::function<double (float)> boundUlps;
};

// About twice the largest error measured, so that a change of algorithm shows and rounding
// noise does not.
std::function<double (float)> ulps (double bound)   { return [bound] (float) { return bound; }; }
} // namespace

TEST (EngineMaths, WithinTheStatedBoundsOnEveryInstructionSet)
{
    auto levels = spread (1.5848932e-05f, std::numeric_limits<float>::max(), 0x301u);
    auto nearOne = evenly (0.99, 1.01, 20001);
    levels.insert (levels.end(), nearOne.begin(), nearOne.end());

    auto gains = evenly (-200.0, 40.0, 480001);
    auto exponents = evenly (-87.0, 88.0, 350001);
    const auto coefficients = spread (-1.0f, -1.0e-7f, 0x11u);   // k / (ms 0.001 rate)
    exponents.insert (exponents.end(), coefficients.begin(), coefficients.end());

    auto curves = spread (0.0f, 30.0f, 0x7fu);
    for (const auto x : spread (0.0f, 30.0f, 0x7fffu))
        curves.push_back (-x);
    auto arguments = spread (0.0f, std::numeric_limits<float>::max(), 0x3ffu);
    for (const auto x : spread (0.0f, 100.0f, 0x3ffu))
        arguments.push_back (-x);

    const Function functions[] {
        { "decibels", engine::maths::decibels, [] (double x) { return 20.0 * std::log10 (x); }, levels, ulps (4) },
        { "gainOfDecibels", engine::maths::gainOfDecibels, [] (double x) { return std::pow (10.0, x / 20.0); }, gains,
          // The argument dB ln (10) / 20 is rounded to float: its half ulp grows with |dB|.
          [] (float decibels) { return 2.0 + std::abs (decibels) / 6.0; } },
        { "exponential", engine::maths::exponential, [] (double x) { return std::exp (x); }, exponents, ulps (2) },
        { "tanh", engine::maths::tanh, [] (double x) { return std::tanh (x); }, curves, ulps (6) },
        { "arctangent", engine::maths::arctangent, [] (double x) { return std::atan (x); }, arguments, ulps (4) },
    };

    engine::testing::forEachTarget ([&] (const char* target) {
        for (const auto& f : functions)
        {
            std::int64_t largest = 0;
            float worstInput = 0.0f;
            for (const auto x : f.inputs)
            {
                const auto error = ulpsApart (f.ours (x), f.reference (x));
                ASSERT_LE (static_cast<double> (error), f.boundUlps (x)) << target << ", " << f.name << " at "
                                                                         << std::hexfloat << x;
                if (error > largest)
                {
                    largest = error;
                    worstInput = x;
                }
            }

            std::printf ("[ maths    ] %-6s %-15s largest error %d ulp (at %g)\n", target, f.name,
                         static_cast<int> (largest), static_cast<double> (worstInput));
        }
    });
}

// What the engine relies on beyond accuracy.
TEST (EngineMaths, SpecialValues)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    engine::testing::forEachTarget ([&] (const char* target) {
        SCOPED_TRACE (target);
        // A detector of inf or NaN must not become a finite level.
        EXPECT_EQ (engine::maths::decibels (inf), inf);
        EXPECT_TRUE (std::isnan (engine::maths::decibels (notANumber)));
        EXPECT_EQ (engine::maths::decibels (1.0f), 0.0f);

        EXPECT_EQ (engine::maths::gainOfDecibels (0.0f), 1.0f);
        EXPECT_EQ (engine::maths::gainOfDecibels (-2000.0f), 0.0f);
        EXPECT_TRUE (std::isfinite (engine::maths::gainOfDecibels (1000.0f)));

        EXPECT_EQ (engine::maths::tanh (0.0f), 0.0f);
        EXPECT_EQ (engine::maths::tanh (20.0f), 1.0f);
        EXPECT_EQ (engine::maths::tanh (inf), 1.0f);
        EXPECT_EQ (engine::maths::tanh (-inf), -1.0f);
        EXPECT_TRUE (std::isnan (engine::maths::tanh (notANumber)));

        EXPECT_EQ (engine::maths::arctangent (0.0f), 0.0f);
        EXPECT_EQ (engine::maths::arctangent (inf), static_cast<float> (M_PI / 2));
        EXPECT_EQ (engine::maths::arctangent (-inf), static_cast<float> (-M_PI / 2));
        EXPECT_TRUE (std::isnan (engine::maths::arctangent (notANumber)));

        EXPECT_EQ (engine::maths::exponential (0.0f), 1.0f);
    });
}
