// The window: opening size, the stored scale, the size limits, tear-down.

#include "EditorTestFixture.h"

namespace
{
struct DesignRectangle
{
    const char* control;
    juce::Rectangle<int> bounds;
};

// Every control's place in the 1100 x 444 design.
const std::vector<DesignRectangle> designRectangles {
    { "Knob1", { 260, 97, 182, 175 } },
    { "Knob2", { 657, 94, 180, 179 } },
    { "Knob3", { 139, 116, 79, 77 } },
    { "Knob4", { 163, 253, 80, 81 } },
    { "Knob6", { 855, 255, 80, 79 } },
    { "Knob5", { 881, 114, 80, 78 } },
    { "Knob7", { 463, 231, 54, 55 } },
    { "Knob8", { 580, 231, 53, 54 } },
    { "preset box", { 280, 390, 215, 45 } },
    { "Save Button", { 548, 405, 16, 32 } },
    { "Delete Button", { 570, 405, 16, 32 } },
    { "Previous Preset Button", { 500, 405, 16, 32 } },
    { "Next Preset Button", { 521, 405, 16, 32 } },
    { "AttacK Button", { 739, 334, 57, 32 } },
    { "poweR Button", { 518, 195, 65, 41 } },
    { "phasE Button", { 534, 243, 30, 19 } },
    { "TypeA Button", { 404, 300, 60, 59 } },
    { "TypeB Button", { 480, 297, 61, 61 } },
    { "TypeC Button", { 557, 297, 62, 62 } },
    { "TypeD Button", { 636, 298, 62, 62 } },
    { "LED", { 521, 22, 56, 56 } },
    { "oversampling box", { 740, 397, 90, 33 } },
};

juce::Component* control (juce::Component& editor, const juce::String& name)
{
    if (name == "preset box")
        return findChildOfType<PresetBox> (editor);
    if (name == "LED")
        return findChildOfType<FilmStripComponent> (editor);
    if (name == "oversampling box")
        return findOversamplingBox (editor);
    return findChild (editor, name);
}

void expectEveryControlAtScale (juce::Component& editor, float scale)
{
    for (const auto& [name, design] : designRectangles)
    {
        SCOPED_TRACE (name);
        auto* c = control (editor, name);
        ASSERT_NE (c, nullptr);

        // Laid out at design size, shown through one uniform scale.
        EXPECT_EQ (c->getBounds(), design);
        const auto shown = c->getBounds().toFloat().transformedBy (c->getTransform());
        EXPECT_NEAR (shown.getX(), design.getX() * scale, 1.0e-3);
        EXPECT_NEAR (shown.getY(), design.getY() * scale, 1.0e-3);
        EXPECT_NEAR (shown.getWidth(), design.getWidth() * scale, 1.0e-3);
        EXPECT_NEAR (shown.getHeight(), design.getHeight() * scale, 1.0e-3);
    }
}
} // namespace

TEST_F (EditorTest, FirstOpeningIsThreeQuartersAndStoresIt)
{
    ASSERT_FALSE (settingsFile().exists());

    auto editor = openEditor();
    EXPECT_EQ (editor->getWidth(), 825);
    EXPECT_EQ (editor->getHeight(), 333);
    expectEveryControlAtScale (*editor, 0.75f);

    editor.reset();
    EXPECT_EQ (storedSizeRatio().getDoubleValue(), 0.75);
}

TEST_F (EditorTest, StoredScaleSizesTheWindowAndEveryControl)
{
    storeSizeRatio ("1.5");

    auto editor = openEditor();
    EXPECT_EQ (editor->getWidth(), 1650);
    EXPECT_EQ (editor->getHeight(), 666);
    expectEveryControlAtScale (*editor, 1.5f);
}

TEST_F (EditorTest, ResizingRescalesEveryControlAndTheSettingIsWrittenOnClose)
{
    auto editor = openEditor();
    editor->setSize (1650, 666);
    expectEveryControlAtScale (*editor, 1.5f);

    // Closed at once, well before the settings file's own delayed save.
    editor.reset();
    EXPECT_EQ (storedSizeRatio().getDoubleValue(), 1.5);

    editor = openEditor();
    EXPECT_EQ (editor->getWidth(), 1650);
    EXPECT_EQ (editor->getHeight(), 666);
}

// The scale is stored as a single-precision quotient: truncating it lost a pixel at each
// opening for these widths (777 became 776, 775, ... over repeated openings).
TEST_F (EditorTest, WindowReopensAtTheSizeItWasClosedWith)
{
    for (const int width : { 551, 777, 901, 1649 })
    {
        SCOPED_TRACE (width);
        const int height = juce::roundToInt (width * 444.0 / 1100.0);

        openEditor()->setSize (width, height);

        for (int opening = 0; opening < 3; ++opening)
        {
            auto editor = openEditor();
            EXPECT_EQ (editor->getWidth(), width);
            EXPECT_EQ (editor->getHeight(), height);
        }
    }
}

