#pragma once

#include "Design.h"

namespace artwork
{

// A film strip of 129 frames, frame 0 at the minimum, frame 128 at the maximum.
juce::Image renderKnobStrip (int frameWidth, int frameHeight, const KnobGeometry& geometry);

// One frame of the strip, for pictures and checks.
void renderKnobFrame (juce::Image& strip, int frame, int frameWidth, int frameHeight, const KnobGeometry& geometry);

constexpr int numKnobFrames = 129;

} // namespace artwork
