// Every committed fuzz input (the seeds and the inputs that once broke something) goes through
// the same checks as in the fuzzers, in every build: a change that breaks one fails here first.
#include "FuzzHarness.h"

#include "processor/StateBlock.h"

#include <gtest/gtest.h>

namespace
{
juce::Array<juce::File> corpusFiles()
{
    auto files = juce::File (VELTMOOR_FUZZ_CORPUS_DIR).findChildFiles (juce::File::findFiles, true, "*");
    files.sort();
    return files;
}

template <typename Harness>
void replayCorpus()
{
    Harness harness;
    const auto files = corpusFiles();
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (harness.run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), juce::String())
            << file.getFileName();
    }
}
} // namespace

TEST (FuzzCorpus, EveryInputPassesTheStateBlockChecks)
{
    replayCorpus<StateBlockHarness>();
}

TEST (FuzzCorpus, EveryInputPassesThePresetFileChecks)
{
    replayCorpus<PresetFileHarness>();
}

// Seeds that no longer parse, or name parameters the processor no longer has, would leave the
// fuzzers starting from noise: regenerate them with veltmoor_make_seed_corpus.
TEST (FuzzCorpus, TheWrittenSeedsStillMatchTheProcessor)
{
    ScopedTempHome home;
    OrvanelAudioProcessor processor;
    int numValid = 0;

    for (const auto& file : corpusFiles())
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const auto tree = StateBlock::parse (bytes.getData(), bytes.getSize());

        if (! tree.isValid() || tree.getNumChildren() != processor.getParameters().size())
            continue;

        ++numValid;

        for (const auto& child : tree)
            EXPECT_NE (processor.getValueTreeState().getParameter (child["id"].toString()), nullptr)
                << file.getFileName() << ": " << child["id"].toString();
    }

    EXPECT_GE (numValid, 8);
}
