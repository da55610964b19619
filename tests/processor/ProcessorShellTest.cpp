/*
 * Pins down what hosts and presets see of the processor: the 16 parameters' ids, names, labels,
 * order and defaults, their ranges, snapping and skew, its fixed name and single program, the
 * start values and byte layout of its meter atomics, the channel layouts it accepts, and where its
 * preset manager keeps files. Each test builds a processor inside a ScopedTempHome, so the presets
 * folder resolves under that temporary home's documents folder.
 */
#include "ProcessorTestSupport.h"

#include "presets/ProcessorPresetManager.h"

#include <gtest/gtest.h>

using namespace processor_test;

namespace
{
// One expected row per host parameter, in host index order; defaultValue is in the parameter's own
// units, not normalised.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* label;
    float defaultValue;
};

// Written out here, not read from the code: these texts are what hosts and presets see.
const ExpectedParameter expectedParameters[] = {
    { "knob1", "Crust", "Knob1", 0.0f },
    { "knob2", "Smash", "Knob2", 0.0f },
    { "knob3", "Pre LoCut", "Knob3", 20.0f },
    { "knob4", "Pre HiCut", "Knob4", 20000.0f },
    { "knob5", "Post LoCut", "Knob5", 20.0f },
    { "knob6", "Post HighCut", "Knob6", 20000.0f },
    { "knob7", "Dry/Wet", "Knob7", 100.0f },
    { "knob8", "Output Gain", "Knob8", -10.0f },
    { "AttacK power", "AttacK Power", "Attack Power", 1.0f },
    { "poweR power", "Main Power", "poweR Power", 1.0f },
    { "phasE power", "Phase on/off", "phasE Power", 0.0f },
    { "TypeA power", "Type I ", "TypeA Power", 1.0f },
    { "TypeB power", "Type II ", "TypeB Power", 0.0f },
    { "TypeC power", "Type III ", "TypeC Power", 0.0f },
    { "TypeD power", "Type IV ", "TypeD Power", 0.0f },
    { "os", "OverSampling", "Oversampling Factor", 0.0f },
};
} // namespace

TEST (ProcessorShell, ParametersHaveTheirIdsNamesLabelsAndDefaultsInHostOrder)
{
    ScopedTempHome home;
    OrvanelAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // The loop indexes expectedParameters by host index, so the count must equal the table's 16
    // rows.
    ASSERT_EQ (parameters.size(), 16);

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        // getParameters returns base pointers; a parameter that is not a RangedAudioParameter
        // fails here instead of later.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr) << i;
        EXPECT_EQ (parameter->getParameterID(), expected.id) << i;
        // The limit of 100 characters keeps names from being shortened, and trailing spaces such
        // as in "Type I " are compared as they stand.
        EXPECT_EQ (parameter->getName (100), expected.name) << i;
        EXPECT_EQ (parameter->getLabel(), expected.label) << i;
        EXPECT_EQ (parameter->getParameterIndex(), i);
        // The default is checked twice: as the raw value a fresh processor holds, and as the
        // normalised default converted back to the parameter's units.
        EXPECT_FLOAT_EQ (rawValue (processor, expected.id), expected.defaultValue) << expected.id;
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected.defaultValue) << expected.id;
    }
}

TEST (ProcessorShell, RangesClampSnapAndSkew)
{
    ScopedTempHome home;
    OrvanelAudioProcessor processor;
    auto& state = processor.getValueTreeState();

    // knob1 clamps to its range: 50 becomes 10 and -99 becomes -24.
    setParameter (processor, "knob1", 50.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "knob1"), 10.0f);
    setParameter (processor, "knob1", -99.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "knob1"), -24.0f);
    setParameter (processor, "knob1", 1.04f);
    EXPECT_NEAR (rawValue (processor, "knob1"), 1.0f, 1e-5f);

    // 3.14159 is kept as 3.1416, which fits a step of 0.0001.
    setParameter (processor, "knob2", 3.14159f);
    EXPECT_NEAR (rawValue (processor, "knob2"), 3.1416f, 1e-5f);

    // Skew 0.2: half of the knob's travel reaches only about 644 Hz.
    for (auto* id : { "knob5", "knob6" })
    {
        // Normalised 0.5 under skew 0.2 gives 20 + 19980 × 0.5^5 = 20 + 624.4 Hz.
        state.getParameter (id)->setValueNotifyingHost (0.5f);
        EXPECT_NEAR (rawValue (processor, id), 20.0f + 19980.0f * std::pow (0.5f, 5.0f), 0.1f) << id;
    }

    // The choices must match both the literal list and oversamplingChoices, so the two lists
    // cannot drift apart.
    auto* os = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("os"));
    ASSERT_NE (os, nullptr);
    EXPECT_EQ (os->choices, juce::StringArray ({ "off", "2x", "4x", "8x" }));
    EXPECT_EQ (os->choices, processor.oversamplingChoices);
    // Index 2 is "4x".
    setParameter (processor, "os", 2.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "os"), 2.0f);

    // The switches are independent: several types may be on at once.
    setParameter (processor, "TypeB power", 1.0f);
    setParameter (processor, "TypeD power", 1.0f);
    EXPECT_EQ (rawValue (processor, "TypeB power"), 1.0f);
    EXPECT_EQ (rawValue (processor, "TypeD power"), 1.0f);
}

