/*
 * Tests the processor's state block: saving writes the parameter tree as a plain JUCE ValueTree
 * stream, and loading through setStateInformation either applies a well-formed tree of the
 * processor's own root type or leaves every value as it was. The fixtures first push parameters
 * away from their defaults, and saved blocks are then compared byte for byte before and after a
 * load, so a load that applies only part of a block shows up. StateBlock::parse is also called
 * directly, because it must return an invalid tree for truncated or null input.
 */
#include "ProcessorTestSupport.h"

#include "processor/StateBlock.h"

#include <gtest/gtest.h>

#include <limits>
#include "support/StateBytes.h"

using namespace processor_test;

namespace
{
// Raw stream pieces for hand-made hostile blocks.
struct Bytes
{
    // Writes the string with its terminating zero byte, which is how names and types end in a
    // ValueTree stream.
    Bytes& text (const char* s) { stream.write (s, std::strlen (s) + 1); return *this; }
    // Uses JUCE's compressed-int form: a length byte, then that many little-endian bytes. Counts
    // and sizes in the stream are written this way.
    Bytes& count (int n) { stream.writeCompressedInt (n); return *this; }
    // Each int is cast to a single byte, for type tags and hand-set length bytes.
    Bytes& raw (std::initializer_list<int> bytes) { for (auto b : bytes) stream.writeByte ((char) b); return *this; }
    // Appends the whole piece the given number of times, with no separator between copies.
    Bytes& repeat (const juce::MemoryBlock& piece, int times) { for (int i = 0; i < times; ++i) stream.write (piece.getData(), piece.getSize()); return *this; }
    juce::MemoryBlock block() const { return stream.getMemoryBlock(); }

    juce::MemoryOutputStream stream;
};

// Returns a copy of the processor's state, so edits made through withValue do not reach the
// processor.
juce::ValueTree changedState (OrvanelAudioProcessor& processor)
{
    return processor.getValueTreeState().copyState();
}

// ValueTree copies share one underlying object, so setting the property here also changes the
// caller's tree, and later fixtures built from that tree carry earlier edits. If no child has that
// id, the invalid child ignores setProperty and the tree is streamed unchanged.
juce::MemoryBlock withValue (juce::ValueTree tree, const char* id, const juce::var& value)
{
    tree.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
    return streamOf (tree);
}

// A processor whose parameters are all away from their defaults, so "unchanged" means something.
struct ChangedProcessor : PreparedProcessor
{
    // The oversampling index 2 set here is what HostileBlocksChangeNothing checks at its end. The
    // preset name is a state property rather than a parameter, so the tests also cover properties.
    ChangedProcessor()
    {
        setParameter (*processor, "knob1", 3.5f);
        setParameter (*processor, "knob2", 7.25f);
        setParameter (*processor, "knob7", 40.0f);
        setParameter (*processor, "phasE power", 1.0f);
        setParameter (*processor, "TypeC power", 1.0f);
        setParameter (*processor, "os", 2.0f);
        processor->getValueTreeState().state.setProperty ("Current_Selected_Preset", "Mine", nullptr);
    }
};
} // namespace

TEST (StateBlock, RoundTripRestoresEveryValueAndThePresetProperties)
{
    ChangedProcessor source;
    // A second state property, so that more than one property is checked after the round trip.
    source.processor->getValueTreeState().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    const auto block = stateOf (*source.processor);

    PreparedProcessor target;
    target.processor->setStateInformation (block.getData(), (int) block.getSize());

    for (auto* parameter : target.processor->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        EXPECT_EQ (rawValue (*target.processor, id.toRawUTF8()), rawValue (*source.processor, id.toRawUTF8())) << id;
    }

    const auto& state = target.processor->getValueTreeState().state;
    EXPECT_EQ (state["Current_Selected_Preset"].toString(), "Mine");
    EXPECT_TRUE ((bool) state["Preset_Has_Been_Modified"]);
    // Saving the target again must give the source's exact bytes, so the load neither dropped nor
    // added anything.
    EXPECT_EQ (stateOf (*target.processor), block);
}

