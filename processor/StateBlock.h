#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

// The plug-in state travels as JUCE's value-tree stream, with nothing of our own around it.
// Bytes from a host or a preset file are outside input: JUCE's reader trusts the counts in the
// data, so every block is walked with bounds checks before JUCE sees it.
namespace StateBlock
{
    constexpr size_t maxBytes = 1 << 20;

    // Deeper than any block we write (root, parameter children) by a wide margin.
    constexpr int maxDepth = 16;

    inline const juce::Identifier rootType { "VeltmoorV2" };

    // An invalid tree unless data is a well-formed block whose root type is "VeltmoorV2".
    juce::ValueTree parse (const void* data, size_t sizeInBytes);

    // True when the bytes hold one complete value tree (of any type) that JUCE's reader can take
    // without reading past the end, huge allocations or deep recursion.
    bool isWellFormed (const void* data, size_t sizeInBytes);
}
