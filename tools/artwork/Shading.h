#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>

namespace artwork
{

constexpr float pi = juce::MathConstants<float>::pi;

// A premultiplied RGBA colour with float channels in 0..1.
struct Col
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    static Col opaque (float red, float green, float blue) { return { red, green, blue, 1.0f }; }
    static Col grey (float level) { return { level, level, level, 1.0f }; }

    Col withAlpha (float alpha) const { return { r * alpha, g * alpha, b * alpha, a * alpha }; }
    Col scaled (float k) const { return { r * k, g * k, b * k, a }; }
};

inline Col over (Col top, Col bottom)
{
    const auto k = 1.0f - top.a;
    return { top.r + bottom.r * k, top.g + bottom.g * k, top.b + bottom.b * k, top.a + bottom.a * k };
}

inline Col mix (Col x, Col y, float t)
{
    return { x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t };
}

// Adds light (for glows on dark glass) without changing coverage beyond 1.
inline Col addLight (Col base, Col light)
{
    return { juce::jmin (1.0f, base.r + light.r), juce::jmin (1.0f, base.g + light.g),
             juce::jmin (1.0f, base.b + light.b), juce::jmin (1.0f, base.a + light.a) };
}

inline float clamp01 (float x) { return juce::jlimit (0.0f, 1.0f, x); }

inline float smoothstep (float edge0, float edge1, float x)
{
    const auto t = clamp01 ((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// Coverage of a shape at signed distance d (negative inside), softened over about half a pixel;
// the supersampling does the rest of the anti-aliasing.
inline float inside (float d, float softness = 0.5f) { return clamp01 (0.5f - d / softness); }

// Deterministic hash noise in 0..1.
inline float hash (int x, int y = 0)
{
    auto h = (juce::uint32) x * 374761393u + (juce::uint32) y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (float) (h & 0xffffff) / (float) 0xffffff;
}

// Smooth 1-D value noise along x for row y, period-free.
inline float valueNoise (float x, int y)
{
    const auto i = (int) std::floor (x);
    const auto f = x - (float) i;
    const auto t = f * f * (3.0f - 2.0f * f);
    return hash (i, y) + (hash (i + 1, y) - hash (i, y)) * t;
}

inline float distanceToSegment (juce::Point<float> p, juce::Point<float> a, juce::Point<float> b)
{
    const auto ab = b - a;
    const auto t = clamp01 ((p - a).getDotProduct (ab) / juce::jmax (1.0e-6f, ab.getDotProduct (ab)));
    return p.getDistanceFrom (a + ab * t);
}

// Signed distance to a rounded rectangle centred on the origin.
inline float roundedBoxDistance (juce::Point<float> p, float halfWidth, float halfHeight, float radius)
{
    const auto qx = std::abs (p.x) - halfWidth + radius;
    const auto qy = std::abs (p.y) - halfHeight + radius;
    const auto outside = std::hypot (juce::jmax (qx, 0.0f), juce::jmax (qy, 0.0f));
    return outside + juce::jmin (juce::jmax (qx, qy), 0.0f) - radius;
}

using Shader = std::function<Col (float x, float y)>;

// Fills `area` of `image` (ARGB) with the shader's colour, averaged over samples x samples points
// per pixel. Coordinates passed to the shader are relative to the area's top left corner.
void shadeArea (juce::Image& image, juce::Rectangle<int> area, int samples, const Shader& shader);

// Three passes of a box blur on an ARGB image (close to a gaussian of the given radius).
juce::Image blurred (const juce::Image& source, int radius);

// Tints the alpha of `mask` with `colour` and draws it onto g at (x, y).
void drawGlow (juce::Graphics& g, const juce::Image& mask, juce::Colour colour, float opacity, int x = 0, int y = 0);

juce::Image newImage (int width, int height);

bool writePng (const juce::Image& image, const juce::File& file);

} // namespace artwork