TEST_F (EditorTest, UnusableStoredScaleOpensAtThreeQuarters)
{
    // Not a number (read as 0), 0 or below, infinite, too large for the pixel sizes, or so
    // small that the window would have no height.
    for (const char* stored : { "", "abc", "0", "-1", "-0.75", "nan", "inf", "-inf", "1e300", "3e6", "1e-9" })
    {
        SCOPED_TRACE (stored);
        storeSizeRatio (stored);

        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), 825);
        EXPECT_EQ (editor->getHeight(), 333);

        editor.reset();
        EXPECT_EQ (storedSizeRatio().getDoubleValue(), 0.75);
    }
}

TEST_F (EditorTest, UsableStoredScaleIsNotClamped)
{
    // The limits apply when the user next resizes, not to the stored value.
    struct Case { const char* stored; int width, height; };

    for (const auto& [stored, width, height] : { Case { "2.0", 2200, 888 },
                                                 Case { "0.25", 275, 111 },
                                                 Case { "1.0", 1100, 444 } })
    {
        SCOPED_TRACE (stored);
        storeSizeRatio (stored);

        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), width);
        EXPECT_EQ (editor->getHeight(), height);
    }
}

TEST_F (EditorTest, ResizingKeepsTheDesignAspectWithinHalfAndOneAndAHalf)
{
    auto editor = openEditor();

    struct Case { juce::Rectangle<int> asked; int width, height; };

    for (const auto& [asked, width, height] : { Case { { 0, 0, 4000, 4000 }, 1650, 666 },
                                                Case { { 0, 0, 100, 40 }, 550, 222 },
                                                Case { { 0, 0, 1100, 444 }, 1100, 444 } })
    {
        editor->setBoundsConstrained (asked);
        EXPECT_EQ (editor->getWidth(), width);
        EXPECT_EQ (editor->getHeight(), height);
    }

    editor->setBoundsConstrained ({ 0, 0, 1650, 500 });
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1100.0 / 444.0, 0.01);

    EXPECT_TRUE (editor->isResizable());
}

TEST_F (EditorTest, HeightOutOfProportionStretchesOnlyTheBackground)
{
    auto editor = openEditor();
    editor->setSize (1100, 600);

    // The controls follow the width alone.
    expectEveryControlAtScale (*editor, 1.0f);

    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (picture.getHeight(), 600);
    EXPECT_NE (picture.getPixelAt (10, 590), juce::Colour (0xff323e44));
}

// The host's way in: the processor's editor keeps its scale in one XML file that every instance
// of the plug-in reads, and outside the tests that file is the machine's, shared by all users.
TEST_F (EditorTest, ScaleIsOneXmlFileSharedByEveryInstance)
{
    ASSERT_TRUE (processor.hasEditor());
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (dynamic_cast<OrvanelAudioProcessorEditor*> (editor.get()), nullptr);
        editor->setSize (1650, 666);
    }

    EXPECT_EQ (home.getSettingsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    const auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr) << settingsFile().getFullPathName();
    const auto* stored = xml->getChildByAttribute ("name", OrvanelAudioProcessorEditor::sizeRatioKey);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getDoubleAttribute ("val"), 1.5);

    OrvanelAudioProcessor otherInstance;
    std::unique_ptr<juce::AudioProcessorEditor> other (otherInstance.createEditor());
    EXPECT_EQ (other->getWidth(), 1650);
    EXPECT_EQ (other->getHeight(), 666);
    other.reset();

    // Without the tests' folder (the home puts the variable back when it goes).
   #if JUCE_WINDOWS
    // Each user's own roaming folder: in ProgramData only the user who made the file could change it.
    _putenv_s (ScopedTempHome::settingsVariable, "");
    EXPECT_EQ (settingsOptions().getDefaultFile(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("VeltmoorV2")
                   .getChildFile ("VeltmoorV2.settings"));
   #else
    ::unsetenv (ScopedTempHome::settingsVariable);
    EXPECT_EQ (settingsOptions().getDefaultFile(), juce::File ("/var/.VeltmoorV2/VeltmoorV2.settings"));
   #endif
}

// A look deleted while a component still uses it raises JUCE's assertion, which fails the test.
TEST_F (EditorTest, ClosingTheWindowLeavesNoLookInUse)
{
    for (int opening = 0; opening < 2; ++opening)
    {
        auto editor = openEditor();
        editor->setSize (1100, 444);
        EXPECT_FALSE (editor->createComponentSnapshot (editor->getLocalBounds()).isNull());
    }
}
