#pragma once

#include <atomic>

// Two adjacent floats, secondary level first: a meter reads both through one pointer.
// Written by the audio thread, read by the editor's timers without a lock.
struct MeterLevelPair
{
    std::atomic<float> secondaryLevel { 0.0f };
    std::atomic<float> primaryLevel { 0.0f };
};

static_assert (std::atomic<float>::is_always_lock_free, "meter values must be lock-free");
static_assert (sizeof (std::atomic<float>) == 4, "a meter value is one 32-bit float");
static_assert (sizeof (MeterLevelPair) == 8, "a pair is two adjacent floats");
