/*
 * Builds each knob look from its embedded PNG film strip, passing the class's fixed frame width
 * and height and choosing linear or skewed frame mapping. The images come through
 * juce::ImageCache, so building a look again can reuse the decoded image.
 */
#include "editor/lookandfeel/KnobLookAndFeels.h"

#include "BinaryData.h"

// A linear look maps the value proportionally: a value halfway along the range shows frame
// ceil(0.5 * 128) = 64.
CustomLookAndFeel::CustomLookAndFeel()
    : FilmStripKnobLook (juce::ImageCache::getFromMemory (BinaryData::KnobL1_png, BinaryData::KnobL1_pngSize),
                         frameWidth, frameHeight, Proportion::linear)
{
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

CustomLookAndFeelb::CustomLookAndFeelb()
    : FilmStripKnobLook (juce::ImageCache::getFromMemory (BinaryData::KnobL2_png, BinaryData::KnobL2_pngSize),
                         frameWidth, frameHeight, Proportion::linear)
{
}

CustomLookAndFeelb::~CustomLookAndFeelb() = default;

CustomLookAndFeel2::CustomLookAndFeel2()
    : FilmStripKnobLook (juce::ImageCache::getFromMemory (BinaryData::KnobM1_png, BinaryData::KnobM1_pngSize),
                         frameWidth, frameHeight, Proportion::linear)
{
}

CustomLookAndFeel2::~CustomLookAndFeel2() = default;

CustomLookAndFeel2b::CustomLookAndFeel2b()
    : FilmStripKnobLook (juce::ImageCache::getFromMemory (BinaryData::KnobM2_png, BinaryData::KnobM2_pngSize),
                         frameWidth, frameHeight, Proportion::linear)
{
}

CustomLookAndFeel2b::~CustomLookAndFeel2b() = default;

// The skewed mapping bends the value so that twice the range minimum lands at 0.2 of the strip.
// For example, a range of 20 to 20000 gives r = 20 / 19980, an exponent of about 0.233, and a
// value of 40 shows frame ceil(25.6) = 26.
CustomLookAndFeel2c::CustomLookAndFeel2c()
    : FilmStripKnobLook (juce::ImageCache::getFromMemory (BinaryData::KnobM3_png, BinaryData::KnobM3_pngSize),
                         frameWidth, frameHeight, Proportion::skewed)
{
}

CustomLookAndFeel2c::~CustomLookAndFeel2c() = default;

CustomLookAndFeel2d::CustomLookAndFeel2d()
    : FilmStripKnobLook (juce::ImageCache::getFromMemory (BinaryData::KnobM4_png, BinaryData::KnobM4_pngSize),
                         frameWidth, frameHeight, Proportion::skewed)
{
}

CustomLookAndFeel2d::~CustomLookAndFeel2d() = default;

// One instance can serve two knobs because the look keeps no per-slider state: each frame comes
// from the slider being drawn.
CustomLookAndFeel3::CustomLookAndFeel3()
    : FilmStripKnobLook (juce::ImageCache::getFromMemory (BinaryData::KnobS1_png, BinaryData::KnobS1_pngSize),
                         frameWidth, frameHeight, Proportion::linear)
{
}

CustomLookAndFeel3::~CustomLookAndFeel3() = default;
