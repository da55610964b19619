#include "processor/StateBlock.h"

#include <cstring>
#include <limits>

namespace
{
// JUCE's var stream markers.
enum VarMarker : juce::uint8
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

// Mirrors JUCE's reader (ValueTree::readFromStream, var::readFromStream) without building
// anything, failing wherever the real reader would run off the end, assert or over-allocate.
class StreamChecker
{
public:
    StreamChecker (const juce::uint8* d, size_t n) : data (d), size (n) {}

    bool checkTree (int depth)
    {
        if (depth > StateBlock::maxDepth)
            return false;

        size_t typeLength = 0;

        if (! readString (typeLength) || typeLength == 0)
            return false;

        int numProperties = 0;

        // A property takes at least a name, its terminator and a size byte.
        if (! readCount (numProperties, 3))
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            size_t nameLength = 0;

            if (! readString (nameLength) || nameLength == 0 || ! checkVar (depth + 1))
                return false;
        }

        int numChildren = 0;

        // A child takes at least a type, its terminator and two counts.
        if (! readCount (numChildren, 4))
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! checkTree (depth + 1))
                return false;

        return true;
    }

    size_t bytesLeft() const noexcept { return size - position; }

private:
    bool checkVar (int depth)
    {
        if (depth > StateBlock::maxDepth)
            return false;

        int numBytes = 0;

        if (! readCompressedInt (numBytes) || numBytes < 0 || (size_t) numBytes > bytesLeft())
            return false;

        if (numBytes == 0)
            return true; // a void var

        const auto end = position + (size_t) numBytes;
        const auto marker = data[position++];

        switch (marker)
        {
            case markerInt:       return skipExactly (4, end);
            case markerInt64:     return skipExactly (8, end);
            case markerDouble:    return skipExactly (8, end);
            case markerBoolTrue:
            case markerBoolFalse:
            case markerUndefined: return position == end;

            case markerString:
            {
                const auto length = end - position;
                const auto* text = reinterpret_cast<const char*> (data + position);

                if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
                    return false;

                position = end;
                return true;
            }

            case markerArray:
            {
                int numElements = 0;

                // An element takes at least its size byte.
                if (! readCount (numElements, 1))
                    return false;

                for (int i = 0; i < numElements; ++i)
                    if (! checkVar (depth + 1))
                        return false;

                return position == end;
            }

            case markerBinary:
            default:
                position = end;
                return true;
        }
    }

    bool skipExactly (size_t numBytes, size_t end)
    {
        if (end - position != numBytes)
            return false;

        position = end;
        return true;
    }

    // JUCE's compressed int: a size byte (sign in the top bit, 0-4 bytes), then little-endian bytes.
    bool readCompressedInt (int& value)
    {
        if (bytesLeft() < 1)
            return false;

        const auto sizeByte = data[position++];
        const auto numBytes = (size_t) (sizeByte & 0x7f);

        if (numBytes > 4 || numBytes > bytesLeft())
            return false;

        juce::uint32 magnitude = 0;

        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= (juce::uint32) data[position++] << (8 * i);

        if (magnitude > (juce::uint32) std::numeric_limits<int>::max())
            return false;

        value = (sizeByte & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
        return true;
    }

    // A count must be non-negative and fit in the bytes left, each element taking at least
    // minBytesPerElement: nothing then allocates more than the block could describe.
    bool readCount (int& count, size_t minBytesPerElement)
    {
        return readCompressedInt (count)
            && count >= 0
            && (size_t) count <= bytesLeft() / minBytesPerElement;
    }

    // A zero-terminated UTF-8 string inside the block.
    bool readString (size_t& length)
    {
        const auto* start = data + position;
        const auto* terminator = static_cast<const juce::uint8*> (std::memchr (start, 0, bytesLeft()));

        if (terminator == nullptr)
            return false;

        length = (size_t) (terminator - start);

        if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (start), (int) length))
            return false;

        // JUCE keeps a name's raw bytes but writes it back with the length of its decoded text:
        // a name that does not re-encode to the same bytes (overlong UTF-8) would corrupt every
        // later save.
        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int) length);

        if (text.getNumBytesAsUTF8() != length)
            return false;

        position += length + 1;
        return true;
    }

    const juce::uint8* data;
    size_t size;
    size_t position = 0;
};
} // namespace

bool StateBlock::isWellFormed (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0 || sizeInBytes > maxBytes)
        return false;

    StreamChecker checker (static_cast<const juce::uint8*> (data), sizeInBytes);
    return checker.checkTree (0);
}

juce::ValueTree StateBlock::parse (const void* data, size_t sizeInBytes)
{
    if (! isWellFormed (data, sizeInBytes))
        return {};

    auto tree = juce::ValueTree::readFromData (data, sizeInBytes);

    if (! tree.hasType (rootType))
        return {};

    return tree;
}
