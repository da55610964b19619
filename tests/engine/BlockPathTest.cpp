#include "engine/BlockKernels.h"
#include "engine/CompressorUnit.h"
#include "engine/Maths.h"
#include "tests/engine/EveryTarget.h"

#include <gtest/gtest.h>
#include <hwy/aligned_allocator.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
using engine::testing::forEachTarget;

// Of the signal's peak, and of the saturation follower's state. Both paths compute every function
// with the same maths on the same instruction set, in the same order: they agree exactly.
constexpr double tolerance = 0.0;
constexpr double saturationGainTolerance = 0.0;

bool sameBits (float a, float b)   { return std::memcmp (&a, &b, sizeof a) == 0; }

// Largest |reference - other| over the largest finite |reference|. A NaN or an infinity must
// be matched exactly, or the difference counts as infinite.
double largestDifferenceOverPeak (const std::vector<float>& reference, const std::vector<float>& other)
{
    double peak = 0.0, largest = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        const double a = reference[i], b = other[i];
        if (! std::isfinite (a) || ! std::isfinite (b))
        {
            const auto matched = (std::isnan (a) && std::isnan (b)) || a == b;
            largest = matched ? largest : std::numeric_limits<double>::infinity();
            continue;
        }
        peak = std::max (peak, std::abs (a));
        largest = std::max (largest, std::abs (a - b));
    }
    return peak > 0.0 ? largest / peak : largest;
}

//==============================================================================
// Reference signals, deterministic.

float noise (uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
}

// 20 Hz to 20 kHz, exponentially, at 48 kHz.
std::vector<float> sineSweep (int length, float amplitude)
{
    std::vector<float> s (static_cast<size_t> (length));
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        phase += 2.0 * M_PI * 20.0 * std::pow (1000.0, static_cast<double> (i) / length) / 48000.0;
        s[static_cast<size_t> (i)] = amplitude * static_cast<float> (std::sin (phase));
    }
    return s;
}

// Loud noise, quiet noise and a silent gap, in turn.
std::vector<float> noiseBursts (int length, float amplitude, uint32_t seed)
{
    std::vector<float> s (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        const auto x = noise (seed);
        const auto phase = (i / 700) % 3;
        s[static_cast<size_t> (i)] = phase == 0 ? amplitude * x : phase == 1 ? 0.05f * amplitude * x : 0.0f;
    }
    return s;
}

// A square wave whose level steps up and down, through 0 dB and silence.
std::vector<float> steps (int length, float gain)
{
    const float levels[] { 0.1f, 4.0f, 0.01f, 8.0f, 0.0f, 2.0f, 1.0f, 0.5f, 16.0f };
    std::vector<float> s (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        const auto level = gain * levels[(i / 500) % std::size (levels)];
        s[static_cast<size_t> (i)] = (i / 3) % 2 == 0 ? level : -level;
    }
    return s;
}

std::vector<float> scaled (std::vector<float> s, float gain)
{
    for (auto& x : s)
        x *= gain;
    return s;
}

std::vector<float> withBadFrames (std::vector<float> s)
{
    const float bad[] { inf, notANumber, -inf, std::numeric_limits<float>::max() };
    for (size_t k = 0; k < std::size (bad); ++k)
        s[1000 + 611 * k] = bad[k];
    return s;
}

//==============================================================================
// The per-frame and block paths side by side.

struct Settings
{
    int ratio, attack, release;
    bool useKey;
    float rate;
};

struct Signal
{
    std::string name;
    std::vector<float> left, right, key;   // right empty: mono
};

// Host-like block lengths around the engine's chunk of 128 frames.
constexpr int blockLengths[] { 512, 1, 127, 128, 129, 7, 300, 4096, 33, 256 };

void configure (CompressorUnit& unit, const Settings& s)
{
    unit.prepare (s.rate);
    unit.setRatioIndex (s.ratio);
    unit.setAttackIndex (s.attack);
    unit.setReleaseIndex (s.release);
    unit.setUseKeyInput (s.useKey);
}

// New gain targets for every block, as a host automating the controls.
void moveTargets (CompressorUnit& unit, int blockIndex)
{
    const float inputs[] { 5.0f, 11.0f, -3.0f, 5.0f };
    const float outputs[] { 3.3f, -1.0f, 7.5f, 3.3f, 0.0f };
    unit.setInputGainDecibels (inputs[blockIndex % 4]);
    unit.setOutputGainDecibels (outputs[blockIndex % 5]);
}

