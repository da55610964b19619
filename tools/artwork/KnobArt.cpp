#include "KnobArt.h"

namespace artwork
{

namespace
{
    // Direction towards the light: above and a little to the left.
    const juce::Point<float> light { -0.38f, -0.92f };

    const Col amberCore = palette::col (juce::Colour (0xffffb24d));
    const Col amberGlow = palette::col (palette::amber);

    // The lit value arc from the sweep's start to `angle`, with round ends and a soft glow.
    Col valueArc (juce::Point<float> p, float d, float theta, float angle, const KnobGeometry& k)
    {
        const auto span = angle - sweepStart;

        if (span <= 0.0f)
            return {};

        float distance;

        if (theta >= sweepStart && theta <= angle)
            distance = std::abs (d - k.arcRadius);
        else
            distance = juce::jmin (p.getDistanceFrom (direction (sweepStart) * k.arcRadius),
                                   p.getDistanceFrom (direction (angle) * k.arcRadius));

        // A short arc fades in, so that the minimum shows an unlit groove.
        const auto fade = clamp01 (span / 0.08f);
        const auto half = k.arcWidth * 0.5f;
        const auto core = inside (distance - half);
        const auto glowWidth = k.arcWidth * 1.1f;
        const auto outside = juce::jmax (0.0f, distance - half) / glowWidth;
        const auto glow = 0.38f * std::exp (-outside * outside);

        return over (amberCore.withAlpha (core * fade), amberGlow.withAlpha (glow * fade));
    }

    Col knobColour (float x, float y, float cx, float cy, float angle, const KnobGeometry& k)
    {
        const juce::Point<float> p { x - cx, y - cy };
        const auto d = juce::jmax (1.0e-4f, p.getDistanceFromOrigin());
        const auto theta = std::atan2 (p.x, -p.y);
        const auto radial = p / d;
        const juce::Point<float> tangent { -radial.y, radial.x };
        const auto lit = radial.getDotProduct (light);

        // Soft contact shadow, a little below the cap.
        const auto shadowDistance = juce::Point<float> (p.x, p.y - 0.08f * k.capRadius).getDistanceFromOrigin();
        const auto shadow = 0.62f * (1.0f - smoothstep (k.capRadius * 0.9f, k.capRadius * 1.2f, shadowDistance));
        auto result = Col::grey (0.0f).withAlpha (shadow);

        result = over (valueArc (p, d, theta, angle, k), result);

        const auto capCoverage = inside (d - k.capRadius);

        if (capCoverage <= 0.0f)
            return result;

        Col cap;
        const auto bevel = juce::jmax (1.3f, k.faceRadius * 0.08f);

        if (d > k.faceRadius)
        {
            // Knurled skirt: fine ridges turn with the knob, the lighting stays put.
            const auto phase = (float) k.ridges * (theta - angle);
            const auto ridge = std::sin (phase);
            auto lum = 0.125f + 0.085f * lit + 0.055f * ridge * tangent.getDotProduct (light)
                       + 0.02f * std::cos (phase);
            // Rolled outer rim catches the light.
            lum += 0.16f * juce::jmax (0.0f, lit) * smoothstep (k.capRadius - 1.6f, k.capRadius - 0.4f, d);
            // Dark gap between skirt and top.
            lum *= 0.45f + 0.55f * smoothstep (k.faceRadius, k.faceRadius + 1.0f, d);
            cap = Col::opaque (lum * 1.02f, lum, lum * 0.96f);

            // Index notch on the skirt.
            const auto notch = distanceToSegment (p, direction (angle) * (k.faceRadius + 0.8f),
                                                  direction (angle) * (k.capRadius - 1.2f));
            cap = over (Col::opaque (0.93f, 0.9f, 0.84f).withAlpha (inside (notch - k.pointerWidth * 0.32f)), cap);
        }
        else if (d > k.faceRadius - bevel)
        {
            // Chamfer around the top: bright towards the light.
            const auto lum = 0.56f + 0.34f * lit;
            cap = Col::opaque (lum, lum * 0.99f, lum * 0.96f);
        }
        else
        {
            // Spun aluminium: a fixed conical sheen, concentric grain and a slight dome.
            const auto sheen = 0.1f * std::cos (2.0f * (theta + 0.55f)) + 0.045f * std::cos (4.0f * (theta - 0.3f));
            const auto grain = (hash ((int) (d * 3.0f), 7) - 0.5f) * 0.035f;
            const auto dome = 0.07f * (d / k.faceRadius) * (d / k.faceRadius);
            const auto lum = 0.6f + sheen + grain - dome;
            cap = Col::opaque (lum, lum * 0.985f, lum * 0.955f);

            // Engraved pointer: a dark groove filled with amber.
            const auto a = direction (angle) * (k.faceRadius * 0.2f);
            const auto b = direction (angle) * (k.faceRadius - bevel - 0.8f);
            const auto pointer = distanceToSegment (p, a, b);
            const auto half = k.pointerWidth * 0.5f;
            cap = over (Col::grey (0.08f).withAlpha (inside (pointer - half - 0.7f)), cap);
            cap = over (palette::col (juce::Colour (0xffff9a2a)).withAlpha (inside (pointer - half + 0.15f)), cap);
        }

        return over (cap.withAlpha (capCoverage), result);
    }
}

void renderKnobFrame (juce::Image& strip, int frame, int frameWidth, int frameHeight, const KnobGeometry& geometry)
{
    const auto angle = angleFor ((float) frame / (float) (numKnobFrames - 1));
    const auto cx = (float) frameWidth * 0.5f, cy = (float) frameHeight * 0.5f;

    shadeArea (strip, { 0, frame * frameHeight, frameWidth, frameHeight }, 4,
               [&] (float x, float y) { return knobColour (x, y, cx, cy, angle, geometry); });
}

juce::Image renderKnobStrip (int frameWidth, int frameHeight, const KnobGeometry& geometry)
{
    auto strip = newImage (frameWidth, frameHeight * numKnobFrames);

    for (int frame = 0; frame < numKnobFrames; ++frame)
        renderKnobFrame (strip, frame, frameWidth, frameHeight, geometry);

    return strip;
}

} // namespace artwork