TEST (ProcessorShell, IdentityProgramsAndFreshState)
{
    ScopedTempHome home;
    OrvanelAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "VeltmoorV2");
    // The value tree's root type equals the plug-in's name.
    EXPECT_EQ (processor.getValueTreeState().state.getType().toString(), "VeltmoorV2");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Any index, even one past the single program, returns "Default", and the rename below is
    // expected to change nothing.
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (7), "Default");
    processor.changeProgramName (0, "Renamed");
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);

    // Before prepareToPlay, no oversampling index is chosen (-1), the processor reports itself
    // unprepared, and the RMS windows are empty.
    EXPECT_EQ (processor.getCurrentOversamplingIndex(), -1);
    EXPECT_FALSE (processor.isPrepared());
    EXPECT_EQ (processor.getRmsWindows()[2].size(), 0u);

    // Nine adjacent floats, in the order the editor's meters expect.
    const auto* first = reinterpret_cast<const char*> (&processor.gainReductionMeter);
    EXPECT_EQ (reinterpret_cast<const char*> (&processor.meterLevelsA[0].secondaryLevel) - first, 4);
    EXPECT_EQ (reinterpret_cast<const char*> (&processor.meterLevelsA[1].primaryLevel) - first, 16);
    EXPECT_EQ (reinterpret_cast<const char*> (&processor.meterLevelsB[0].primaryLevel) - first, 24);
    EXPECT_EQ (reinterpret_cast<const char*> (&processor.meterLevelsB[1].primaryLevel) - first, 32);

    const auto* meters = reinterpret_cast<const std::atomic<float>*> (first);

    // All nine start at zero.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (meters[i].load(), 0.0f) << i;
}

TEST (ProcessorShell, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* what;
        juce::Array<Set> inputs, outputs;
        bool accepted;
    };

    // Only a matching mono or stereo pair is accepted; mismatched, surround, missing-output and
    // disabled-input layouts are refused.
    const Case cases[] = {
        { "mono", { Set::mono() }, { Set::mono() }, true },
        { "stereo", { Set::stereo() }, { Set::stereo() }, true },
        { "mono to stereo", { Set::mono() }, { Set::stereo() }, false },
        { "stereo to mono", { Set::stereo() }, { Set::mono() }, false },
        { "5.1", { Set::create5point1() }, { Set::create5point1() }, false },
        { "no output bus", { Set::stereo() }, {}, false },
        { "input disabled", { Set::disabled() }, { Set::stereo() }, false },
    };

    ScopedTempHome home;
    OrvanelAudioProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

TEST (ProcessorShell, PresetsFolderIsTheManagersFolderUnderDocuments)
{
    ScopedTempHome home;
    OrvanelAudioProcessor processor;

    // A fixed three-level path under the temporary documents folder.
    const auto expected = home.getDocumentsFolder().getChildFile ("Quorlane").getChildFile ("Presets").getChildFile ("VeltmoorV2");
    EXPECT_EQ (OrvanelAudioProcessor::getPresetsFolder(), expected);
    EXPECT_EQ (processor.getPresetManager().presetFolder, expected);
    EXPECT_EQ (processor.getPresetManager().presetExtension, ".qvl");
    // The manager must work on the processor's own state object; the comparison is by address.
    EXPECT_EQ (&processor.getPresetManager().valueTreeState, &processor.getValueTreeState());
}
