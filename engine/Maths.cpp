// One value at a time through the kernels' own vector maths: the lanes are computed alike
// whatever the vector's width, so a per-frame value equals the block path's lane for it.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/Maths.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "engine/Maths.h"
#include "engine/VectorMaths-inl.h"

HWY_BEFORE_NAMESPACE();
namespace engine
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

template <typename Function>
HWY_INLINE float oneLane (float x, Function&& function)
{
    const hn::ScalableTag<float> d;
    return hn::GetLane (function (d, hn::Set (d, x)));
}

float Decibels (float x)
{
    return oneLane (x, [] (auto d, auto v) { return maths::Decibels (d, v); });
}

float GainOfDecibels (float x)
{
    return oneLane (x, [] (auto d, auto v) { return maths::GainOfDecibels (d, v); });
}

float Exponential (float x)
{
    return oneLane (x, [] (auto d, auto v) { return maths::Exponential (d, v); });
}

float Tanh (float x)
{
    return oneLane (x, [] (auto d, auto v) { return maths::Tanh (d, v); });
}

float Arctangent (float x)
{
    return oneLane (x, [] (auto d, auto v) { return maths::Arctangent (d, v); });
}

// NOLINTNEXTLINE(google-readability-namespace-comments)
} // namespace HWY_NAMESPACE
} // namespace engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace engine
{
HWY_EXPORT (Decibels);
HWY_EXPORT (GainOfDecibels);
HWY_EXPORT (Exponential);
HWY_EXPORT (Tanh);
HWY_EXPORT (Arctangent);

float maths::decibels (float linear) noexcept          { return HWY_DYNAMIC_DISPATCH (Decibels) (linear); }
float maths::gainOfDecibels (float decibels) noexcept  { return HWY_DYNAMIC_DISPATCH (GainOfDecibels) (decibels); }
float maths::exponential (float x) noexcept            { return HWY_DYNAMIC_DISPATCH (Exponential) (x); }
float maths::tanh (float x) noexcept                   { return HWY_DYNAMIC_DISPATCH (Tanh) (x); }
float maths::arctangent (float x) noexcept             { return HWY_DYNAMIC_DISPATCH (Arctangent) (x); }
} // namespace engine
#endif