double relativeDifference (double a, double b)
{
    if (a == b || (std::isnan (a) && std::isnan (b)))
        return 0.0;
    return std::abs (a - b) / std::max (1.0, std::abs (a));
}

// Largest relative difference over the state that outlives a frame, but for the saturation
// follower's (saturationGainDifference).
double stateDifference (const engine::CompressorEngine<float>& x, const engine::CompressorEngine<float>& y)
{
    const auto& xs = x.core.saturationStage;
    const auto& ys = y.core.saturationStage;
    const double pairs[][2] {
        { x.core.gainChangeDecibels, y.core.gainChangeDecibels },
        { x.core.gainReductionBallistics.state, y.core.gainReductionBallistics.state },
        { xs.amountPercent, ys.amountPercent },
        { xs.amountSmoother.currentValue, ys.amountSmoother.currentValue },
        { xs.amountSmoother.previousValue, ys.amountSmoother.previousValue },
        { x.core.ratioSmoother.currentValue, y.core.ratioSmoother.currentValue },
        { x.core.ratioSmoother.previousValue, y.core.ratioSmoother.previousValue },
        { x.smoothedInputGain.smoother.currentValue, y.smoothedInputGain.smoother.currentValue },
        { x.smoothedInputGain.smoother.previousValue, y.smoothedInputGain.smoother.previousValue },
        { x.smoothedOutputGain.smoother.currentValue, y.smoothedOutputGain.smoother.currentValue },
        { x.smoothedOutputGain.smoother.previousValue, y.smoothedOutputGain.smoother.previousValue },
        { x.smoothedKeyGain.smoother.currentValue, y.smoothedKeyGain.smoother.currentValue },
        { x.smoothedKeyGain.smoother.previousValue, y.smoothedKeyGain.smoother.previousValue },
    };

    double largest = 0.0;
    for (const auto& p : pairs)
        largest = std::max (largest, relativeDifference (p[0], p[1]));
    return largest;
}

double saturationGainDifference (const engine::CompressorEngine<float>& x, const engine::CompressorEngine<float>& y)
{
    return relativeDifference (x.core.saturationStage.ballistics.state, y.core.saturationStage.ballistics.state);
}

struct Outcome
{
    double output = 0.0, state = 0.0, saturationGain = 0.0;
};

Outcome compare (const Signal& signal, const Settings& settings)
{
    CompressorUnit perFrame, blocked;
    configure (perFrame, settings);
    configure (blocked, settings);

    const auto mono = signal.right.empty();
    auto frameLeft = signal.left, frameRight = signal.right;
    auto blockLeft = signal.left, blockRight = signal.right;
    const auto length = static_cast<int> (signal.left.size());

    Outcome outcome;
    int start = 0;
    for (int b = 0; start < length; ++b)
    {
        const auto n = std::min (blockLengths[static_cast<size_t> (b) % std::size (blockLengths)], length - start);
        moveTargets (perFrame, b);
        moveTargets (blocked, b);

        // Every third block passes no key, which stands for a key of 0.
        const auto keyless = b % 3 == 2;

        for (int i = start; i < start + n; ++i)
        {
            const auto k = static_cast<size_t> (i);
            const auto key = keyless ? 0.0f : signal.key[k];
            if (mono)
                perFrame.processMono (frameLeft[k], key);
            else
                perFrame.processStereo (frameLeft[k], frameRight[k], key);
        }

        const auto* key = keyless ? nullptr : signal.key.data() + start;
        if (mono)
            blocked.processMonoBlock (blockLeft.data() + start, key, n);
        else
            blocked.processStereoBlock (blockLeft.data() + start, blockRight.data() + start, key, n);

        outcome.state = std::max (outcome.state, stateDifference (perFrame.getEngine(), blocked.getEngine()));
        outcome.saturationGain = std::max (outcome.saturationGain,
                                           saturationGainDifference (perFrame.getEngine(), blocked.getEngine()));
        start += n;
    }

    outcome.output = largestDifferenceOverPeak (frameLeft, blockLeft);
    if (! mono)
        outcome.output = std::max (outcome.output, largestDifferenceOverPeak (frameRight, blockRight));
    return outcome;
}
} // namespace

