/*
 * Holds a film strip image with its frame count and provides the shared static rules: one picks a
 * frame for a 0..1 value and the other draws one frame stretched into an area. The component
 * classes call these statics directly with their own image and count.
 */
#include "editor/widgets/FilmStrip.h"

#include <cmath>

void FilmStrip::setFilmStrip (juce::Image image, int frames)
{
    filmStrip = std::move (image);
    // The count is not checked; a count of 0 or less turns every draw into a no-op.
    numFrames = frames;
}

void FilmStrip::drawFrame (int frameIndex, juce::Graphics& g, juce::Rectangle<int> area)
{
    drawStripFrame (filmStrip, numFrames, frameIndex, g, area);
}

void FilmStrip::drawValue (float value, juce::Graphics& g, juce::Rectangle<int> area)
{
    drawStripFrame (filmStrip, numFrames, frameForValue (value, numFrames), g, area);
}

int FilmStrip::getNumFrames()
{
    return numFrames;
}

int FilmStrip::frameForValue (float value, int frames)
{
    if (frames <= 0)
        return 0;

    const auto lastFrame = (float) (frames - 1);
    // For example, with 129 frames a value of 0.5 gives position 64 and frame 64, while a value of
    // 1.2 is limited to frame 128.
    const auto position = lastFrame * value;

    if (std::isnan (position))
        return 0;

    // Limiting before rounding gives the same frame for finite values and keeps huge or
    // infinite ones inside the integer range.
    return juce::roundToInt (juce::jlimit (0.0f, lastFrame, position));
}

void FilmStrip::drawStripFrame (const juce::Image& strip, int frames, int frameIndex,
                                juce::Graphics& g, juce::Rectangle<int> area)
{
    if (frames <= 0 || strip.isNull())
        return;

    // The division is an integer one: a 500-high image with 3 frames gives frames 166 high and
    // leaves 2 rows unused.
    const auto frameHeight = strip.getHeight() / frames;

    // An image shorter than the frame count gives a height of 0, so nothing is drawn.
    if (frameHeight == 0)
        return;

    g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                 0, frameIndex * frameHeight, strip.getWidth(), frameHeight, false);
}
