// The embedded artwork and font: every entry decodes to the size and frame layout that the looks
// and widgets rely on, the catalogue lookups behave, and contact sheets of the artwork land in the
// build tree (tests/editor/pictures) for a look by eye.

#include <BinaryData.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace
{

struct ImageEntry
{
    const char* name;
    const char* data;
    int size;
    int width, height;
    int frames;     // 129 for film strips, 2 for two-state images, 1 for the background
};

const ImageEntry imageEntries[] = {
    { "KnobL1_png",      BinaryData::KnobL1_png,      BinaryData::KnobL1_pngSize,      182, 22575, 129 },
    { "KnobL2_png",      BinaryData::KnobL2_png,      BinaryData::KnobL2_pngSize,      180, 23091, 129 },
    { "KnobM1_png",      BinaryData::KnobM1_png,      BinaryData::KnobM1_pngSize,       79,  9933, 129 },
    { "KnobM2_png",      BinaryData::KnobM2_png,      BinaryData::KnobM2_pngSize,       80, 10449, 129 },
    { "KnobM3_png",      BinaryData::KnobM3_png,      BinaryData::KnobM3_pngSize,       80, 10191, 129 },
    { "KnobM4_png",      BinaryData::KnobM4_png,      BinaryData::KnobM4_pngSize,       80, 10062, 129 },
    { "KnobS1_png",      BinaryData::KnobS1_png,      BinaryData::KnobS1_pngSize,       53,  6966, 129 },
    { "P_Down_png",      BinaryData::P_Down_png,      BinaryData::P_Down_pngSize,       16,    32,   2 },
    { "P_Reset_png",     BinaryData::P_Reset_png,     BinaryData::P_Reset_pngSize,      16,    32,   2 },
    { "P_Save_png",      BinaryData::P_Save_png,      BinaryData::P_Save_pngSize,       16,    32,   2 },
    { "P_Up_png",        BinaryData::P_Up_png,        BinaryData::P_Up_pngSize,         16,    32,   2 },
    { "ATK_png",         BinaryData::ATK_png,         BinaryData::ATK_pngSize,          50,    52,   2 },
    { "LEDBig_png",      BinaryData::LEDBig_png,      BinaryData::LEDBig_pngSize,       56,  7224, 129 },
    { "Veltmoor_BG_png", BinaryData::Veltmoor_BG_png, BinaryData::Veltmoor_BG_pngSize, 1100,   444,   1 },
    { "Phase_png",       BinaryData::Phase_png,       BinaryData::Phase_pngSize,        30,    38,   2 },
    { "Power_png",       BinaryData::Power_png,       BinaryData::Power_pngSize,        68,    76,   2 },
    { "Type1_png",       BinaryData::Type1_png,       BinaryData::Type1_pngSize,        60,   118,   2 },
    { "Type2_png",       BinaryData::Type2_png,       BinaryData::Type2_pngSize,        61,   122,   2 },
    { "Type3_png",       BinaryData::Type3_png,       BinaryData::Type3_pngSize,        62,   124,   2 },
    { "Type4_png",       BinaryData::Type4_png,       BinaryData::Type4_pngSize,        62,   122,   2 },
};

juce::Image decode (const ImageEntry& entry) { return juce::ImageCache::getFromMemory (entry.data, entry.size); }

juce::Image decode (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

juce::uint32 bigEndian32 (const char* p)
{
    return juce::ByteOrder::bigEndianInt (p);
}

float meanLuminance (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            sum += c.getFloatAlpha() * c.getPerceivedBrightness();
        }

    return (float) (sum / (double) area.getWidth() / (double) area.getHeight());
}

bool sameArea (const juce::Image& image, juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (image.getPixelAt (a.getX() + x, a.getY() + y) != image.getPixelAt (b.getX() + x, b.getY() + y))
                return false;

    return true;
}

bool rowIsTransparent (const juce::Image& image, int y)
{
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y).getAlpha() != 0)
            return false;

    return true;
}

