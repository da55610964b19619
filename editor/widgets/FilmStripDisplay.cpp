/*
 * Shows a film strip frame for a juce::Value and repaints on each change notification rather than
 * on a timer. paint maps the value through `range` to 0..1 and then through FilmStrip's shared
 * frame rule.
 */
#include "editor/widgets/FilmStripDisplay.h"

#include "editor/widgets/FilmStrip.h"

#include <cmath>

FilmStripDisplay::FilmStripDisplay (juce::Image image, int frames)
    : filmStrip (std::move (image)),
      numFrames (frames)
{
    // The listener sits on the member itself. A Value keeps its listeners when it is referred to
    // another Value, so the owner's changes still arrive here.
    value.addListener (this);
}

FilmStripDisplay::~FilmStripDisplay() = default;

void FilmStripDisplay::paint (juce::Graphics& g)
{
    auto v = (float) value.getValue();

    // The range clamps anyway; limiting first keeps its debug check quiet for values outside it.
    v = std::isnan (v) ? range.start : juce::jlimit (range.start, range.end, v);
    // For example, with a range of 0 to 10, a value of 2.5 gives 0.25 and, with 129 frames, frame
    // 32. A value that is not a number falls back to the range start.
    const auto proportion = range.convertTo0to1 (v);

    FilmStrip::drawStripFrame (filmStrip, numFrames, FilmStrip::frameForValue (proportion, numFrames),
                               g, getLocalBounds());
}

void FilmStripDisplay::valueChanged (juce::Value&)
{
    repaint();
}