// Every ratio, attack and release (the release cycling with the other two), keyed and not, at
// the host rate and 8x oversampled, on every instruction set.
TEST (CompressorBlock, EqualsFrameByFrameOnReferenceSignals)
{
    constexpr int length = 5000;
    const auto sweep = sineSweep (length, 2.0f);
    const auto bursts = noiseBursts (length, 3.0f, 17u);
    const auto key = noiseBursts (length, 6.0f, 99u);
    const std::vector<float> silence (length, 0.0f);

    const Signal signals[] {
        { "sweep", sweep, scaled (sweep, -0.7f), key },
        { "noise bursts", bursts, noiseBursts (length, 3.0f, 5u), key },
        { "steps", steps (length, 1.0f), steps (length, 0.5f), steps (length, 2.0f) },
        { "silence", silence, silence, silence },
        { "under the floor", scaled (sweep, 5.0e-6f), scaled (bursts, 3.0e-6f), scaled (key, 1.0e-6f) },
        { "loud", scaled (sweep, 20.0f), scaled (bursts, 15.0f), scaled (key, 10.0f) },
        { "bad frames", withBadFrames (sweep), withBadFrames (bursts), withBadFrames (key) },
        { "mono sweep", sweep, {}, key },
        { "mono bursts", bursts, {}, key },
        { "mono bad frames", withBadFrames (steps (length, 1.0f)), {}, withBadFrames (key) },
    };

    forEachTarget ([&] (const char* target) {
        for (const auto& signal : signals)
        {
            Outcome worst;
            for (int ratio = 0; ratio < CompressorUnit::numRatioSteps; ++ratio)
                for (int attack = 0; attack < CompressorUnit::numAttackSteps; ++attack)
                    for (const bool useKey : { false, true })
                    {
                        const Settings settings { ratio, attack, (ratio + attack) % CompressorUnit::numReleaseSteps,
                                                  useKey, (ratio + attack) % 2 == 0 ? 48000.0f : 384000.0f };
                        const auto outcome = compare (signal, settings);
                        EXPECT_LE (outcome.output, tolerance) << target << ", " << signal.name << ", ratio " << ratio
                                                              << ", attack " << attack << (useKey ? ", keyed" : "");
                        EXPECT_EQ (outcome.state, 0.0) << target << ", " << signal.name << ", ratio " << ratio
                                                             << ", attack " << attack << (useKey ? ", keyed" : "");
                        EXPECT_LE (outcome.saturationGain, saturationGainTolerance)
                            << target << ", " << signal.name << ", ratio " << ratio << ", attack " << attack
                            << (useKey ? ", keyed" : "");
                        worst.output = std::max (worst.output, outcome.output);
                        worst.state = std::max (worst.state, outcome.state);
                    }

            std::printf ("[ block    ] %-6s %-16s largest difference %.2e x peak, state %.2e\n", target,
                         signal.name.c_str(), worst.output, worst.state);
        }
    });
}

// Regression: with saturation on, a steady level parks the saturation amount near its target
// until the smoother snaps. A reduction one ulp off (a logarithm that rounded differently from
// the per-frame one) moved that snap by a frame, a jump of up to 9e-6 of the peak at 384 kHz.
TEST (CompressorBlock, SteadyLevelsSnapOnTheSameFrame)
{
    const float levels[] { 1.089f, 1.154f, 1.206f, 1.258f, 1.271f, 1.362f, 1.479f, 1.739f, 1.765f };
    constexpr int length = 20000;

    for (const int attack : { 7, 8 })
        for (const float level : levels)
        {
            std::vector<float> square (length);
            for (int i = 0; i < length; ++i)
                square[static_cast<size_t> (i)] = (i / 5) % 2 == 0 ? level : -level;

            CompressorUnit perFrame, blocked;
            for (auto* unit : { &perFrame, &blocked })
                configure (*unit, { CompressorUnit::saturatedRatioIndex, attack, 6, false, 384000.0f });

            auto frameLeft = square, frameRight = square, blockLeft = square, blockRight = square;
            for (size_t i = 0; i < square.size(); ++i)
                perFrame.processStereo (frameLeft[i], frameRight[i], 0.0f);
            for (int start = 0; start < length; start += 512)
                blocked.processStereoBlock (blockLeft.data() + start, blockRight.data() + start, nullptr,
                                            std::min (512, length - start));

            EXPECT_LE (largestDifferenceOverPeak (frameLeft, blockLeft), tolerance) << "level " << level << ", attack " << attack;

            // The reduction and the amount are computed alike, bit for bit.
            EXPECT_EQ (perFrame.getGainChangeDecibels(), blocked.getGainChangeDecibels());
            EXPECT_EQ (perFrame.getEngine().core.saturationStage.amountSmoother.currentValue,
                       blocked.getEngine().core.saturationStage.amountSmoother.currentValue);
        }
}

