/*
 * Hosts the built VST3 and LV2 bundles through JUCE's plug-in hosting, and runs every test once
 * per format name. scan finds the plug-in's description and keeps the format object that made it,
 * which instantiate then needs to create an instance. Parameters are looked up by their display
 * name. processSilence pushes queued parameter changes and restored state through, since LV2
 * applies them only with a processed block. prepareToPlay must come before processBlock, and each
 * test releases what it prepared.
 */
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cmath>
#include <memory>

namespace
{
// The processor's parameter order as VST3 exposes it. Some names end in a space ("Type I "), and
// lookups compare the full name, so those spaces must stay.
const char* const expectedNames[] = {
    "Crust", "Smash", "Pre LoCut", "Pre HiCut", "Post LoCut", "Post HighCut", "Dry/Wet", "Output Gain",
    "AttacK Power", "Main Power", "Phase on/off", "Type I ", "Type II ", "Type III ", "Type IV ", "OverSampling",
};

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The format is kept with the description because the same format object must create the instance.
struct Hosted
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
};

// Scans the built bundle the way a host does and returns what it found.
Hosted scan (const juce::String& formatName)
{
    Hosted hosted;
    juce::OwnedArray<juce::PluginDescription> found;

    // Any name other than "VST3" is treated as LV2.
    if (formatName == "VST3")
    {
        hosted.format = std::make_unique<juce::VST3PluginFormat>();
        hosted.format->findAllTypesForFile (found, VELTMOOR_VST3_BUNDLE);
    }
    else
    {
        hosted.format = std::make_unique<juce::LV2PluginFormat>();
        // The LV2 format scans the folder that holds the bundle, then names the plug-in by its URI
        // rather than by a file path.
        hosted.format->searchPathsForPlugins (juce::FileSearchPath (juce::File (VELTMOOR_LV2_BUNDLE).getParentDirectory().getFullPathName()),
                                              false, false);
        hosted.format->findAllTypesForFile (found, VELTMOOR_LV2_URI);
    }

    // If no plug-in or more than one is found, the description stays default-constructed; the name
    // check in ScansWithItsIdentity then fails, and instantiate reports an error.
    if (found.size() == 1)
        hosted.description = *found[0];

    return hosted;
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (const Hosted& hosted)
{
    juce::String error;
    // The instance can be null, with the reason in error; every caller asserts it is non-null.
    auto instance = hosted.format->createInstanceFromDescription (hosted.description, rate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// Returns nullptr when no parameter has that name; only ChoicesAndSwitchesAreSetByTheirLabels
// checks for it.
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

juce::AudioBuffer<float> testSignal()
{
    // A 0.8-amplitude sine at 0.05 radians per sample; the right channel is offset by one radian,
    // so the channels differ.
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (channel, i, 0.8f * (float) std::sin (0.05 * i + channel));

    return buffer;
}

// LV2 delivers parameter changes and restored state with the next processed block.
void processSilence (juce::AudioPluginInstance& instance, int numBlocks = 2)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < numBlocks; ++i)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
    }
}

// The program lists that a VST3 host reads from the component's unit information. (JUCE's own
// hosting lists programs only through a program-change parameter, which a plug-in with a single
// program does not get.)
juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& instance)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        // Only a VST3 instance calls this visitor. For LV2 the component stays null, and the
        // function returns an empty list.
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;

    instance.getExtensions (visitor);
    juce::StringArray names;
    Steinberg::Vst::IUnitInfo* units = nullptr;

    // A successful queryInterface adds a reference, which is given back at the end; the early
    // return holds no reference, so it releases nothing.
    if (visitor.component == nullptr
        || visitor.component->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk
        || units == nullptr)
        return names;

    for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};

        if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
            continue;

        for (Steinberg::int32 program = 0; program < info.programCount; ++program)
        {
            Steinberg::Vst::String128 name {};

            // Program names come back as a UTF-16 String128 and are converted through
            // CharPointer_UTF16. A program whose name lookup fails is skipped.
            if (units->getProgramName (info.id, program, name) == Steinberg::kResultOk)
                names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
        }
    }

    units->release();
    return names;
}

class PluginHosting : public testing::TestWithParam<const char*>
{
};
} // namespace

