// The controls: children and their order, looks, bindings both ways, the LED, the preset buttons.

#include "EditorTestFixture.h"

#include <BinaryData.h>

#include <memory>
#include <typeindex>

namespace
{
// Labels a child for the order check: its own name if it has one, else a label by type. The checks
// run in turn and the first match wins, so a named child is labelled by its name whatever its
// type, PresetBox is tried before the plain juce::ComboBox, and a child matching none becomes
// "unknown", which then shows up in the failed comparison.
juce::String describe (juce::Component& child)
{
    if (child.getName().isNotEmpty())
        return child.getName();
    if (dynamic_cast<FilmStripComponent*> (&child) != nullptr)
        return "LED";
    if (dynamic_cast<PresetBox*> (&child) != nullptr)
        return "preset box";
    if (dynamic_cast<juce::ComboBox*> (&child) != nullptr)
        return "oversampling box";
    if (dynamic_cast<juce::ResizableCornerComponent*> (&child) != nullptr)
        return "resizer";
    return "unknown";
}

// Builds a left-button event from the main mouse source, with the component as both event
// component and originator. The event time doubles as the mouse-down time, and position as the
// mouse-down position; the five zeros are pressure, orientation, rotation and the two tilts.
// clicks is the click count, so 2 makes a double-click.
juce::MouseEvent leftButtonEvent (juce::Component& component, juce::Point<float> position, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, position, now, clicks, false };
}

// Clicks the button and returns only after the click's handlers have run, so the checks that
// follow see the button's and the parameter's new state.
void click (juce::Button& button)
{
    button.triggerClick();

    // The click arrives as a posted message, which may take a while (under wine, say): run the
    // loop until a message posted after it has been delivered.
    auto delivered = std::make_shared<bool> (false);
    // The message queue delivers in order, so once this later message has run, the click's message
    // has run too. The flag is shared rather than a local so that a callback arriving after the
    // loop gives up still writes to live memory.
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });

    // Bounded at 300 rounds, so a message that never arrives cannot hang the test.
    for (int i = 0; i < 300 && ! *delivered; ++i)
        runMessageLoop (10);

    // One more run of the loop, so that messages the click's handlers posted in turn are also
    // delivered before the test looks.
    runMessageLoop();
}

// The LED's picture, drawn at its design size.
juce::Image snapshot (juce::Component& c)
{
    // At scale 1.0 and with children included, the image has the component's own size in pixels:
    // 56 by 56 for the LED below.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Reads b at a's coordinates, so b must be at least as large as a. Two pixels with ARGB (255, 10,
// 20, 30) and (255, 12, 20, 29) differ by 2. An empty image gives 0.
int largestChannelDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = std::max ({ largest,
                                  std::abs (p.getAlpha() - q.getAlpha()),
                                  std::abs (p.getRed() - q.getRed()),
                                  std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()) });
        }
    return largest;
}
} // namespace

// getChildren lists the children back to front, so this is the stacking order.
TEST_F (EditorTest, ControlsAreStackedInTheirOrderAndNothingHiddenIsAChild)
{
    auto editor = openEditor();

    juce::StringArray order;
    for (auto* child : editor->getChildren())
        order.add (describe (*child));

    // The hidden strip and the two meters are never children; JUCE's resizer sits on top.
    const juce::StringArray expected {
        "Knob1", "Knob2", "Knob3", "Knob4", "Knob6", "Knob5", "Knob7", "Knob8",
        "LED", "preset box",
        "Save Button", "Delete Button", "Previous Preset Button", "Next Preset Button",
        "AttacK Button", "poweR Button", "phasE Button",
        "TypeA Button", "TypeB Button", "TypeC Button", "TypeD Button",
        "oversampling box", "resizer"
    };
    // One joined string per side puts the whole order into a single failure message. Knob6 sits
    // before Knob5.
    EXPECT_EQ (order.joinIntoString (", "), expected.joinIntoString (", "));

    // The label goes into the failure message so a hidden child can be named.
    for (auto* child : editor->getChildren())
        EXPECT_TRUE (child->isVisible()) << describe (*child);
}

