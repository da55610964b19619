// Writes the fuzzers' seed corpus: state blocks written by the real processor in a range of
// settings, and crafted blocks that aim at the reader's edges. Deterministic: running it again
// on unchanged code rewrites the same bytes.
//
//   veltmoor_make_seed_corpus tests/fuzz/corpus/seeds

#include "processor/OrvanelAudioProcessor.h"
#include "presets/ProcessorPresetManager.h"
#include "support/ScopedTempHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include "support/StateBytes.h"

namespace
{
// A block written by a fresh processor after `settle` changed it.
juce::MemoryBlock writtenBy (const std::function<void (OrvanelAudioProcessor&)>& settle)
{
    // Each block gets a new processor, so no seed carries settings from another.
    OrvanelAudioProcessor processor;
    settle (processor);
    return stateOf (processor);
}

// Each parameter gets the value for its index, normalised 0 to 1, through setValueNotifyingHost as
// a host edit would.
void setAll (OrvanelAudioProcessor& processor, const std::function<float (int)>& normalisedValue)
{
    const auto& parameters = processor.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (normalisedValue (i));
}

// Looks the parameter up by its ID string, so the IDs below must match the processor's exactly,
// case and spacing included.
void set (OrvanelAudioProcessor& processor, const juce::String& id, float normalisedValue)
{
    processor.getValueTreeState().getParameter (id)->setValueNotifyingHost (normalisedValue);
}

juce::ValueTree parameterChild (const juce::String& id, const juce::var& value)
{
    // A PARAM child with id and value properties, where the value can be any var, so the crafted
    // trees can hold values the processor never writes.
    return juce::ValueTree ("PARAM", { { "id", id }, { "value", value } });
}

// Raw bytes of JUCE's stream format, for blocks that its writer would never produce.
struct ByteWriter
{
    ByteWriter& text (const char* s)
    {
        // The terminating zero byte is written as well, matching how the stream format stores
        // strings.
        stream.write (s, std::strlen (s) + 1);
        return *this;
    }

    ByteWriter& count (int n)
    {
        // Counts and sizes use the stream's compressed int form; any int can be written, including
        // negative or huge ones.
        stream.writeCompressedInt (n);
        return *this;
    }

    ByteWriter& bytes (std::initializer_list<int> values)
    {
        // Each int is narrowed to a char, so only its low byte is written.
        for (auto v : values)
            stream.writeByte ((char) v);

        return *this;
    }

    juce::MemoryOutputStream stream;
};
} // namespace

