#pragma once

#include "editor/lookandfeel/FilmStripKnobLook.h"

// One look per knob artwork. The frame sizes are fixed by the artwork, not read from it.

// Crust (Knob1).
class CustomLookAndFeel final : public FilmStripKnobLook
{
public:
    static constexpr int frameWidth = 182;
    static constexpr int frameHeight = 175;

    CustomLookAndFeel();
    ~CustomLookAndFeel() override;
};

// Smash (Knob2).
class CustomLookAndFeelb final : public FilmStripKnobLook
{
public:
    static constexpr int frameWidth = 180;
    static constexpr int frameHeight = 179;

    CustomLookAndFeelb();
    ~CustomLookAndFeelb() override;
};

// Pre LoCut (Knob3).
class CustomLookAndFeel2 final : public FilmStripKnobLook
{
public:
    static constexpr int frameWidth = 79;
    static constexpr int frameHeight = 77;

    CustomLookAndFeel2();
    ~CustomLookAndFeel2() override;
};

// Pre HiCut (Knob4).
class CustomLookAndFeel2b final : public FilmStripKnobLook
{
public:
    static constexpr int frameWidth = 80;
    static constexpr int frameHeight = 81;

    CustomLookAndFeel2b();
    ~CustomLookAndFeel2b() override;
};

// Post HighCut (Knob6); bent towards the low frequencies.
class CustomLookAndFeel2c final : public FilmStripKnobLook
{
public:
    static constexpr int frameWidth = 80;
    static constexpr int frameHeight = 79;

    CustomLookAndFeel2c();
    ~CustomLookAndFeel2c() override;
};

// Post LoCut (Knob5); bent towards the low frequencies.
class CustomLookAndFeel2d final : public FilmStripKnobLook
{
public:
    static constexpr int frameWidth = 80;
    static constexpr int frameHeight = 78;

    CustomLookAndFeel2d();
    ~CustomLookAndFeel2d() override;
};

// Dry/Wet and Output Gain (Knob7 and Knob8 share one instance).
class CustomLookAndFeel3 final : public FilmStripKnobLook
{
public:
    static constexpr int frameWidth = 53;
    static constexpr int frameHeight = 54;

    CustomLookAndFeel3();
    ~CustomLookAndFeel3() override;
};
