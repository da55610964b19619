/*
 * Parameter IDs and three constexpr tables describe the plugin's controls: eight float ranges,
 * seven on/off switches and one four-entry choice. Each table entry points back to its ID here,
 * and numParameters adds the entries up: 8 + 7 + 1 = 16.
 */
#pragma once

#include <array>

// The sixteen parameters, in creation order (which is also the order the host lists them in).
// The processor, the editor and the tests all read IDs, names, ranges and defaults from here.
namespace ParameterIds
{
    inline constexpr const char* knob1 = "knob1";
    inline constexpr const char* knob2 = "knob2";
    inline constexpr const char* knob3 = "knob3";
    inline constexpr const char* knob4 = "knob4";
    inline constexpr const char* knob5 = "knob5";
    inline constexpr const char* knob6 = "knob6";
    inline constexpr const char* knob7 = "knob7";
    inline constexpr const char* knob8 = "knob8";
    // These IDs are used verbatim, mixed case and inner blank included, so a lookup must spell
    // them exactly the same way.
    inline constexpr const char* attackPower = "AttacK power";
    inline constexpr const char* mainPower = "poweR power";
    inline constexpr const char* phasePower = "phasE power";
    inline constexpr const char* typeAPower = "TypeA power";
    inline constexpr const char* typeBPower = "TypeB power";
    inline constexpr const char* typeCPower = "TypeC power";
    inline constexpr const char* typeDPower = "TypeD power";
    inline constexpr const char* oversampling = "os";
}

namespace ParameterTable
{
    // A table row for one continuous control, read in the same field order as the brace
    // initialisers below.
    struct FloatParameter
    {
        const char* id;
        const char* name;
        const char* label;
        // The two post filters span 20 to 20000 with skew 0.2, while the narrower ranges keep skew
        // 1, so the wide ones are the only rows with an uneven control travel.
        float minimum, maximum, interval, skew;
        // It must lie between minimum and maximum; here Output Gain starts at -10 within -81..0.
        float defaultValue;
    };

    struct BoolParameter
    {
        const char* id;
        const char* name;
        const char* label;
        bool defaultValue;
    };

    // choices holds exactly four entries, so defaultIndex must stay within 0 to 3; the
    // oversampling row's 0 selects "off".
    struct ChoiceParameter
    {
        const char* id;
        const char* name;
        const char* label;
        std::array<const char*, 4> choices;
        int defaultIndex;
    };

    // Indexes 0-7.
    inline constexpr std::array<FloatParameter, 8> floats { {
        { ParameterIds::knob1, "Crust",        "Knob1", -24.0f,    10.0f,    0.1f,    1.0f, 0.0f },
        { ParameterIds::knob2, "Smash",        "Knob2", 0.0f,      25.0f,    0.0001f, 1.0f, 0.0f },
        { ParameterIds::knob3, "Pre LoCut",    "Knob3", 20.0f,     200.0f,   0.1f,    1.0f, 20.0f },
        { ParameterIds::knob4, "Pre HiCut",    "Knob4", 10000.0f,  20000.0f, 0.1f,    1.0f, 20000.0f },
        { ParameterIds::knob5, "Post LoCut",   "Knob5", 20.0f,     20000.0f, 0.1f,    0.2f, 20.0f },
        { ParameterIds::knob6, "Post HighCut", "Knob6", 20.0f,     20000.0f, 0.1f,    0.2f, 20000.0f },
        { ParameterIds::knob7, "Dry/Wet",      "Knob7", 0.0f,      100.0f,   0.1f,    1.0f, 100.0f },
        { ParameterIds::knob8, "Output Gain",  "Knob8", -81.0f,    0.0f,     0.1f,    1.0f, -10.0f },
    } };

    // Indexes 8-14. The type names end with one blank.
    inline constexpr std::array<BoolParameter, 7> bools { {
        { ParameterIds::attackPower, "AttacK Power", "Attack Power", true },
        { ParameterIds::mainPower,   "Main Power",   "poweR Power",  true },
        { ParameterIds::phasePower,  "Phase on/off", "phasE Power",  false },
        { ParameterIds::typeAPower,  "Type I ",      "TypeA Power",  true },
        { ParameterIds::typeBPower,  "Type II ",     "TypeB Power",  false },
        { ParameterIds::typeCPower,  "Type III ",    "TypeC Power",  false },
        { ParameterIds::typeDPower,  "Type IV ",     "TypeD Power",  false },
    } };

    // Index 15.
    inline constexpr ChoiceParameter oversampling {
        ParameterIds::oversampling, "OverSampling", "Oversampling Factor", { { "off", "2x", "4x", "8x" } }, 0
    };

    // The trailing 1 stands for the single choice parameter. Adding float or bool rows updates the
    // count by itself, but a second choice parameter would need this term changed.
    inline constexpr int numParameters = (int) floats.size() + (int) bools.size() + 1;
}