TEST (StateBlock, BlockIsThePlainValueTreeStreamAndReplacesOldContents)
{
    ChangedProcessor p;

    // The block starts as 100000 zero bytes. Matching the stream exactly shows that
    // getStateInformation replaces the old contents instead of appending to them.
    juce::MemoryBlock block (100000, true);
    p.processor->getStateInformation (block);

    EXPECT_EQ (block, streamOf (p.processor->getValueTreeState().copyState()));
    ASSERT_GT (block.getSize(), 11u);
    // Eleven bytes are the root type name plus its zero terminator, which is how a ValueTree
    // stream begins.
    EXPECT_EQ (std::memcmp (block.getData(), "VeltmoorV2\0", 11), 0);
    EXPECT_LT (block.getSize(), 4000u);
}

TEST (StateBlock, SaveRightAfterAChangeHoldsTheNewValue)
{
    PreparedProcessor p;

    // No message loop runs between the change and the save.
    setParameter (*p.processor, "knob8", -33.3f);
    // Parses the saved block without running the message loop, so the new value must already be in
    // the tree when the save is made.
    const auto tree = StateBlock::parse (stateOf (*p.processor).getData(), stateOf (*p.processor).getSize());
    ASSERT_TRUE (tree.isValid());
    EXPECT_NEAR ((float) tree.getChildWithProperty ("id", "knob8")["value"], -33.3f, 1e-4f);
}

TEST (StateBlock, PartialBlocksSetOnlyWhatTheyHold)
{
    ChangedProcessor p;

    juce::ValueTree tree ("VeltmoorV2");
    // 99 comes back as 10 (checked below), the top of the knob1 range.
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "knob1" }, { "value", 99.0 } }), nullptr);   // clamped
    // A child with no value sets knob7 back to its default, which the check below expects to be
    // 100.
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "knob7" } }), nullptr);                      // back to default
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "knob8" }, { "value", -12.34 } }), nullptr);

    const auto block = streamOf (tree);
    p.processor->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (rawValue (*p.processor, "knob1"), 10.0f);
    EXPECT_FLOAT_EQ (rawValue (*p.processor, "knob7"), 100.0f);
    // The tolerance accepts -12.3 for the -12.34 that was stored, so the value may snap to a step.
    EXPECT_NEAR (rawValue (*p.processor, "knob8"), -12.3f, 1e-4f);
    // Parameters missing from the block keep the values ChangedProcessor gave them.
    EXPECT_FLOAT_EQ (rawValue (*p.processor, "knob2"), 7.25f);
    EXPECT_FLOAT_EQ (rawValue (*p.processor, "TypeC power"), 1.0f);
    EXPECT_FLOAT_EQ (rawValue (*p.processor, "os"), 2.0f);
}