TEST_F (EditorTest, EveryButtonDrawsItsOwnImage)
{
    // Pairs each button's name with the resource it should draw; several names differ from their
    // resource's name.
    struct ButtonImage { const char* name; const char* data; int size; };

    const std::vector<ButtonImage> buttons {
        { "Save Button", BinaryData::P_Save_png, BinaryData::P_Save_pngSize },
        { "Delete Button", BinaryData::P_Reset_png, BinaryData::P_Reset_pngSize },
        { "Previous Preset Button", BinaryData::P_Up_png, BinaryData::P_Up_pngSize },
        { "Next Preset Button", BinaryData::P_Down_png, BinaryData::P_Down_pngSize },
        { "AttacK Button", BinaryData::ATK_png, BinaryData::ATK_pngSize },
        { "poweR Button", BinaryData::Power_png, BinaryData::Power_pngSize },
        { "phasE Button", BinaryData::Phase_png, BinaryData::Phase_pngSize },
        { "TypeA Button", BinaryData::Type1_png, BinaryData::Type1_pngSize },
        { "TypeB Button", BinaryData::Type2_png, BinaryData::Type2_pngSize },
        { "TypeC Button", BinaryData::Type3_png, BinaryData::Type3_pngSize },
        { "TypeD Button", BinaryData::Type4_png, BinaryData::Type4_pngSize },
    };

    auto editor = openEditor();

    for (const auto& [name, data, size] : buttons)
    {
        SCOPED_TRACE (name);
        // The image cache hands back the very image the editor decoded.
        const auto expected = juce::ImageCache::getFromMemory (data, size);
        // An undecodable resource stops the test rather than comparing two invalid images.
        ASSERT_TRUE (expected.isValid());

        // juce::Image's == compares the shared pixel data, not the pixels, so this holds only if
        // the button's image came from the same cache entry. Push buttons are tried first, then
        // toggles.
        if (auto* push = findChild<PlexadromeSimpleButton> (*editor, name))
            EXPECT_TRUE (push->image == expected);
        else if (auto* toggle = findChild<Plexatogglebutton> (*editor, name))
            EXPECT_TRUE (toggle->image == expected);
        else
            ADD_FAILURE() << "no image button of that name";
    }
}

