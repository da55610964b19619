#pragma once

#include "Design.h"

namespace artwork
{

// The gain-reduction lamp: 129 frames of 56 x 56, from dark (0) to fully lit (1).
juce::Image renderLedStrip();

constexpr int ledSize = 56;
constexpr int numLedFrames = 129;

} // namespace artwork
