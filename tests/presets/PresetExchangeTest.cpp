// A preset saved by the Linux build opens in the Windows build and the other way round: the file
// is the state block's bytes on both. The writers run in both builds first, the readers after
// (scripts/test.sh); without the shared folder the readers are skipped.
#include "PresetTestSupport.h"

#include "processor/ParameterIds.h"
#include "support/Exchange.h"

namespace
{
const std::pair<const char*, float> settings[] = {
    { ParameterIds::knob1, -7.5f }, { ParameterIds::knob2, 12.0f }, { ParameterIds::knob7, 0.5f },
    { ParameterIds::typeCPower, 1.0f }, { ParameterIds::oversampling, 2.0f },
};

void apply (PresetFixture& f)
{
    for (const auto& [id, value] : settings)
        f.setValue (id, value);
}

juce::File presetOf (const juce::File& folder) { return folder.getChildFile ("Exchange.qvl"); }
} // namespace

TEST (PresetExchangeWrite, SavesAPreset)
{
    PresetFixture f;
    apply (f);
    const auto folder = exchange::mine (VELTMOOR_EXCHANGE_DEFAULT_DIR);
    ASSERT_TRUE (folder.createDirectory());
    presetOf (folder).deleteFile();

    f.manager().savePresetToFile (presetOf (folder));

    ASSERT_TRUE (presetOf (folder).existsAsFile());
    EXPECT_EQ (f.currentName(), "Exchange");
}

TEST (PresetExchangeRead, OpensTheOtherBuildsPreset)
{
    if (! exchange::shared())
        GTEST_SKIP() << "needs VELTMOOR_EXCHANGE_DIR with the other build's files (scripts/test.sh)";

    const auto theirs = presetOf (exchange::theirs (VELTMOOR_EXCHANGE_DEFAULT_DIR));
    ASSERT_TRUE (theirs.existsAsFile()) << theirs.getFullPathName();

    // Same settings, same bytes, whichever build wrote them.
    {
        PresetFixture writer;
        apply (writer);
        const auto mine = presetOf (writer.folder());
        writer.manager().savePresetToFile (mine);
        EXPECT_EQ (fileBytes (theirs), fileBytes (mine));
    }

    PresetFixture f;
    const auto copy = f.folder().getChildFile ("Exchange.qvl");
    ASSERT_TRUE (theirs.copyFileTo (copy));
    f.manager().loadPresetFromFile (copy);

    for (const auto& [id, value] : settings)
        EXPECT_NEAR (f.value (id), value, 1.0e-5f) << id;
    EXPECT_EQ (f.currentName(), "Exchange");
    EXPECT_FALSE ((bool) f.modifiedFlag());
}
