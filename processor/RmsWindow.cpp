/*
 * A ring buffer keeps the squares of the latest per-block values and returns the square root of
 * their mean. prepare sets the length and clears it, and a length of zero turns both the add and
 * the read into no-ops.
 */
#include "processor/RmsWindow.h"

#include <cmath>

void RmsWindow::prepare (float sampleRate, float blockSize, int windowMs)
{
    size_t numEntries = 0;

    if (blockSize >= 1.0f)
    {
        // At 48000 Hz with 512-sample blocks and 300 ms: 300 × 48000 / 512000 = 28.125, truncated
        // to 28 entries.
        const auto entries = ((float) windowMs * sampleRate) / (blockSize * 1000.0f);

        // Anything beyond an hour of blocks is a bogus rate, not a window.
        if (std::isfinite (entries) && entries >= 1.0f && entries < 3.6e6f)
            numEntries = (size_t) entries;
    }

    squares.assign (numEntries, 0.0f);
    writeIndex = 0;
}

void RmsWindow::addValue (float value)
{
    if (squares.empty())
        return;

    squares[writeIndex] = value * value;
    writeIndex = (writeIndex + 1) % squares.size();
}

float RmsWindow::getRms() const
{
    if (squares.empty())
        return 0.0f;

    float sum = 0.0f;

    for (auto square : squares)
        sum += square;

    // Until the window has filled, the zero slots left by prepare still count and pull the result
    // down.
    return std::sqrt (sum / (float) squares.size());
}