int main (int argc, char** argv)
{
    // Exactly one argument, the folder, is accepted; otherwise usage is printed and the exit code
    // is 2.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    ScopedTempHome home;

    // A relative path is resolved against the current working directory.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    auto write = [&folder] (const char* name, const juce::MemoryBlock& block)
    {
        const auto file = folder.getChildFile (name);
        // replaceWithData deletes the file for an empty block.
        const auto ok = block.isEmpty() ? file.deleteFile() && file.create().wasOk()
                                        : file.replaceWithData (block.getData(), block.getSize());

        if (! ok)
            std::fprintf (stderr, "cannot write %s\n", name);
    };

    // Blocks the processor writes.
    const auto defaults = writtenBy ([] (auto&) {});
    // The default block is kept, because the truncated seed and the crafted trees below are built
    // from it.
    write ("default.state", defaults);
    write ("all-maximum.state", writtenBy ([] (auto& p) { setAll (p, [] (int) { return 1.0f; }); }));
    write ("all-minimum.state", writtenBy ([] (auto& p) { setAll (p, [] (int) { return 0.0f; }); }));

    // index / 3 maps choice indexes 1, 2 and 3 to the normalised values 1/3, 2/3 and 1.0.
    for (auto [name, index] : { std::pair { "os-2x.state", 1 }, { "os-4x.state", 2 }, { "os-8x.state", 3 } })
        write (name, writtenBy ([index = index] (auto& p) { set (p, "os", (float) index / 3.0f); }));

    write ("power-off-phase-on.state", writtenBy ([] (auto& p)
    {
        set (p, "poweR power", 0.0f);
        set (p, "phasE power", 1.0f);
    }));
    write ("types-b-d-attack-off.state", writtenBy ([] (auto& p)
    {
        set (p, "TypeB power", 1.0f);
        set (p, "TypeD power", 1.0f);
        set (p, "AttacK power", 0.0f);
    }));

    // Seeding with 1 to 3 makes the random settings the same on every run, which keeps the corpus
    // deterministic.
    for (int seed = 1; seed <= 3; ++seed)
        write (juce::String ("random-" + juce::String (seed) + ".state").toRawUTF8(), writtenBy ([seed] (auto& p)
        {
            juce::Random random (seed);
            setAll (p, [&random] (int) { return random.nextFloat(); });
        }));

    write ("saved-preset.state", writtenBy ([] (auto& p)
    {
        // Saving through the manager names the state after the file, as the preset harness checks,
        // so this block carries a preset name.
        set (p, "knob2", 0.6f);
        auto& manager = p.getPresetManager();
        manager.savePresetToFile (manager.presetFolder.getChildFile ("Drum Bus" + manager.presetExtension));
    }));

    // Crafted blocks.
    write ("empty.state", {});
    // One zero byte, the smallest non-empty input.
    write ("zero-byte.state", juce::MemoryBlock (1, true));
    // The first half of a valid block, so the reader runs out of bytes partway.
    write ("truncated.state", juce::MemoryBlock (defaults.getData(), defaults.getSize() / 2));

    // The default block parsed into a tree, to be reshaped into blocks the processor itself would
    // not write.
    auto tree = juce::ValueTree::readFromData (defaults.getData(), defaults.getSize());

    {
        auto other = tree.createCopy();
        // The same properties and children under another root type.
        auto renamed = juce::ValueTree ("SomethingElse");
        renamed.copyPropertiesAndChildrenFrom (other, nullptr);
        write ("other-root-type.state", streamOf (renamed));
    }
    {
        juce::ValueTree partial ("VeltmoorV2");
        // knob2 given 12.5 and then 3.0, knob7 with no value property, and a child whose id is
        // unknown.
        partial.appendChild (parameterChild ("knob2", 12.5), nullptr);
        partial.appendChild (juce::ValueTree ("PARAM", { { "id", "knob7" } }), nullptr);
        partial.appendChild (parameterChild ("unknown", 3.0), nullptr);
        partial.appendChild (parameterChild ("knob2", 3.0), nullptr);
        write ("some-parameters-only.state", streamOf (partial));
    }
    {
        // Root properties of the wrong types: an array for the preset name and a string for the
        // modified mark.
        juce::ValueTree odd ("VeltmoorV2", { { "Current_Selected_Preset", juce::Array<juce::var> { 1, "two", 3.0 } },
                                             { "Preset_Has_Been_Modified", "maybe" } });
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        const auto inf = std::numeric_limits<double>::infinity();
        // Values that are huge, infinite, NaN, text, a 64-bit integer or binary data, plus whole
        // and fractional numbers for the switch and choice IDs.
        odd.appendChild (parameterChild ("knob1", 1.0e30), nullptr);
        odd.appendChild (parameterChild ("knob2", -inf), nullptr);
        odd.appendChild (parameterChild ("knob3", nan), nullptr);
        odd.appendChild (parameterChild ("knob4", "not a number"), nullptr);
        odd.appendChild (parameterChild ("knob5", (juce::int64) 1 << 40), nullptr);
        odd.appendChild (parameterChild ("knob8", juce::var (juce::MemoryBlock (3, true))), nullptr);
        odd.appendChild (parameterChild ("os", 17), nullptr);
        odd.appendChild (parameterChild ("poweR power", -4), nullptr);
        odd.appendChild (parameterChild ("TypeC power", 0.5), nullptr);
        write ("odd-values.state", streamOf (odd));
    }
    {
        juce::ValueTree deep ("VeltmoorV2");
        auto level = deep;

        // Each child is appended to the previous one, so the tree is 24 levels deep with one PARAM
        // per level.
        for (int i = 0; i < 24; ++i)
        {
            juce::ValueTree child ("PARAM", { { "id", "knob" + juce::String (i % 8 + 1) }, { "value", i } });
            level.appendChild (child, nullptr);
            level = child;
        }

        write ("deep.state", streamOf (deep));
    }

    // A root that claims more properties and children than any block could hold.
    write ("huge-counts.state", ByteWriter().text ("VeltmoorV2").count (0x7fffffff).text ("a").bytes ({ 0 })
                                     .stream.getMemoryBlock());
    // A property count of 0, then a child count of −1.
    write ("negative-count.state", ByteWriter().text ("VeltmoorV2").count (0).count (-1).stream.getMemoryBlock());
    // A property whose value claims more bytes than are left.
    write ("long-var.state", ByteWriter().text ("VeltmoorV2").count (1).text ("Current_Selected_Preset")
                                  .count (1000).bytes ({ 5, 'a', 0 }).stream.getMemoryBlock());
    // Text that is not UTF-8 in a type and in a string value.
    write ("bad-utf8.state", ByteWriter().text ("Veltmoor\xff\xfe").count (1).text ("Current_Selected_Preset")
                                  .count (4).bytes ({ 5, 0xc3, 0x28, 0 }).count (0).stream.getMemoryBlock());

    std::printf ("seed corpus written to %s\n", folder.getFullPathName().toRawUTF8());
    return 0;
}
