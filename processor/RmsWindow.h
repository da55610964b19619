#pragma once

#include <cstddef>
#include <vector>

// Circular window of squared per-block values; it spans a fixed time at a given block size.
class RmsWindow
{
public:
    // A block size below 1 (or a window shorter than one block) gives an empty window.
    void prepare (float sampleRate, float blockSize, int windowMs);

    void addValue (float value);

    // 0 when empty.
    float getRms() const;

    size_t size() const noexcept { return squares.size(); }

private:
    size_t writeIndex = 0;
    std::vector<float> squares;
};