TEST (StateBlock, HostileBlocksChangeNothing)
{
    ChangedProcessor p;
    // Reference bytes. After each fixture is loaded, a fresh save must equal these exactly.
    const auto good = stateOf (*p.processor);
    const auto current = changedState (*p.processor);

    // A fixed seed, so the noise is the same on every run.
    juce::Random random (42);
    juce::MemoryBlock noise (1500);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    // One nested level: type "a", no properties and one child. Repeating it 100000 times builds a
    // chain 100000 levels deep.
    const auto deepLevel = Bytes().text ("a").count (0).count (1).block();
    juce::MemoryBlock oversized (good);
    // A good block followed by maxBytes zero bytes: it parses cleanly at the start but is larger
    // than the cap.
    oversized.append (juce::MemoryBlock (StateBlock::maxBytes, true).getData(), StateBlock::maxBytes);

    // The foreign tree holds a valid knob1 value, so rejecting it must rest on the root type
    // alone.
    juce::ValueTree foreign ("SomeOtherPlugin");
    foreign.appendChild (juce::ValueTree ("PARAM", { { "id", "knob1" }, { "value", 5.0 } }), nullptr);

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // The hand-built fixtures start with the right root type and then break a single rule each: a
    // count or size larger than the data that follows, a negative count, a length byte of 9
    // claiming more bytes than an int holds, or an empty name. The value fixtures are whole, valid
    // trees with one non-finite or beyond-float value.
    const std::pair<const char*, juce::MemoryBlock> fixtures[] = {
        { "empty", {} },
        { "one zero byte", Bytes().raw ({ 0 }).block() },
        { "random bytes", noise },
        { "text file", juce::MemoryBlock ("[settings]\nknob1 = 3\nos = 8x\n", 29) },
        { "type without terminator", juce::MemoryBlock ("VeltmoorV2", 10) },
        { "property count near 2^31", Bytes().text ("VeltmoorV2").count (0x7fffffff).block() },
        { "child count near 2^31", Bytes().text ("VeltmoorV2").count (0).count (0x7ffffffe).block() },
        { "negative child count", Bytes().text ("VeltmoorV2").count (0).count (-5).block() },
        { "value size near 2^31", Bytes().text ("VeltmoorV2").count (1).text ("p").count (0x7ffffff0).raw ({ 5, 'x', 0 }).count (0).block() },
        { "array length near 2^31", Bytes().text ("VeltmoorV2").count (1).text ("p").count (6).raw ({ 7 }).count (0x7fffffff).raw ({ 0 }).count (0).block() },
        { "count of nine bytes", Bytes().text ("VeltmoorV2").raw ({ 9, 1, 2, 3, 4, 5, 6, 7, 8, 9 }).block() },
        { "empty property name", Bytes().text ("VeltmoorV2").count (1).text ("").count (1).raw ({ 2 }).count (0).block() },
        { "deep nesting", Bytes().text ("VeltmoorV2").count (0).count (1).repeat (deepLevel, 100000).block() },
        { "over the size cap", oversized },
        { "foreign root type", streamOf (foreign) },
        { "NaN value", withValue (current, "knob1", nan) },
        { "infinite value", withValue (current, "knob2", inf) },
        { "negative infinite value", withValue (current, "knob8", -inf) },
        { "NaN oversampling", withValue (current, "os", nan) },
        { "value beyond float", withValue (current, "knob3", 1e300) },
        { "NaN as text", withValue (current, "knob4", "nan") },
    };

    for (const auto& [what, block] : fixtures)
    {
        p.processor->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (stateOf (*p.processor), good) << what;
    }

    // Every cut of a good block is rejected too.
    for (size_t length = 0; length < good.getSize(); ++length)
    {
        // Tries every length from 0 to one byte short of the whole block. ASSERT stops at the
        // first cut that changes state.
        p.processor->setStateInformation (good.getData(), (int) length);
        ASSERT_EQ (stateOf (*p.processor), good) << "cut at " << length;
        // parse itself must refuse the cut, not only the processor.
        ASSERT_FALSE (StateBlock::parse (good.getData(), length).isValid()) << "cut at " << length;
    }

    // The processor still runs in range afterwards.
    auto signal = makeSignal (2, 512, 48000.0);
    p.process (signal);
    EXPECT_TRUE (allFinite (signal));
    // Index 2 was set by ChangedProcessor, so no fixture changed the oversampling factor.
    EXPECT_EQ (p.processor->getCurrentOversamplingIndex(), 2);
}

TEST (StateBlock, ParseAcceptsOnlyWellFormedBlocksOfOurType)
{
    PreparedProcessor p;
    const auto good = stateOf (*p.processor);

    const auto tree = StateBlock::parse (good.getData(), good.getSize());
    ASSERT_TRUE (tree.isValid());
    // A freshly saved block parses back to the same tree the processor holds.
    EXPECT_TRUE (tree.isEquivalentTo (p.processor->getValueTreeState().copyState()));

    // Every kind of property value JUCE writes passes the walk.
    juce::ValueTree rich ("VeltmoorV2");
    // The binary data starts with a zero byte, so its length has to come from the stream rather
    // than from a terminator.
    juce::MemoryBlock binary ("\0\1\2", 3);
    rich.setProperty ("int", 7, nullptr)
        .setProperty ("int64", (juce::int64) 1 << 40, nullptr)
        .setProperty ("double", 0.5, nullptr)
        .setProperty ("bool", true, nullptr)
        .setProperty ("text", juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f")), nullptr)
        .setProperty ("binary", binary, nullptr)
        .setProperty ("array", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);
    // The rich root also gets a child, so nested records are walked as well as properties.
    rich.appendChild (juce::ValueTree ("PARAM", { { "id", "knob1" }, { "value", 1.0 } }), nullptr);

    const auto block = streamOf (rich);
    const auto parsed = StateBlock::parse (block.getData(), block.getSize());
    ASSERT_TRUE (parsed.isValid());
    EXPECT_TRUE (parsed.isEquivalentTo (rich));

    // A null pointer with a nonzero size must give an invalid tree.
    EXPECT_FALSE (StateBlock::parse (nullptr, 10).isValid());
}