TEST_P (PluginHosting, ScansWithItsIdentity)
{
    const auto hosted = scan (GetParam());
    ASSERT_EQ (hosted.description.name, "VeltmoorV2");
    EXPECT_EQ (hosted.description.pluginFormatName, GetParam());
    EXPECT_FALSE (hosted.description.isInstrument);

    if (juce::String (GetParam()) == "VST3")
    {
        EXPECT_EQ (hosted.description.manufacturerName, "Quorlane");
        EXPECT_EQ (hosted.description.version, "3.5.0");
        EXPECT_TRUE (hosted.description.category.contains ("Dynamics")) << hosted.description.category;
    }
    else
    {
        EXPECT_EQ (hosted.description.fileOrIdentifier, VELTMOOR_LV2_URI);
        EXPECT_TRUE (hosted.description.category.contains ("Compressor")) << hosted.description.category;
    }
}

TEST_P (PluginHosting, OffersTheSixteenParametersAndTheWrappersBypass)
{
    const auto hosted = scan (GetParam());
    auto instance = instantiate (hosted);
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    // 17 is the sixteen processor parameters plus the wrapper's bypass.
    ASSERT_EQ (parameters.size(), 17);

    if (juce::String (GetParam()) == "VST3")
    {
        // In the processor's order, the wrapper's bypass last.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (parameters[i]->getName (100), juce::String (expectedNames[i])) << i;
    }
    else
    {
        // LV2 hosts list the parameters in an order of their own.
        juce::StringArray names;

        for (auto* parameter : parameters)
            if (parameter != instance->getBypassParameter())
                names.add (parameter->getName (100));

        juce::StringArray expected (expectedNames, 16);
        // Both lists are sorted the same way, case-sensitive, so only the set of names is
        // compared, not their order.
        names.sort (false);
        expected.sort (false);
        EXPECT_EQ (names, expected);
    }

    EXPECT_NE (instance->getBypassParameter(), nullptr);
    EXPECT_EQ (instance->getName(), "VeltmoorV2");
}

TEST_P (PluginHosting, OffersOneFactoryProgramWithAName)
{
    const auto hosted = scan (GetParam());
    auto instance = instantiate (hosted);
    ASSERT_NE (instance, nullptr);

    if (juce::String (GetParam()) == "VST3")
    {
        EXPECT_EQ (vst3ProgramNames (*instance), juce::StringArray ("Default"));
    }
    else
    {
        ASSERT_EQ (instance->getNumPrograms(), 1);
        EXPECT_EQ (instance->getProgramName (0), "Default");
    }
}

// Generic host controls offer a choice by its labels and set the value the label stands for.
TEST_P (PluginHosting, ChoicesAndSwitchesAreSetByTheirLabels)
{
    const auto hosted = scan (GetParam());
    auto instance = instantiate (hosted);
    ASSERT_NE (instance, nullptr);

    struct Case { const char* parameter; juce::StringArray labels; };
    const Case cases[] = {
        { "OverSampling", { "off", "2x", "4x", "8x" } },
        { "Main Power", { "Off", "On" } },
    };

    for (const auto& [name, labels] : cases)
    {
        SCOPED_TRACE (name);
        auto* parameter = parameterNamed (*instance, name);
        ASSERT_NE (parameter, nullptr);
        // Each choice must have exactly as many steps as it has labels.
        EXPECT_EQ (parameter->getNumSteps(), labels.size());

        // Label i maps to i / lastStep. With OverSampling's four labels, lastStep is 3, so off,
        // 2x, 4x and 8x are 0, 1/3, 2/3 and 1; Main Power's Off and On are 0 and 1.
        const auto lastStep = (float) (labels.size() - 1);

        for (int step = 0; step < labels.size(); ++step)
        {
            EXPECT_NEAR (parameter->getValueForText (labels[step]), (float) step / lastStep, 1.0e-4f) << labels[step];
            EXPECT_EQ (parameter->getText ((float) step / lastStep, 100), labels[step]);
        }
    }
}

