#pragma once

namespace engine::maths
{
/** The engine's transcendental functions one value at a time, for the per-frame code and the
    set-up of coefficients. They are the block kernels' own lanes (engine/VectorMaths-inl.h) on
    the instruction set in use, so the per-frame path and the block path give the same bits, on
    every platform alike.

    Largest errors measured against double precision over the ranges the engine uses
    (tests/engine/MathsTest.cpp, which allows about twice as much): decibels 2 ulp, exponential
    1 ulp, tanh 3 ulp, arctangent 2 ulp, gainOfDecibels 1 ulp + |dB| / 12 ulp (its argument
    dB ln (10) / 20 is rounded to float first). */
float decibels (float linear) noexcept;           // 20 log10 (linear), for finite linear > 0
float gainOfDecibels (float decibels) noexcept;   // 10^(dB / 20)
float exponential (float x) noexcept;             // e^x
float tanh (float x) noexcept;
float arctangent (float x) noexcept;
} // namespace engine::maths
