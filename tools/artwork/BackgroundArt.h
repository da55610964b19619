#pragma once

#include "Design.h"

namespace artwork
{

// The 1100 x 444 faceplate: every label, scale and field behind the controls.
juce::Image renderBackground (const juce::Typeface::Ptr& typeface);

} // namespace artwork
