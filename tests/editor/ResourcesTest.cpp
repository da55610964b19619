// The embedded artwork and font: every entry decodes to the size and frame layout that the looks
// and widgets rely on, the catalogue lookups behave, and a contact sheet of the artwork lands in the
// build tree (tests/editor/pictures) for a look by eye.

#include <BinaryData.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace
{

// Expected decoded size of one embedded image; its height divided by frames gives the frame
// height, for example KnobL1 is 22575 / 129 = 175.
struct ImageEntry
{
    const char* name;
    const char* data;
    int size;
    int width, height;
    int frames;     // 129 for film strips, 2 for two-state images, 1 for the background
};

// The film-strip and two-state tests and the contact sheet all iterate this table, so its rows set
// what they check.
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

// PNG headers and TrueType tables store their integers big-endian, so this reads them directly
// from the embedded bytes.
juce::uint32 bigEndian32 (const char* p)
{
    return juce::ByteOrder::bigEndianInt (p);
}

// Each pixel's brightness is weighted by its alpha, so transparent pixels count as dark; the
// result is the average over the area, between 0 and 1.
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

// Compares rectangle a with a rectangle of a's size at b's origin; b's own size is not used.
bool sameArea (const juce::Image& image, juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (image.getPixelAt (a.getX() + x, a.getY() + y) != image.getPixelAt (b.getX() + x, b.getY() + y))
                return false;

    return true;
}

// A row counts as transparent only if every pixel in it has alpha 0.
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
        // IHDR data starts at offset 16: width, then height, bit depth at 24, colour type at 25
        // and interlace method at 28.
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
        // With KnobM1, 9933 = 129 * 77, so each frame is 77 rows tall.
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
        // Integer division; the previous test checks that it leaves no remainder.
        const auto h = entry.height / 129;
        auto frame = [&] (int k) { return juce::Rectangle<int> (0, k * h, entry.width, h); };

        // Nothing of one frame spills into its neighbour: the edge rows of every frame stay clear.
        for (int k = 0; k < 129; ++k)
        {
            // The first and last rows of each frame must be clear, so drawing one frame never
            // shows a sliver of its neighbour.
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
    // LEDBig is 56 wide and 7224 / 129 = 56 rows per frame, so each frame is a 56x56 square.
    auto brightness = [&] (int k) { return meanLuminance (image, { 0, k * 56, 56, 56 }); };

    // Only every eighth frame is sampled: frames 0, 8, ..., 128 must grow brighter from each
    // sample to the next.
    for (int k = 0; k < 128; k += 8)
        EXPECT_LT (brightness (k), brightness (k + 8)) << "frame " << k;

    // The last frame must have more than twice the first frame's brightness.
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
        // The two halves are the off and on states, which the contact sheet labels "off" and "on";
        // identical halves would mean a button with no visible state change.
        EXPECT_FALSE (sameArea (image, { 0, 0, entry.width, half }, { 0, half, entry.width, half }));
    }
}

TEST (EmbeddedImages, BackgroundIsOpaque)
{
    const auto image = decode (BinaryData::Veltmoor_BG_png, BinaryData::Veltmoor_BG_pngSize);

    // ASSERT stops at the first non-opaque pixel, so a bad image reports once instead of failing
    // across all 1100 * 444 = 488400 pixels.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (255, image.getPixelAt (x, y).getAlpha()) << x << ", " << y;
}

TEST (EmbeddedFont, LoadsAsATypefaceWithGlyphs)
{
    EXPECT_EQ (0x00010000u, bigEndian32 (BinaryData::VogieSemiBoldExpanded_ttf)) << "TrueType outlines";

    const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::VogieSemiBoldExpanded_ttf,
                                                                   (size_t) BinaryData::VogieSemiBoldExpanded_ttfSize);
    // Fatal check, because the font and glyph steps below need a valid typeface.
    ASSERT_NE (nullptr, typeface);

    juce::Font font (typeface);
    EXPECT_GT (font.getStringWidthFloat ("OverSampling 8x"), 0.0f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "Preset", 0.0f, 0.0f);
    juce::Path outline;
    // A non-empty outline shows that the typeface yields glyph shapes, not just advance widths.
    glyphs.createPath (outline);
    EXPECT_FALSE (outline.isEmpty());
}

