#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A film strip with its frame count: frames stacked from the top, each as high as the image's
// height divided by the count (the remainder rows are never drawn). Frame 0 stands for 0,
// the last frame for 1.
class FilmStrip
{
public:
    void setFilmStrip (juce::Image image, int numFrames);

    // Draws the frame as it is, without clamping: an index outside the strip draws nothing.
    void drawFrame (int frameIndex, juce::Graphics&, juce::Rectangle<int> area);
    void drawValue (float value, juce::Graphics&, juce::Rectangle<int> area);

    int getNumFrames();

    // The rule that every film-strip widget shares: round (numFrames - 1) * value to the
    // nearest frame (halves to even), limited to the strip. Not-a-number shows frame 0.
    static int frameForValue (float value, int numFrames);

    // Draws one frame stretched over the area; nothing without an image or frames.
    static void drawStripFrame (const juce::Image& strip, int numFrames, int frameIndex,
                                juce::Graphics&, juce::Rectangle<int> area);

private:
    juce::Image filmStrip;
    int numFrames = 0;
};
