#pragma once

namespace engine
{

/** The processor's waveshaper for one type switch, in place: shape 1 to 3 are
    atan (2x) * 2/pi, atan (5x) * 2/pi * 0.5 and atan (10x) * 2/pi * 0.25 (Types II to IV);
    0 (Type I) and any other value leave the samples as they are. */
void applyTypeCurve (int shape, float* samples, int numSamples) noexcept;

/** Vector kernels of the compressor's block path, each compiled for several instruction sets
    and dispatched at run time. Their maths are engine/Maths.h's, lane for lane, so they give the
    per-frame code's bits on whichever instruction set is in use. They work on whole vectors:
    every array is aligned to blockAlignment bytes and holds numFrames rounded up to a multiple
    of blockPadding; the values past numFrames are computed and ignored. */
namespace block
{
constexpr int blockPadding = 16;     // floats in the widest vector (AVX-512)
constexpr int blockAlignment = 64;

struct DetectorArrays
{
    float* left;                 // scaled by inputGains in place
    float* right;                // nullptr: mono, the right channel is a copy of the left
    const float* inputGains;
    float* key;                  // scaled by keyGains in place; read only when keyed
    const float* keyGains;
    const float* ratios;
    float* detectors;            // out
    float* slopes;               // out: 1 - 1 / ratio
    float* desiredReductions;    // out: -0, or NaN (the frame is skipped) for a detector of inf or NaN
    float* saturationRatios;     // out, with saturation: tanh (m) / m, NaN for m = 0
};

/** Input and key gains, the detector value and the slope; with saturation also the stage's
    gain ratio. The level is left to the caller: a desired reduction of -0 is right below 0 dB
    with a slope of 0 or more, and must be computed for every other finite frame. */
void detect (const DetectorArrays& arrays, bool useKey, bool saturation, int numFrames) noexcept;

struct OutputArrays
{
    float* left;
    float* right;                        // nullptr: mono
    const float* saturationGains;        // the stage's follower state per frame
    float* amounts;                      // nullptr: no saturation stage; replaced by the wet share
    const float* gainChangeDecibels;
    float* gains;                        // scratch: 10^(gc / 20)
    const float* outputGains;
};

/** The saturation blend by the square root of the amount, the gain change 10^(gc / 20) and the
    output gain. */
void applyGains (const OutputArrays& arrays, int numFrames) noexcept;

struct LevelArrays
{
    const float* detectors;
    const float* slopes;
    float* desiredReductions;    // in: the detect kernel's; out: with the level's reductions
    float linearFloor, floorDecibels;
};

/** The desired reduction of every frame that is at or above 0 dB (or has a negative slope), from
    the detector's level 20 log10 (detector); the other frames keep what the detect kernel gave
    them. */
void desiredReductions (const LevelArrays& arrays, int numFrames) noexcept;

/** Picks the instruction set for this CPU now rather than in the first block. */
void chooseTarget() noexcept;
} // namespace block

} // namespace engine
