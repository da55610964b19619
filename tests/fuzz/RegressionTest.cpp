// Inputs that the fuzzers found breaking something, cut down to what shows the fault. Each one
// stays here (and in the corpus) once mended.
#include "processor/OrvanelAudioProcessor.h"
#include "processor/StateBlock.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>
#include "support/StateBytes.h"

namespace
{
// A state block by hand: root "VeltmoorV2" without properties and one child of the given type
// (raw bytes) without properties or children.
juce::MemoryBlock blockWithChildType (std::initializer_list<int> childType)
{
    juce::MemoryOutputStream stream;
    stream.write ("VeltmoorV2", 11);
    stream.writeCompressedInt (0);
    stream.writeCompressedInt (1);

    for (auto byte : childType)
        stream.writeByte ((char) byte);

    stream.writeByte (0);
    stream.writeCompressedInt (0);
    stream.writeCompressedInt (0);
    return stream.getMemoryBlock();
}
} // namespace

// 0xc0 0xb2 is an overlong form of '2'. JUCE keeps such a name's bytes as they came but counts
// its length in canonical UTF-8 when writing it back, so the name's terminator was lost and every
// block written afterwards (host state, saved presets) was unreadable. A block with a name that
// is not canonical UTF-8 must be refused, or at least written back readable.
TEST (FuzzRegression, ANameInOverlongUtf8NeverCorruptsTheWrittenState)
{
    ScopedTempHome home;
    OrvanelAudioProcessor processor;

    const auto block = blockWithChildType ({ 'P', 'A', 'R', 0xc0, 0xb2 });
    processor.setStateInformation (block.getData(), (int) block.getSize());

    const auto written = stateOf (processor);
    EXPECT_TRUE (StateBlock::parse (written.getData(), written.getSize()).isValid());
}
