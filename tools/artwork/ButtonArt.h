#pragma once

#include "Design.h"

namespace artwork
{

// Two-state images: the upper half shows the switch off (a push button at rest), the lower half
// shows it on (pressed).
juce::Image renderPowerSwitch();                   // 68 x 76
juce::Image renderPhaseSwitch();                   // 30 x 38
juce::Image renderAttackSwitch();                  // 50 x 52
juce::Image renderTypeSwitch (int type, int width, int halfHeight);  // type 1..4

enum class PresetIcon { previous, next, save, remove };
juce::Image renderPresetButton (PresetIcon icon);  // 16 x 32

} // namespace artwork