TEST_F (EditorTest, KnobsAreBoundToTheirParametersWithTheirLooks)
{
    // One row per knob: its name, its parameter, its default, the exact suffix, whether a bubble
    // appears while dragging, its look's class and a value inside its range.
    struct Knob
    {
        const char* name;
        const char* parameterId;
        double defaultValue;
        const char* suffix;
        bool bubble;
        std::type_index look;
        double someValue;
    };

    // Suffixes are compared exactly, so the trailing space in " Hz " and its absence in " Hz" both
    // matter.
    const std::vector<Knob> knobs {
        { "Knob1", ParameterIds::knob1, 0.0,     "",     false, typeid (CustomLookAndFeel),   -6.0 },
        { "Knob2", ParameterIds::knob2, 0.0,     "",     false, typeid (CustomLookAndFeelb),  12.5 },
        { "Knob3", ParameterIds::knob3, 20.0,    " Hz",  true,  typeid (CustomLookAndFeel2),  110.0 },
        { "Knob4", ParameterIds::knob4, 20000.0, " Hz ", true,  typeid (CustomLookAndFeel2b), 15000.0 },
        { "Knob5", ParameterIds::knob5, 20.0,    " Hz ", true,  typeid (CustomLookAndFeel2d), 1000.0 },
        { "Knob6", ParameterIds::knob6, 20000.0, " Hz ", true,  typeid (CustomLookAndFeel2c), 5000.0 },
        { "Knob7", ParameterIds::knob7, 100.0,   " %",   true,  typeid (CustomLookAndFeel3),  50.0 },
        { "Knob8", ParameterIds::knob8, -10.0,   " dB",  true,  typeid (CustomLookAndFeel3),  -40.0 },
    };

    auto editor = openEditor();

    for (const auto& knob : knobs)
    {
        SCOPED_TRACE (knob.name);
        auto* slider = findChild<juce::Slider> (*editor, knob.name);
        ASSERT_NE (slider, nullptr);
        // The parameter is fetched only after the slider is found, so a missing knob stops this
        // row first.
        auto& param = parameter (knob.parameterId);

        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        // typeid of a reference gives the dynamic type, so the look must be exactly this class,
        // not a subclass of it.
        EXPECT_EQ (std::type_index (typeid (slider->getLookAndFeel())), knob.look);
        EXPECT_EQ (slider->getTextValueSuffix(), knob.suffix);

        // A double-click returns the knob to the parameter's default.
        EXPECT_TRUE (slider->isDoubleClickReturnEnabled());
        EXPECT_NEAR (slider->getDoubleClickReturnValue(), knob.defaultValue, 1.0e-3);
        EXPECT_NEAR (slider->getMinimum(), param.getNormalisableRange().start, 1.0e-3);
        EXPECT_NEAR (slider->getMaximum(), param.getNormalisableRange().end, 1.0e-3);

        // The knob writes the parameter, and the parameter moves the knob.
        slider->setValue (knob.someValue, juce::sendNotificationSync);
        // Looser than the other checks, since the value goes through the parameter and its range
        // before it is read back.
        EXPECT_NEAR (parameterValue (knob.parameterId), knob.someValue, 0.06);

        // Putting the parameter back at its default both tests the binding from the parameter's
        // side and leaves the value at which the bubble's text is checked.
        setParameter (knob.parameterId, (float) knob.defaultValue);
        EXPECT_NEAR (slider->getValue(), knob.defaultValue, 1.0e-3);

        // The bubble shows the parameter's own text with the suffix, only while dragged.
        const auto value = slider->getValue();
        // The slider's text is the parameter's own text for the normalised value, with no length
        // limit (0), followed by the suffix.
        EXPECT_EQ (slider->getTextFromValue (value),
                   param.getText (param.convertTo0to1 ((float) value), 0) + knob.suffix);

        const auto centre = slider->getLocalBounds().getCentre().toFloat();
        // The event is fed to the slider directly, without going through the desktop, and the
        // bubble is looked for right after the press.
        slider->mouseDown (leftButtonEvent (*slider, centre));
        auto* bubble = slider->getCurrentPopupDisplay();
        EXPECT_EQ (bubble != nullptr, knob.bubble);
        if (bubble != nullptr)
        {
            // The bubble lives inside the editor rather than on the desktop.
            EXPECT_EQ (bubble->getParentComponent(), editor.get());
        }
        // Releasing ends the drag, so the next knob starts from no press.
        slider->mouseUp (leftButtonEvent (*slider, centre));
    }

    // Knob7 and Knob8 share one look.
    EXPECT_EQ (&findChild (*editor, "Knob7")->getLookAndFeel(), &findChild (*editor, "Knob8")->getLookAndFeel());
}

TEST_F (EditorTest, DoubleClickReturnsAKnobToItsDefault)
{
    auto editor = openEditor();
    auto* knob8 = findChild<juce::Slider> (*editor, "Knob8");
    ASSERT_NE (knob8, nullptr);

    // Moves the parameter off its default of -10 first, so the check below can only pass if the
    // double-click changes something.
    setParameter (ParameterIds::knob8, -50.0f);
    const auto centre = knob8->getLocalBounds().getCentre().toFloat();
    knob8->mouseDoubleClick (leftButtonEvent (*knob8, centre, 2));

    // Reads the parameter, not the knob: the return to the default has to travel through the
    // binding.
    EXPECT_NEAR (parameterValue (ParameterIds::knob8), -10.0f, 1.0e-3f);
}

