#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The state block a processor hands a host, as bytes.
inline juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// A tree in the value-tree stream format, as a state block would hold it.
inline juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}