// The saturation stage's gain ratio is tanh (m) / m per frame. Magnitudes over the whole float
// range, and dense around the points where an expm1 changes its reduction or its exponent
// (2m = 2^-25, ln2 / 2, 3 ln2 / 2, (k - 1/2) ln2) and where tanh reaches 1.
TEST (CompressorBlock, SaturationRatioIsThePerFrameOneOnEveryInstructionSet)
{
    std::vector<float> magnitudes { 0.0f, inf, notANumber, std::numeric_limits<float>::max(),
                                    std::numeric_limits<float>::denorm_min() };
    for (std::uint32_t bits = 0; bits < 0x7f800000u;)
    {
        float m;
        std::memcpy (&m, &bits, sizeof m);
        magnitudes.push_back (m);

        // Densely from 2^-55 to 22, where the ratio is neither 1 nor 1 / m in float.
        bits += bits >= 0x24000000u && bits < 0x41b00000u ? 0x101u : 0x1ff1u;
    }

    std::vector<float> edges { 0x1p-55f, 1.0f, 9.0f, 18.0f, 22.0f, 0x1p-26f, 0.17328680f, 0.51986039f };
    for (int k = 2; k <= 64; ++k)
        edges.push_back (static_cast<float> ((k - 0.5) * 0.693147180559945309 / 2.0));
    for (const auto edge : edges)
    {
        auto m = edge;
        for (int step = 0; step < 40; ++step)
            m = std::nextafter (m, 0.0f);
        for (int step = 0; step < 80; ++step)
            magnitudes.push_back (m = std::nextafter (m, inf));
    }

    const auto n = static_cast<int> ((magnitudes.size() + engine::block::blockPadding - 1)
                                     / engine::block::blockPadding * engine::block::blockPadding);
    magnitudes.resize (static_cast<size_t> (n), 1.0f);


    auto left = hwy::AllocateAligned<float> (static_cast<size_t> (n));
    auto ones = hwy::AllocateAligned<float> (static_cast<size_t> (n));
    auto detectors = hwy::AllocateAligned<float> (static_cast<size_t> (n));
    auto slopes = hwy::AllocateAligned<float> (static_cast<size_t> (n));
    auto reductions = hwy::AllocateAligned<float> (static_cast<size_t> (n));
    auto ratios = hwy::AllocateAligned<float> (static_cast<size_t> (n));
    std::fill (ones.get(), ones.get() + n, 1.0f);

    forEachTarget ([&] (const char* target) {
        std::copy (magnitudes.begin(), magnitudes.end(), left.get());
        std::fill (ratios.get(), ratios.get() + n, 0.0f);
        engine::block::detect ({ left.get(), nullptr, ones.get(), nullptr, nullptr, ones.get(), detectors.get(),
                                 slopes.get(), reductions.get(), ratios.get() },
                               false, true, n);

        for (int i = 0; i < n; ++i)
        {
            const auto m = (std::abs (magnitudes[(size_t) i]) + std::abs (magnitudes[(size_t) i])) * 0.5f;
            auto shaped = m;   // the stage's own steps: shape, then divide by the magnitude
            engine::SaturationStage<float>().shape (shaped);
            const auto want = m != 0.0f ? shaped / m : notANumber;
            const auto got = ratios[(size_t) i];
            ASSERT_TRUE (sameBits (got, want) || (std::isnan (got) && std::isnan (want)))
                << target << ", m " << std::hexfloat << magnitudes[(size_t) i] << ": " << got << ", expected " << want;
        }
    });
}