TEST_F (EditorTest, SwitchesFollowTheStateAndWriteIt)
{
    struct Switch { const char* name; const char* parameterId; };

    for (const auto& [name, id] : { Switch { "AttacK Button", ParameterIds::attackPower },
                                    Switch { "poweR Button", ParameterIds::mainPower },
                                    Switch { "phasE Button", ParameterIds::phasePower } })
    {
        SCOPED_TRACE (name);

        // Built switched on, but the state decides once the window is open.
        setParameter (id, 0.0f);
        // A new editor per switch, built after the parameter is set; each one is destroyed at the
        // end of its turn.
        auto editor = openEditor();
        auto* button = findChild<Plexatogglebutton> (*editor, name);
        ASSERT_NE (button, nullptr);
        EXPECT_FALSE (button->getToggleState());

        setParameter (id, 1.0f);
        EXPECT_TRUE (button->getToggleState());

        // Values of exactly 0 and 1 make the exact float comparisons below sound.
        click (*button);
        EXPECT_FALSE (button->getToggleState());
        EXPECT_EQ (parameterValue (id), 0.0f);

        click (*button);
        EXPECT_EQ (parameterValue (id), 1.0f);
        // Group 0 is no radio group: these switches are independent, unlike the type buttons.
        EXPECT_EQ (button->getRadioGroupId(), 0);
    }
}

TEST_F (EditorTest, TypeButtonsFormOneRadioGroup)
{
    const std::array<const char*, 4> names { "TypeA Button", "TypeB Button", "TypeC Button", "TypeD Button" };
    const std::array<const char*, 4> ids { ParameterIds::typeAPower, ParameterIds::typeBPower,
                                           ParameterIds::typeCPower, ParameterIds::typeDPower };

    auto editor = openEditor();
    std::array<Plexatogglebutton*, 4> buttons {};
    for (size_t i = 0; i < 4; ++i)
    {
        buttons[i] = findChild<Plexatogglebutton> (*editor, names[i]);
        ASSERT_NE (buttons[i], nullptr);
        // The four type buttons share radio group 42.
        EXPECT_EQ (buttons[i]->getRadioGroupId(), 42);
    }

    // Checks both sides for each button: its toggle state and its parameter, 1 only for the button
    // that is on.
    const auto expectOnly = [&] (size_t on)
    {
        for (size_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE (names[i]);
            EXPECT_EQ (buttons[i]->getToggleState(), i == on);
            EXPECT_EQ (parameterValue (ids[i]), i == on ? 1.0f : 0.0f);
        }
    };

    expectOnly (0); // TypeA is on by default

    // Clicking TypeC switches TypeA off, on screen and in its parameter.
    click (*buttons[2]);
    expectOnly (2);

    // Clicking the one that is on leaves it on.
    click (*buttons[2]);
    expectOnly (2);

    // A type switched on by the host switches the others off while the window is open.
    setParameter (ids[1], 1.0f);
    expectOnly (1);

    // With the window closed the four parameters are independent.
    editor.reset();
    setParameter (ids[3], 1.0f);
    // Two types on at once, which the open editor would not allow.
    EXPECT_EQ (parameterValue (ids[1]), 1.0f);
    EXPECT_EQ (parameterValue (ids[3]), 1.0f);
}

// A, B and C are switched on in that order before the editor exists.
TEST_F (EditorTest, OpeningWithSeveralTypesOnKeepsOnlyTheLast)
{
    setParameter (ParameterIds::typeAPower, 1.0f);
    setParameter (ParameterIds::typeBPower, 1.0f);
    setParameter (ParameterIds::typeCPower, 1.0f);

    auto editor = openEditor();

    EXPECT_EQ (parameterValue (ParameterIds::typeAPower), 0.0f);
    EXPECT_EQ (parameterValue (ParameterIds::typeBPower), 0.0f);
    // The last of the three stays on and the others are switched off on opening; TypeD is
    // untouched and stays off.
    EXPECT_EQ (parameterValue (ParameterIds::typeCPower), 1.0f);
    EXPECT_EQ (parameterValue (ParameterIds::typeDPower), 0.0f);
    EXPECT_TRUE (findChild<juce::Button> (*editor, "TypeC Button")->getToggleState());
}

