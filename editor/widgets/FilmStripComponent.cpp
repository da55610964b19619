/*
 * Draws one frame of a film strip chosen from a shared atomic value, polling the value rather than
 * being notified of changes. Repainting starts only once setFilmStrip supplies an image, and each
 * paint maps the value through FilmStrip's shared frame rule.
 */
#include "editor/widgets/FilmStripComponent.h"

#include "editor/widgets/FilmStrip.h"

FilmStripComponent::FilmStripComponent (const std::atomic<float>* valueSource, float drawOpacity)
    : source (valueSource),
      opacity (drawOpacity)
{
    // The assert checks only in debug builds, yet paint always dereferences the source.
    jassert (source != nullptr);
}

FilmStripComponent::~FilmStripComponent() = default;

void FilmStripComponent::setFilmStrip (juce::Image image, int frames)
{
    filmStrip = std::move (image);
    numFrames = frames;
    // Calling this again restarts the timer at the same rate.
    startTimerHz (30);
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    g.setOpacity (opacity);

    const auto area = getLocalBounds();
    // A relaxed load is enough here because only this one value is read, with no ordering against
    // other data.
    const auto value = source->load (std::memory_order_relaxed);

    FilmStrip::drawStripFrame (filmStrip, numFrames, FilmStrip::frameForValue (value, numFrames), g, area);
}

void FilmStripComponent::timerCallback()
{
    repaint();
}
