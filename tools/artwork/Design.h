#pragma once

#include "Shading.h"

#include <vector>

namespace artwork
{

// The palette: graphite anodised metal, warm amber light, ivory print.
namespace palette
{
    const juce::Colour plate     { 0xff1f2124 };
    const juce::Colour plateDark { 0xff141517 };
    const juce::Colour print     { 0xffe4ddd0 };
    const juce::Colour printDim  { 0xff9d978c };
    const juce::Colour scale     { 0xffc2bbaf };
    const juce::Colour amber     { 0xffffa53a };
    const juce::Colour amberDeep { 0xffd9731c };
    const juce::Colour field     { 0xff08090a };

    inline Col col (juce::Colour c) { return Col { c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), 1.0f }; }
}

// Every knob sweeps 270 degrees clockwise, from 7:30 (minimum) to 4:30 (maximum).
constexpr float sweepStart = -0.75f * pi;
constexpr float sweepLength = 1.5f * pi;

inline float angleFor (float proportion) { return sweepStart + proportion * sweepLength; }

// Unit vector for an angle measured clockwise from 12 o'clock (screen y points down).
inline juce::Point<float> direction (float angle) { return { std::sin (angle), -std::cos (angle) }; }

// Sizes of one knob family, in pixels from the knob's centre.
struct KnobGeometry
{
    float capRadius;      // outer edge of the knurled skirt
    float faceRadius;     // edge of the spun-metal top
    float arcRadius;      // centre line of the value arc (the groove is printed on the plate)
    float arcWidth;
    float tickInner, tickOuter, majorOuter;
    float numberRadius;   // centre of the scale figures; 0 when the knob has none
    float numberHeight;
    int ridges;
    float pointerWidth;
};

const KnobGeometry largeKnob  { 58.0f, 44.0f, 67.0f, 3.6f, 72.5f, 77.5f, 80.0f, 91.5f, 13.0f, 60, 5.0f };
const KnobGeometry mediumKnob { 23.5f, 17.0f, 28.0f, 2.4f, 31.5f, 34.5f, 36.0f, 46.5f, 11.5f, 32, 2.8f };
const KnobGeometry smallKnob  { 15.5f, 11.0f, 19.0f, 1.9f, 22.0f, 24.5f, 25.5f, 0.0f, 0.0f, 24, 2.2f };

struct ScaleMark
{
    float proportion;     // where on the sweep (0..1 of the drawn frames)
    juce::String text;    // empty: a major tick without a figure
};

// One film-strip knob: its file, frame size, geometry, design rectangle and printed scale.
struct KnobSpec
{
    juce::String fileName;
    int frameWidth, frameHeight;
    const KnobGeometry* geometry;
    juce::Rectangle<int> bounds;   // design rectangle on the plate
    juce::String label;
    bool labelAbove;
    std::vector<ScaleMark> marks;
};

// Proportion at which the post filter knobs draw a frequency: their looks bend the linear proportion
// by the exponent ln 0.2 / ln (20 / 19980).
inline float postFilterProportion (float hz)
{
    const auto linear = (hz - 20.0) / 19980.0;
    const auto exponent = (double) (float) (std::log (0.2) / std::log (20.0 / 19980.0));
    return (float) std::pow (linear, exponent);
}

inline float linearProportion (float value, float minimum, float maximum) { return (value - minimum) / (maximum - minimum); }

inline std::vector<KnobSpec> knobSpecs()
{
    auto crust = [] (float db) { return linearProportion (db, -24.0f, 10.0f); };
    auto smash = [] (float v) { return linearProportion (v, 0.0f, 25.0f); };
    auto preLo = [] (float hz) { return linearProportion (hz, 20.0f, 200.0f); };
    auto preHi = [] (float hz) { return linearProportion (hz, 10000.0f, 20000.0f); };
    auto post = postFilterProportion;

    return {
        { "KnobL1.png", 182, 175, &largeKnob, { 260, 97, 182, 175 }, "Crust", false,
          { { crust (-24), "-24" }, { crust (-16), "-16" }, { crust (-8), "-8" }, { crust (0), "0" }, { crust (10), "+10" } } },
        { "KnobL2.png", 180, 179, &largeKnob, { 657, 94, 180, 179 }, "Smash", false,
          { { smash (0), "0" }, { smash (5), "5" }, { smash (10), "10" }, { smash (15), "15" }, { smash (20), "20" }, { smash (25), "25" } } },
        { "KnobM1.png", 79, 77, &mediumKnob, { 139, 116, 79, 77 }, "Pre LoCut", false,
          { { preLo (20), "20" }, { preLo (50), "50" }, { preLo (100), "100" }, { preLo (150), "150" }, { preLo (200), "200" } } },
        { "KnobM2.png", 80, 81, &mediumKnob, { 163, 253, 80, 81 }, "Pre HiCut", false,
          { { preHi (10000), "10k" }, { preHi (12500), "" }, { preHi (15000), "15k" }, { preHi (17500), "" }, { preHi (20000), "20k" } } },
        { "KnobM3.png", 80, 79, &mediumKnob, { 855, 255, 80, 79 }, "Post HighCut", false,
          { { post (20), "20" }, { post (100), "100" }, { post (1000), "1k" }, { post (5000), "5k" }, { post (20000), "20k" } } },
        { "KnobM4.png", 80, 78, &mediumKnob, { 881, 114, 80, 78 }, "Post LoCut", false,
          { { post (20), "20" }, { post (100), "100" }, { post (1000), "1k" }, { post (5000), "5k" }, { post (20000), "20k" } } },
        { "KnobS1.png", 53, 54, &smallKnob, { 463, 231, 54, 55 }, "Dry/Wet", true,
          { { 0.0f, "" }, { 0.5f, "" }, { 1.0f, "" } } },
        { "KnobS1.png", 53, 54, &smallKnob, { 580, 231, 53, 54 }, "Output Gain", true,
          { { 0.0f, "" }, { linearProportion (-10.0f, -81.0f, 0.0f), "" }, { 1.0f, "" } } },
    };
}

// Design rectangles of the other controls.
namespace layout
{
    const juce::Rectangle<int> led          { 521, 22, 56, 56 };
    const juce::Rectangle<int> presetBox    { 280, 390, 215, 45 };
    const juce::Rectangle<int> saveButton   { 548, 405, 16, 32 };
    const juce::Rectangle<int> deleteButton { 570, 405, 16, 32 };
    const juce::Rectangle<int> previousButton { 500, 405, 16, 32 };
    const juce::Rectangle<int> nextButton   { 521, 405, 16, 32 };
    const juce::Rectangle<int> attack       { 739, 334, 57, 32 };
    const juce::Rectangle<int> power        { 518, 195, 65, 41 };
    const juce::Rectangle<int> phase        { 534, 243, 30, 19 };
    const juce::Rectangle<int> typeA        { 404, 300, 60, 59 };
    const juce::Rectangle<int> typeB        { 480, 297, 61, 61 };
    const juce::Rectangle<int> typeC        { 557, 297, 62, 62 };
    const juce::Rectangle<int> typeD        { 636, 298, 62, 62 };
    const juce::Rectangle<int> oversampling { 740, 397, 90, 33 };
}

} // namespace artwork