TEST_P (PluginHosting, AcceptsMatchingMonoAndStereoOnly)
{
    const auto hosted = scan (GetParam());
    auto instance = instantiate (hosted);
    ASSERT_NE (instance, nullptr);

    using Set = juce::AudioChannelSet;

    // An LV2 bundle describes fixed ports: JUCE's LV2 wrapper publishes the default stereo
    // layout only, so mono is a VST3 (and AAX) matter.
    struct Case { Set in, out; bool vst3, lv2; };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true, true },
        { Set::mono(), Set::mono(), true, false },
        { Set::mono(), Set::stereo(), false, false },
        { Set::stereo(), Set::mono(), false, false },
    };

    const auto isVst3 = juce::String (GetParam()) == "VST3";

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // Only matching layouts pass: VST3 accepts mono-to-mono and stereo-to-stereo, while LV2
        // accepts stereo-to-stereo only.
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), isVst3 ? c.vst3 : c.lv2)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_P (PluginHosting, StateSurvivesARoundTripThroughTheWrapper)
{
    const auto hosted = scan (GetParam());
    auto source = instantiate (hosted);
    auto target = instantiate (hosted);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    // Both instances are prepared before any block is processed or any state is read.
    for (auto* instance : { source.get(), target.get() })
        instance->prepareToPlay (rate, blockSize);

    const std::pair<const char*, float> changes[] = { { "Smash", 0.4f }, { "Output Gain", 0.7f }, { "Type III ", 1.0f },
                                                      { "OverSampling", 1.0f } };

    for (const auto& [name, value] : changes)
        parameterNamed (*source, name)->setValueNotifyingHost (value);

    // Lets LV2 apply the changes before the state is captured.
    processSilence (*source);

    juce::MemoryBlock block;
    source->getStateInformation (block);
    ASSERT_GT (block.getSize(), 0u);

    target->setStateInformation (block.getData(), (int) block.getSize());
    processSilence (*target);

    for (const auto& [name, value] : changes)
        EXPECT_NEAR (parameterNamed (*target, name)->getValue(), parameterNamed (*source, name)->getValue(), 1e-4f) << name;

    EXPECT_NEAR (parameterNamed (*target, "Smash")->getValue(), 0.4f, 1e-3f);

    // Junk from the host changes nothing.
    const char junk[] = "not a state block at all";
    // sizeof counts the terminating null, so the host hands over all 25 bytes.
    target->setStateInformation (junk, (int) sizeof (junk));
    processSilence (*target);
    EXPECT_NEAR (parameterNamed (*target, "Smash")->getValue(), 0.4f, 1e-3f);

    for (auto* instance : { source.get(), target.get() })
        instance->releaseResources();
}

TEST_P (PluginHosting, ProcessesAudioAndPassesItUntouchedWhenSwitchedOff)
{
    const auto hosted = scan (GetParam());
    auto instance = instantiate (hosted);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (rate, blockSize);
    juce::MidiBuffer midi;

    parameterNamed (*instance, "Smash")->setValueNotifyingHost (1.0f);
    // Eight silent blocks, as the inline comment says, to get past the gain ramps before
    // measuring.
    processSilence (*instance, 8); // past the gain ramps

    const auto input = testSignal();
    auto processed = input;
    instance->processBlock (processed, midi);

    float difference = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_TRUE (std::isfinite (processed.getSample (channel, i)));
            difference = std::max (difference, std::abs (processed.getSample (channel, i) - input.getSample (channel, i)));
        }

    // A difference above 0.05 shows that the plug-in changed the signal.
    EXPECT_GT (difference, 0.05f);
    EXPECT_EQ (instance->getLatencySamples(), 0);

    // 4x oversampling: the host learns the new latency.
    parameterNamed (*instance, "OverSampling")->setValueNotifyingHost (2.0f / 3.0f);
    processSilence (*instance);
    // Gives the message loop up to 300 ms, so that a latency change delivered through messages
    // reaches the hosted instance before the check.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    processSilence (*instance);
    EXPECT_GT (instance->getLatencySamples(), 0);

    // 0 is Main Power's "Off".
    parameterNamed (*instance, "Main Power")->setValueNotifyingHost (0.0f);
    processSilence (*instance);

    auto untouched = input;
    instance->processBlock (untouched, midi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (untouched.getSample (channel, i), input.getSample (channel, i));

    instance->releaseResources();
}

// Each TEST_P above runs twice, once with "VST3" and once with "LV2" as its parameter.
INSTANTIATE_TEST_SUITE_P (BuiltBundles, PluginHosting, testing::Values ("VST3", "LV2"));