TEST (EmbeddedImages, AreEightBitRgbaPngsThatDecodeToTheirExactSize)
{
    for (const auto& entry : imageEntries)
    {
        SCOPED_TRACE (entry.name);

        // The PNG header itself: signature, IHDR size, bit depth 8, colour type 6 (RGBA), no interlace.
        ASSERT_GT (entry.size, 33);
        EXPECT_EQ (0, std::memcmp (entry.data, "\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ (0, std::memcmp (entry.data + 12, "IHDR", 4));
        EXPECT_EQ ((juce::uint32) entry.width, bigEndian32 (entry.data + 16));
        EXPECT_EQ ((juce::uint32) entry.height, bigEndian32 (entry.data + 20));
        EXPECT_EQ (8, entry.data[24]);
        EXPECT_EQ (6, entry.data[25]);
        EXPECT_EQ (0, entry.data[28]);

        const auto image = decode (entry);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (entry.width, image.getWidth());
        EXPECT_EQ (entry.height, image.getHeight());
        EXPECT_TRUE (image.hasAlphaChannel());
        EXPECT_EQ (0, entry.height % entry.frames) << "frames must tile the strip without a remainder";
    }
}

TEST (EmbeddedImages, FilmStripFramesAreSeparateAndSweepFromMinimumToMaximum)
{
    for (const auto& entry : imageEntries)
    {
        if (entry.frames != 129)
            continue;

        SCOPED_TRACE (entry.name);
        const auto image = decode (entry);
        const auto h = entry.height / 129;
        auto frame = [&] (int k) { return juce::Rectangle<int> (0, k * h, entry.width, h); };

        // Nothing of one frame spills into its neighbour: the edge rows of every frame stay clear.
        for (int k = 0; k < 129; ++k)
        {
            EXPECT_TRUE (rowIsTransparent (image, k * h)) << "frame " << k << " top row";
            EXPECT_TRUE (rowIsTransparent (image, k * h + h - 1)) << "frame " << k << " bottom row";
        }

        // Every frame differs from the next one, so each of the 129 steps shows a movement.
        for (int k = 0; k < 128; ++k)
            EXPECT_FALSE (sameArea (image, frame (k), frame (k + 1))) << "frames " << k << " and " << k + 1;
    }
}

TEST (EmbeddedImages, LedStripGoesFromDarkToFullyLit)
{
    const auto image = decode (BinaryData::LEDBig_png, BinaryData::LEDBig_pngSize);
    auto brightness = [&] (int k) { return meanLuminance (image, { 0, k * 56, 56, 56 }); };

    for (int k = 0; k < 128; k += 8)
        EXPECT_LT (brightness (k), brightness (k + 8)) << "frame " << k;

    EXPECT_GT (brightness (128), 2.0f * brightness (0));
}

TEST (EmbeddedImages, TwoStateImagesShowDifferentHalves)
{
    for (const auto& entry : imageEntries)
    {
        if (entry.frames != 2)
            continue;

        SCOPED_TRACE (entry.name);
        const auto image = decode (entry);
        const auto half = entry.height / 2;
        EXPECT_FALSE (sameArea (image, { 0, 0, entry.width, half }, { 0, half, entry.width, half }));
    }
}

TEST (EmbeddedImages, BackgroundIsOpaque)
{
    const auto image = decode (BinaryData::Veltmoor_BG_png, BinaryData::Veltmoor_BG_pngSize);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (255, image.getPixelAt (x, y).getAlpha()) << x << ", " << y;
}

TEST (EmbeddedFont, LoadsAsATypefaceWithGlyphs)
{
    EXPECT_EQ (0x00010000u, bigEndian32 (BinaryData::VogieSemiBoldExpanded_ttf)) << "TrueType outlines";

    const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::VogieSemiBoldExpanded_ttf,
                                                                   (size_t) BinaryData::VogieSemiBoldExpanded_ttfSize);
    ASSERT_NE (nullptr, typeface);

    juce::Font font (typeface);
    EXPECT_GT (font.getStringWidthFloat ("OverSampling 8x"), 0.0f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "Preset", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    EXPECT_FALSE (outline.isEmpty());
}

TEST (Catalogue, ListsTheEntriesWithTheirFileNames)
{
    const std::pair<const char*, const char*> expected[] = {
        { "VogieSemiBoldExpanded_ttf", "Vogie-SemiBoldExpanded.ttf" },
        { "KnobL1_png", "KnobL1.png" }, { "KnobL2_png", "KnobL2.png" }, { "KnobM1_png", "KnobM1.png" },
        { "KnobM2_png", "KnobM2.png" }, { "KnobM3_png", "KnobM3.png" }, { "KnobM4_png", "KnobM4.png" },
        { "KnobS1_png", "KnobS1.png" }, { "P_Down_png", "P_Down.png" }, { "P_Reset_png", "P_Reset.png" },
        { "P_Save_png", "P_Save.png" }, { "P_Up_png", "P_Up.png" }, { "ATK_png", "ATK.png" },
        { "LEDBig_png", "LEDBig.png" }, { "Veltmoor_BG_png", "Veltmoor_BG.png" }, { "Phase_png", "Phase.png" },
        { "Power_png", "Power.png" }, { "Type1_png", "Type1.png" }, { "Type2_png", "Type2.png" },
        { "Type3_png", "Type3.png" }, { "Type4_png", "Type4.png" },
    };

    ASSERT_EQ ((int) std::size (expected), BinaryData::namedResourceListSize);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        EXPECT_STREQ (expected[i].first, BinaryData::namedResourceList[i]);
        EXPECT_STREQ (expected[i].second, BinaryData::originalFilenames[i]);
        EXPECT_STREQ (expected[i].second, BinaryData::getNamedResourceOriginalFilename (expected[i].first));

        int size = -1;
        const auto* data = BinaryData::getNamedResource (expected[i].first, size);
        ASSERT_NE (nullptr, data) << expected[i].first;
        EXPECT_GT (size, 0);
    }
}

TEST (Catalogue, DataLookupFindsEntriesByNameOnly)
{
    int size = -1;
    EXPECT_EQ (BinaryData::KnobL1_png, BinaryData::getNamedResource ("KnobL1_png", size));
    EXPECT_EQ (BinaryData::KnobL1_pngSize, size);

    for (const char* name : { "KnobL1.png", "knobl1_png", "", "Veltmoor_Pixel_Map_png" })
    {
        size = -1;
        EXPECT_EQ (nullptr, BinaryData::getNamedResource (name, size)) << name;
        EXPECT_EQ (0, size) << name;
    }

    size = -1;
    EXPECT_EQ (nullptr, BinaryData::getNamedResource (nullptr, size));
    EXPECT_EQ (0, size);
}

TEST (Catalogue, DataLookupSelectsByHashAlone)
{
    // "B5K_png" is not an entry, but 'B' * 31 + '5' equals 'A' * 31 + 'T', so it shares the hash of
    // "ATK_png" (h = h * 31 + c): the data lookup hands out ATK's bytes, the file-name lookup does not.
    int size = -1;
    EXPECT_EQ (BinaryData::ATK_png, BinaryData::getNamedResource ("B5K_png", size));
    EXPECT_EQ (BinaryData::ATK_pngSize, size);
    EXPECT_EQ (nullptr, BinaryData::getNamedResourceOriginalFilename ("B5K_png"));
}

TEST (Catalogue, FileNameLookupIsExact)
{
    EXPECT_STREQ ("Vogie-SemiBoldExpanded.ttf", BinaryData::getNamedResourceOriginalFilename ("VogieSemiBoldExpanded_ttf"));

    for (const char* name : { "", "Vogie-SemiBoldExpanded.ttf", "vogiesemiboldexpanded_ttf", "Type1_pn" })
        EXPECT_EQ (nullptr, BinaryData::getNamedResourceOriginalFilename (name)) << name;
}

//==============================================================================
// Contact sheets: pictures for a person, built only from the embedded data.

juce::File picturesFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("pictures");
}