TEST (Catalogue, ListsTheEntriesWithTheirFileNames)
{
    // Order matters: entry i is compared with slot i of the catalogue, with the font first and the
    // images after it.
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

        // -1 is a sentinel, so a lookup that never writes the size fails EXPECT_GT.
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

    // The data lookup takes entry names only and is case-sensitive: the file name, a lower-cased
    // name, an empty name and a name that is not an entry each return null and set the size to 0.
    for (const char* name : { "KnobL1.png", "knobl1_png", "", "Veltmoor_Pixel_Map_png" })
    {
        size = -1;
        EXPECT_EQ (nullptr, BinaryData::getNamedResource (name, size)) << name;
        EXPECT_EQ (0, size) << name;
    }

    size = -1;
    // A null name is handled like an unknown one.
    EXPECT_EQ (nullptr, BinaryData::getNamedResource (nullptr, size));
    EXPECT_EQ (0, size);
}

TEST (Catalogue, DataLookupSelectsByHashAlone)
{
    // "B5K_png" is not an entry, but 'B' * 31 + '5' equals 'A' * 31 + 'T', so it shares the hash of
    // "ATK_png" (h = h * 31 + c): the data lookup hands out ATK's bytes, the file-name lookup does not.
    int size = -1;
    // The numbers behind the comment above: 66 * 31 + 53 = 2099 = 65 * 31 + 84, so both names end
    // with the same hash.
    EXPECT_EQ (BinaryData::ATK_png, BinaryData::getNamedResource ("B5K_png", size));
    EXPECT_EQ (BinaryData::ATK_pngSize, size);
    EXPECT_EQ (nullptr, BinaryData::getNamedResourceOriginalFilename ("B5K_png"));
}

TEST (Catalogue, FileNameLookupIsExact)
{
    EXPECT_STREQ ("Vogie-SemiBoldExpanded.ttf", BinaryData::getNamedResourceOriginalFilename ("VogieSemiBoldExpanded_ttf"));

    // Only the full, case-exact entry name matches; a prefix, the file name itself or the empty
    // string return null.
    for (const char* name : { "", "Vogie-SemiBoldExpanded.ttf", "vogiesemiboldexpanded_ttf", "Type1_pn" })
        EXPECT_EQ (nullptr, BinaryData::getNamedResourceOriginalFilename (name)) << name;
}

//==============================================================================
// The contact sheet: the artwork's frames side by side, for a person; the editor's own pictures
// come from the editor tests.

juce::File picturesFolder()
{
    // The folder sits next to the test executable, so each build writes its own copy.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("pictures");
}