// A chunk length outside 1..blockFrames is taken as the nearest one it allows (release builds;
// debug builds stop at the assertion): 0 used to loop for ever and more than blockFrames to
// write past the scratch arrays.
TEST (CompressorBlock, ChunkLengthsOutsideTheirRangeAreClamped)
#ifndef NDEBUG
{
    GTEST_SKIP() << "the assertion stops a debug build first";
}
#else
{
    const auto input = sineSweep (1000, 2.0f);
    const auto run = [&] (int chunkFrames)
    {
        engine::CompressorEngine<float> engine;
        engine.core.prepare (48000.0f);
        engine.core.ratioTarget = 4.0f;
        auto left = input, right = input;
        int calls = 0;
        engine.processStereoBlock (left.data(), right.data(), nullptr, (int) input.size(), [&] (int) { ++calls; },
                                   chunkFrames);
        EXPECT_EQ (calls, (int) input.size());
        return left;
    };

    EXPECT_EQ (run (0), run (1));
    EXPECT_EQ (run (-5), run (1));
    EXPECT_EQ (run (100000), run (engine::CompressorEngine<float>::blockFrames));
}
#endif

TEST (CompressorBlock, EmptyBlockChangesNothing)
{
    CompressorUnit unit;
    unit.setRatioIndex (CompressorUnit::saturatedRatioIndex);
    unit.setInputGainDecibels (12.0f);
    float left = 2.0f, right = -1.5f;
    unit.processStereo (left, right, 0.5f);

    const auto before = unit.getEngine();
    unit.processStereoBlock (nullptr, nullptr, nullptr, 0);
    unit.processMonoBlock (nullptr, nullptr, 0);
    EXPECT_EQ (stateDifference (before, unit.getEngine()), 0.0);
    EXPECT_EQ (saturationGainDifference (before, unit.getEngine()), 0.0);
}

//==============================================================================
namespace
{
struct CurveCase
{
    int shape;
    float drive, scale;   // y = atan (drive x) * 2/pi * scale; scale 0: the samples stay as they are
};

float typeCurveFrameByFrame (const CurveCase& c, float x)
{
    constexpr float twoOverPi = 0.63661975f;
    if (c.scale == 0.0f)
        return x;
    const auto y = engine::maths::arctangent (c.drive * x) * twoOverPi;
    return c.scale == 1.0f ? y : y * c.scale;
}
} // namespace

TEST (TypeCurve, IsThePerFrameCurveOnEveryInstructionSet)
{
    const CurveCase cases[] {
        { 0, 1.0f, 0.0f },    // Type I
        { 1, 2.0f, 1.0f },    // Type II
        { 2, 5.0f, 0.5f },    // Type III
        { 3, 10.0f, 0.25f },  // Type IV
        { 4, 1.0f, 0.0f },    // not a type: untouched
        { -1, 1.0f, 0.0f },
    };

    // A sweep across the curves' knees and tails, the special values, and lengths that end
    // mid-vector.
    std::vector<float> input;
    for (float x = -40.0f; x < 40.0f; x += 0.0173f)
        input.push_back (x * x * x / 1600.0f);
    const float special[] { 0.0f, -0.0f, inf, -inf, notANumber, 1.0e-30f, -1.0e-38f, 3.0e38f };
    input.insert (input.end(), std::begin (special), std::end (special));

    // Every reduction interval of the arctangent and their edges: a spread of bit patterns over
    // the whole float range, both signs.
    for (std::uint32_t bits = 0; bits < 0x7f800000u; bits += 0x3ff1u)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        input.push_back (x);
        input.push_back (-x);
    }

    forEachTarget ([&] (const char* target) {
        for (const auto& c : cases)
            for (const int length : { 0, 1, 15, 17, static_cast<int> (input.size()) })
            {
                auto samples = input;
                engine::applyTypeCurve (c.shape, samples.data(), length);

                std::vector<float> expected (input);
                for (int i = 0; i < length; ++i)
                    expected[static_cast<size_t> (i)] = typeCurveFrameByFrame (c, input[static_cast<size_t> (i)]);

                for (int i = 0; i < length; ++i)
                    ASSERT_TRUE (sameBits (samples[(size_t) i], expected[(size_t) i]))
                        << target << ", shape " << c.shape << ", x " << input[(size_t) i];

                // Past the length, and for the identity everywhere, nothing moves.
                for (size_t i = 0; i < input.size(); ++i)
                    if (static_cast<int> (i) >= length || c.scale == 0.0f)
                        ASSERT_TRUE (sameBits (samples[i], input[i])) << target << ", shape " << c.shape << ", sample " << i;
            }
    });
}