TEST_F (EditorTest, OversamplingBoxListsTheChoicesAndFollowsOs)
{
    // Item ids run from 1, the parameter from 0, so 2 selects the third item, "4x".
    setParameter (ParameterIds::oversampling, 2.0f);

    auto editor = openEditor();
    auto* box = findOversamplingBox (*editor);
    ASSERT_NE (box, nullptr);
    // With no name, describe labels the box by its type.
    EXPECT_TRUE (box->getName().isEmpty());

    ASSERT_EQ (box->getNumItems(), 4);
    const juce::StringArray texts { "off", "2x", "4x", "8x" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (box->getItemText (i), texts[i]);
        EXPECT_EQ (box->getItemId (i), i + 1);
    }

    EXPECT_EQ (box->getText(), "4x");

    // Index 3 is "8x", and the parameter takes the index itself.
    box->setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue (ParameterIds::oversampling), 3.0f);

    // From the parameter's side, 0 shows as "off".
    setParameter (ParameterIds::oversampling, 0.0f);
    EXPECT_EQ (box->getText(), "off");

    // The preset look on both boxes.
    EXPECT_EQ (&box->getLookAndFeel(), &findChildOfType<PresetBox> (*editor)->getLookAndFeel());
    EXPECT_NE (dynamic_cast<PresetLookAndFeel*> (&box->getLookAndFeel()), nullptr);
}

TEST_F (EditorTest, LedShowsTheFrameOfTheGainReduction)
{
    // Stores a size ratio of 1.0 before the editor opens.
    storeSizeRatio ("1.0");
    auto editor = openEditor();
    auto* led = findChildOfType<FilmStripComponent> (*editor);
    ASSERT_NE (led, nullptr);

    const auto strip = juce::ImageCache::getFromMemory (BinaryData::LEDBig_png, BinaryData::LEDBig_pngSize);
    // The strip holds 129 frames of 56 by 56 pixels, stacked from the top.
    ASSERT_EQ (strip.getHeight(), 129 * 56);
    // Frame n is rows n·56 to n·56 + 55.
    const auto frame = [&strip] (int index) { return strip.getClippedImage ({ 0, index * 56, 56, 56 }); };

    struct Case { float gainReduction; int frame; };

    // Gain reduction from 0 to 1 maps onto frames 0 to 128: 0.5 × 128 gives frame 64.
    for (const auto& [gainReduction, expectedFrame] : { Case { 0.0f, 0 }, Case { 0.5f, 64 }, Case { 1.0f, 128 } })
    {
        SCOPED_TRACE (gainReduction);
        processor.gainReductionMeter.store (gainReduction);
        const auto picture = snapshot (*led);
        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 56, 56));
        // One step per channel is allowed for rounding in the drawing.
        EXPECT_LE (largestChannelDifference (picture, frame (expectedFrame)), 1);
    }

    // The artwork's frames differ, so the comparison above tells them apart.
    EXPECT_GT (largestChannelDifference (frame (0), frame (128)), 16);
}

TEST_F (EditorTest, PresetButtonsActThroughThePresetBox)
{
    // Three presets besides the default one, written before the window opens.
    const auto folder = OrvanelAudioProcessor::getPresetsFolder();
    juce::MemoryBlock state;
    // The processor's current state is written, unchanged, into each preset file.
    processor.getStateInformation (state);
    for (const char* name : { "Alpha", "Beta", "Gamma" })
        ASSERT_TRUE (folder.getChildFile (juce::String (name) + ".qvl").replaceWithData (state.getData(), state.getSize()));

    auto editor = openEditor();
    auto* box = findChildOfType<PresetBox> (*editor);
    ASSERT_NE (box, nullptr);
    // The three files plus the default preset.
    ASSERT_EQ (box->getNumItems(), 4);

    // Starts from the first item; the message loop lets the notifications the selection posts
    // settle.
    box->setSelectedItemIndex (0, juce::sendNotificationSync);
    runMessageLoop();

    click (*findChild<juce::Button> (*editor, "Next Preset Button"));
    EXPECT_EQ (box->getSelectedItemIndex(), 1);

    click (*findChild<juce::Button> (*editor, "Previous Preset Button"));
    click (*findChild<juce::Button> (*editor, "Previous Preset Button"));
    // From 1, going back twice gives 0 and then wraps to 3.
    EXPECT_EQ (box->getSelectedItemIndex(), 3); // wrapped to the last

    const auto selected = box->getText();
    // Deleting removes the selected preset's file and its entry, leaving 3 items.
    click (*findChild<juce::Button> (*editor, "Delete Button"));
    EXPECT_FALSE (folder.getChildFile (selected + ".qvl").exists());
    EXPECT_EQ (box->getNumItems(), 3);
}