bool writePicture (const juce::Image& image, const juce::String& name)
{
    const auto file = picturesFolder().getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

struct PanelState
{
    int knobFrames[8];     // Knob1, Knob2, Knob3, Knob4, Knob6, Knob5, Knob7, Knob8
    int ledFrame;
    bool attack, power, phase;
    int type;              // 0..3
    int pressedPresetButton;   // -1 for none
};

// The window's picture at design size, drawn by the same rules as the editor: knob frames and
// switch halves stretched to their design rectangles, push buttons into the top half of theirs.
juce::Image renderPanel (const PanelState& state)
{
    juce::Image panel (juce::Image::ARGB, 1100, 444, true, juce::SoftwareImageType());
    juce::Graphics g (panel);
    g.drawImage (decode (BinaryData::Veltmoor_BG_png, BinaryData::Veltmoor_BG_pngSize), 0, 0, 1100, 444, 0, 0, 1100, 444);

    struct Knob { const char* data; int size; int w, h; juce::Rectangle<int> bounds; };
    const Knob knobs[] = {
        { BinaryData::KnobL1_png, BinaryData::KnobL1_pngSize, 182, 175, { 260, 97, 182, 175 } },
        { BinaryData::KnobL2_png, BinaryData::KnobL2_pngSize, 180, 179, { 657, 94, 180, 179 } },
        { BinaryData::KnobM1_png, BinaryData::KnobM1_pngSize, 79, 77, { 139, 116, 79, 77 } },
        { BinaryData::KnobM2_png, BinaryData::KnobM2_pngSize, 80, 81, { 163, 253, 80, 81 } },
        { BinaryData::KnobM3_png, BinaryData::KnobM3_pngSize, 80, 79, { 855, 255, 80, 79 } },
        { BinaryData::KnobM4_png, BinaryData::KnobM4_pngSize, 80, 78, { 881, 114, 80, 78 } },
        { BinaryData::KnobS1_png, BinaryData::KnobS1_pngSize, 53, 54, { 463, 231, 54, 55 } },
        { BinaryData::KnobS1_png, BinaryData::KnobS1_pngSize, 53, 54, { 580, 231, 53, 54 } },
    };

    for (int i = 0; i < 8; ++i)
    {
        const auto& k = knobs[i];
        const auto b = k.bounds;
        g.drawImage (decode (k.data, k.size), b.getX(), b.getY(), b.getWidth(), b.getHeight(), 0, state.knobFrames[i] * k.h, k.w, k.h);
    }

    g.drawImage (decode (BinaryData::LEDBig_png, BinaryData::LEDBig_pngSize), 521, 22, 56, 56, 0, state.ledFrame * 56, 56, 56);

    auto drawSwitch = [&] (const char* data, int size, juce::Rectangle<int> b, bool on)
    {
        const auto image = decode (data, size);
        const auto half = image.getHeight() / 2;
        g.drawImage (image, b.getX(), b.getY(), b.getWidth(), b.getHeight(), 0, on ? half : 0, image.getWidth(), half);
    };

    drawSwitch (BinaryData::ATK_png, BinaryData::ATK_pngSize, { 739, 334, 57, 32 }, state.attack);
    drawSwitch (BinaryData::Power_png, BinaryData::Power_pngSize, { 518, 195, 65, 41 }, state.power);
    drawSwitch (BinaryData::Phase_png, BinaryData::Phase_pngSize, { 534, 243, 30, 19 }, state.phase);
    drawSwitch (BinaryData::Type1_png, BinaryData::Type1_pngSize, { 404, 300, 60, 59 }, state.type == 0);
    drawSwitch (BinaryData::Type2_png, BinaryData::Type2_pngSize, { 480, 297, 61, 61 }, state.type == 1);
    drawSwitch (BinaryData::Type3_png, BinaryData::Type3_pngSize, { 557, 297, 62, 62 }, state.type == 2);
    drawSwitch (BinaryData::Type4_png, BinaryData::Type4_pngSize, { 636, 298, 62, 62 }, state.type == 3);

    const std::tuple<const char*, int, int> presetButtons[] = {
        { BinaryData::P_Up_png, BinaryData::P_Up_pngSize, 500 },
        { BinaryData::P_Down_png, BinaryData::P_Down_pngSize, 521 },
        { BinaryData::P_Save_png, BinaryData::P_Save_pngSize, 548 },
        { BinaryData::P_Reset_png, BinaryData::P_Reset_pngSize, 570 },
    };

    for (int i = 0; i < 4; ++i)
    {
        const auto& [data, size, x] = presetButtons[i];
        const auto image = decode (data, size);
        g.drawImage (image, x, 405, 16, 16, 0, i == state.pressedPresetButton ? 16 : 0, 16, 16);
    }

    return panel;
}

juce::Image contactSheet()
{
    constexpr int cell = 180, label = 18;
    juce::Image sheet (juce::Image::ARGB, cell * 10, (cell + label) * 5, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff1f2124));
    g.setFont (13.0f);

    auto put = [&] (const juce::Image& image, juce::Rectangle<int> source, int column, int row, const juce::String& caption)
    {
        const juce::Rectangle<int> area { column * cell, row * (cell + label), cell, cell };
        const auto scale = juce::jmin (2.0f, (float) (cell - 10) / (float) juce::jmax (source.getWidth(), source.getHeight()));
        const auto w = juce::roundToInt ((float) source.getWidth() * scale), h = juce::roundToInt ((float) source.getHeight() * scale);
        g.drawImage (image, area.getCentreX() - w / 2, area.getCentreY() - h / 2, w, h,
                     source.getX(), source.getY(), source.getWidth(), source.getHeight());
        g.setColour (juce::Colours::lightgrey);
        g.drawText (caption, area.getX(), area.getBottom(), cell, label, juce::Justification::centred);
    };

    const std::tuple<const char*, const char*, int, int, int> strips[] = {
        { "KnobL1", BinaryData::KnobL1_png, BinaryData::KnobL1_pngSize, 182, 175 },
        { "KnobL2", BinaryData::KnobL2_png, BinaryData::KnobL2_pngSize, 180, 179 },
        { "KnobM1", BinaryData::KnobM1_png, BinaryData::KnobM1_pngSize, 79, 77 },
        { "KnobM2", BinaryData::KnobM2_png, BinaryData::KnobM2_pngSize, 80, 81 },
        { "KnobM3", BinaryData::KnobM3_png, BinaryData::KnobM3_pngSize, 80, 79 },
        { "KnobM4", BinaryData::KnobM4_png, BinaryData::KnobM4_pngSize, 80, 78 },
        { "KnobS1", BinaryData::KnobS1_png, BinaryData::KnobS1_pngSize, 53, 54 },
        { "LEDBig", BinaryData::LEDBig_png, BinaryData::LEDBig_pngSize, 56, 56 },
    };

    int slot = 0;

    for (const auto& [name, data, size, w, h] : strips)
    {
        const auto image = decode (data, size);

        for (const auto frame : { 0, 64, 128 })
        {
            put (image, { 0, frame * h, w, h }, slot % 10, slot / 10,
                 juce::String (name) + " " + juce::String (frame == 0 ? "min" : frame == 64 ? "mid" : "max"));
            ++slot;
        }
    }

    const std::tuple<const char*, const char*, int> twoState[] = {
        { "ATK", BinaryData::ATK_png, BinaryData::ATK_pngSize },
        { "Power", BinaryData::Power_png, BinaryData::Power_pngSize },
        { "Phase", BinaryData::Phase_png, BinaryData::Phase_pngSize },
        { "Type1", BinaryData::Type1_png, BinaryData::Type1_pngSize },
        { "Type2", BinaryData::Type2_png, BinaryData::Type2_pngSize },
        { "Type3", BinaryData::Type3_png, BinaryData::Type3_pngSize },
        { "Type4", BinaryData::Type4_png, BinaryData::Type4_pngSize },
        { "P_Up", BinaryData::P_Up_png, BinaryData::P_Up_pngSize },
        { "P_Down", BinaryData::P_Down_png, BinaryData::P_Down_pngSize },
        { "P_Save", BinaryData::P_Save_png, BinaryData::P_Save_pngSize },
        { "P_Reset", BinaryData::P_Reset_png, BinaryData::P_Reset_pngSize },
    };

    for (const auto& [name, data, size] : twoState)
    {
        const auto image = decode (data, size);
        const auto half = image.getHeight() / 2;
        put (image, { 0, 0, image.getWidth(), half }, slot % 10, slot / 10, juce::String (name) + " off");
        ++slot;
        put (image, { 0, half, image.getWidth(), half }, slot % 10, slot / 10, juce::String (name) + " on");
        ++slot;
    }

    return sheet;
}

TEST (ContactSheets, AreWrittenToTheBuildTree)
{
    const PanelState defaults { { 91, 0, 0, 128, 128, 0, 128, 113 }, 95, true, true, false, 0, -1 };
    const PanelState working { { 104, 60, 30, 90, 100, 45, 85, 118 }, 52, false, true, true, 2, 2 };

    const auto panel = renderPanel (defaults);
    EXPECT_TRUE (writePicture (contactSheet(), "artwork-contact-sheet.png"));
    EXPECT_TRUE (writePicture (panel, "artwork-panel-defaults.png"));
    EXPECT_TRUE (writePicture (renderPanel (working), "artwork-panel-working.png"));
    EXPECT_TRUE (writePicture (panel.rescaled (550, 222, juce::Graphics::highResamplingQuality), "artwork-panel-half-scale.png"));
}

} // namespace