bool writePicture (const juce::Image& image, const juce::String& name)
{
    const auto file = picturesFolder().getChildFile (name);
    file.getParentDirectory().createDirectory();
    // juce::FileOutputStream writes at the end of an existing file, so the old picture is deleted
    // first to keep the new PNG from being appended to it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

// entry groups the cells cut from the same image; source is the frame's rectangle inside that
// image.
struct SheetCell
{
    juce::String entry, caption;
    juce::Image image;
    juce::Rectangle<int> source;
};

// Each slot is a 180x180 picture cell with an 18-row caption band below it, ten slots to a row, so
// the sheet is 1800 pixels wide.
constexpr int cellSize = 180, captionHeight = 18, columns = 10;
const juce::Colour sheetColour (0xff1f2124);

// Each film strip at its first, middle and last frame; each two-state image in both states.
std::vector<SheetCell> sheetCells()
{
    // The background has one frame and matches neither branch, so it gets no cell.
    std::vector<SheetCell> cells;

    for (const auto& entry : imageEntries)
    {
        const auto image = decode (entry);
        const auto h = entry.height / entry.frames;
        // Drops the "_png" suffix, so "KnobL1_png" is captioned "KnobL1".
        const juce::String name = juce::String (entry.name).upToLastOccurrenceOf ("_png", false, false);

        if (entry.frames == 129)
            for (const auto& [frame, caption] : { std::pair { 0, "min" }, std::pair { 64, "mid" }, std::pair { 128, "max" } })
                cells.push_back ({ name, name + " " + caption, image, { 0, frame * h, entry.width, h } });
        else if (entry.frames == 2)
            for (const auto& [half, caption] : { std::pair { 0, "off" }, std::pair { 1, "on" } })
                cells.push_back ({ name, name + " " + caption, image, { 0, half * h, entry.width, h } });
    }

    return cells;
}

// Where a cell's picture lands: centred in its cell, scaled up to twice its size at most.
juce::Rectangle<int> pictureArea (int slot, juce::Rectangle<int> source)
{
    // KnobL1 in slot 0: scale is min(2, 170 / 182), about 0.934, giving 170x163 centred at (90,
    // 90), so (5, 9, 170, 163); a 16x16 button half is only doubled, to 32x32.
    const juce::Rectangle<int> cell { (slot % columns) * cellSize, (slot / columns) * (cellSize + captionHeight), cellSize, cellSize };
    const auto scale = juce::jmin (2.0f, (float) (cellSize - 10) / (float) juce::jmax (source.getWidth(), source.getHeight()));
    const auto w = juce::roundToInt ((float) source.getWidth() * scale), h = juce::roundToInt ((float) source.getHeight() * scale);
    return { cell.getCentreX() - w / 2, cell.getCentreY() - h / 2, w, h };
}

juce::Image contactSheet (const std::vector<SheetCell>& cells)
{
    // Rounds up to whole rows: 46 cells make 5 rows, so the sheet is 5 * 198 = 990 rows tall.
    const auto rows = ((int) cells.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::ARGB, cellSize * columns, (cellSize + captionHeight) * rows, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (sheetColour);
    g.setFont (13.0f);

    for (int slot = 0; slot < (int) cells.size(); ++slot)
    {
        const auto& cell = cells[(size_t) slot];
        const auto area = pictureArea (slot, cell.source);
        g.drawImage (cell.image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     cell.source.getX(), cell.source.getY(), cell.source.getWidth(), cell.source.getHeight());
        g.setColour (juce::Colours::lightgrey);
        // The caption goes in the 18-row band directly below the slot's picture cell.
        g.drawText (cell.caption, (slot % columns) * cellSize, (slot / columns) * (cellSize + captionHeight) + cellSize,
                    cellSize, captionHeight, juce::Justification::centred);
    }

    return sheet;
}

float shareNotOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int differing = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += image.getPixelAt (x, y) != colour ? 1 : 0;

    // Share of the area's pixels that differ from the colour at all; 0 means the area shows only
    // that colour.
    return (float) differing / (float) (area.getWidth() * area.getHeight());
}

// The written file, read back: every cell shows its picture, and the cells of one image (the
// strip's frames, the two states) differ from one another.
TEST (ContactSheet, ShowsEveryStripsEndsAndMiddleAndBothStatesOfEveryButton)
{
    const auto cells = sheetCells();
    // 8 strips of 129 frames (seven knobs and the LED) give 3 cells each, and 11 two-state images
    // give 2 each, 46 in all.
    ASSERT_EQ (cells.size(), 8u * 3u + 11u * 2u);
    ASSERT_TRUE (writePicture (contactSheet (cells), "artwork-contact-sheet.png"));

    // Reading the file back from disk means the checks also cover the PNG encoding and the write.
    const auto sheet = juce::ImageFileFormat::loadFrom (picturesFolder().getChildFile ("artwork-contact-sheet.png"));
    ASSERT_TRUE (sheet.isValid());
    ASSERT_EQ (sheet.getWidth(), cellSize * columns);

    for (int slot = 0; slot < (int) cells.size(); ++slot)
    {
        const auto& cell = cells[(size_t) slot];
        SCOPED_TRACE (cell.caption);
        const auto area = pictureArea (slot, cell.source);
        // More than 10% of each picture area must differ from the sheet colour, so every cell
        // shows something.
        EXPECT_GT (shareNotOfColour (sheet, area, sheetColour), 0.1f);

        // Every earlier cell of the same image must look different, so the min, mid and max
        // frames, or the off and on states, are told apart.
        for (int other = 0; other < slot; ++other)
        {
            if (cells[(size_t) other].entry == cell.entry)
            {
                EXPECT_FALSE (sameArea (sheet, pictureArea (other, cells[(size_t) other].source), area))
                    << "same picture as " << cells[(size_t) other].caption;
            }
        }
    }
}

} // namespace
