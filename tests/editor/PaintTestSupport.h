#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>

// Headless drawing helpers: paint into a software image and read the pixels back.
namespace painttest
{
// Frame k of a synthetic strip is one flat colour whose red channel is k.
inline juce::Colour frameColour (int k)
{
    return juce::Colour ((juce::uint8) k, (juce::uint8) (255 - k), (juce::uint8) 0x5a);
}

// numFrames frames of width x frameHeight, then extraRows rows of pure magenta that no frame owns.
inline juce::Image makeFrameCodedStrip (int width, int frameHeight, int numFrames, int extraRows = 0)
{
    juce::Image strip (juce::Image::ARGB, width, frameHeight * numFrames + extraRows, true,
                       juce::SoftwareImageType());
    juce::Graphics g (strip);

    for (int k = 0; k < numFrames; ++k)
    {
        g.setColour (frameColour (k));
        g.fillRect (0, k * frameHeight, width, frameHeight);
    }

    g.setColour (juce::Colours::magenta);
    g.fillRect (0, frameHeight * numFrames, width, extraRows);
    return strip;
}

// The frame whose colour the pixel carries, or -1 when it carries none (empty, blended, foreign).
inline int frameAt (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    const int k = c.getRed();

    if (c.getAlpha() != 255 || c.getGreen() != 255 - k || c.getBlue() != 0x5a)
        return -1;

    return k;
}

inline juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                           juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    paint (g);
    return image;
}

inline juce::Image snapshot (juce::Component& component)
{
    return render (component.getWidth(), component.getHeight(),
                   [&] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
}

// Bounding box of the pixels that match, within an optional region; empty when none match.
inline juce::Rectangle<int> boundsOf (const juce::Image& image,
                                      const std::function<bool (juce::Colour)>& matches,
                                      juce::Rectangle<int> region = {})
{
    if (region.isEmpty())
        region = image.getBounds();

    juce::Rectangle<int> found;
    bool any = false;

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (matches (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                found = any ? found.getUnion (pixel) : pixel;
                any = true;
            }

    return found;
}

inline bool isVisible (juce::Colour c) { return c.getAlpha() > 0; }

// JUCE's rasteriser may leave an edge pixel a few steps short of full coverage.
inline bool isNear (juce::Colour c, juce::Colour reference, int tolerance = 3)
{
    const auto near = [=] (int a, int b) { return std::abs (a - b) <= tolerance; };
    return near (c.getAlpha(), reference.getAlpha()) && near (c.getRed(), reference.getRed())
           && near (c.getGreen(), reference.getGreen()) && near (c.getBlue(), reference.getBlue());
}

inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace painttest
