/*
 * Renders the gain-reduction lamp as a vertical film strip. renderLedStrip gives each frame a
 * level from 0 to 1 and has shadeArea supersample ledColour over that frame's square. ledColour is
 * a per-point shader in frame-local coordinates: it measures a point's distance and clockwise
 * angle from the frame centre and draws a bezel ring shaded against a fixed light direction.
 * Inside the ring it draws smoked glass with arc segments along the sweep, a central lamp, a
 * reflection and the bezel's shadow, all as premultiplied Col values whose final alpha is the
 * bezel's outer coverage.
 */
#include "LedArt.h"

namespace artwork
{

namespace
{
    // Points up and to the left in screen coordinates, where y grows downward, so lit is largest
    // on the upper-left rim.
    const juce::Point<float> light { -0.38f, -0.92f };
    constexpr int numSegments = 15;

    Col ledColour (float x, float y, float level)
    {
        const auto c = (float) ledSize * 0.5f;
        const juce::Point<float> p { x - c, y - c };
        const auto d = juce::jmax (1.0e-4f, p.getDistanceFromOrigin());
        // Angle measured clockwise from straight up: a point directly right of centre gives pi /
        // 2, one directly above gives 0.
        const auto theta = std::atan2 (p.x, -p.y);
        const auto radial = p / d;
        const auto lit = radial.getDotProduct (light);

        // The bezel stays clear of the frame's edge rows, so that no frame bleeds into its neighbour.
        constexpr float bezelOuter = 26.2f, bezelInner = 23.0f;
        // With softness 0.5 the coverage is 1 up to d = 25.95 and 0 from d = 26.45, which leaves
        // about 1.5 pixels empty at each side of the 56-pixel frame.
        const auto coverage = inside (d - bezelOuter);

        if (coverage <= 0.0f)
            return {};

        Col colour;

        if (d > bezelInner)
        {
            // Machined bezel: the outer half faces the light, the inner wall faces away from it.
            const auto t = (d - bezelInner) / (bezelOuter - bezelInner);
            const auto lum = t > 0.45f ? 0.3f + 0.22f * lit : 0.2f - 0.14f * lit;
            colour = Col::opaque (lum * 1.02f, lum, lum * 0.96f);
        }
        else
        {
            // Smoked glass with segments around the sweep and a lamp in the middle.
            colour = Col::opaque (0.035f, 0.03f, 0.028f);

            const auto segmentSpan = sweepLength / (float) numSegments;
            const auto along = (theta - sweepStart) / segmentSpan;
            // An angle 2.5 spans past sweepStart gives index 2; angles before or after the sweep
            // fall outside 0..14 and draw no segment.
            const auto index = (int) std::floor (along);

            if (index >= 0 && index < numSegments)
            {
                const auto centreAngle = sweepStart + ((float) index + 0.5f) * segmentSpan;
                const auto across = std::abs (theta - centreAngle) * d;
                // Trimming a pixel off each end of the arc leaves a gap of about two pixels
                // between neighbouring segments; the radial band spans 15.9 to 20.9 pixels from
                // the centre.
                const auto halfArc = 0.5f * segmentSpan * d - 1.0f;
                const auto radialDistance = std::abs (d - 18.4f) - 2.5f;
                const auto shape = juce::jmax (across - halfArc, radialDistance);
                const auto segment = inside (shape, 0.7f);
                // At level 0.5, level times 15 is 7.5, so segments 0 to 6 are fully on, segment 7
                // is half on and the rest are off.
                const auto on = clamp01 (level * (float) numSegments - (float) index);
                const auto unlit = Col::opaque (0.16f, 0.075f, 0.03f);
                const auto bright = Col::opaque (1.0f, 0.72f, 0.3f);
                colour = over (mix (unlit, bright, on).withAlpha (segment), colour);
                // Light that bleeds into the glass around a lit segment.
                const auto bleed = on * 0.22f * std::exp (-juce::square (juce::jmax (0.0f, shape) / 2.2f));
                colour = addLight (colour, Col { 1.0f, 0.55f, 0.15f, 0.0f }.scaled (bleed));
            }

            // Central lamp.
            const auto lampRadius = 9.0f;
            const auto lamp = inside (d - lampRadius, 0.7f);
            const auto glow = level * level;
            const auto hot = Col::opaque (1.0f, 0.86f, 0.55f);
            const auto warm = Col::opaque (1.0f, 0.55f, 0.14f);
            const auto darkLamp = Col::opaque (0.14f, 0.065f, 0.03f);
            const auto lampColour = mix (darkLamp, mix (warm, hot, clamp01 (1.0f - d / lampRadius)), glow);
            colour = over (lampColour.withAlpha (lamp), colour);
            colour = addLight (colour, Col { 1.0f, 0.5f, 0.12f, 0.0f }.scaled (0.35f * glow * std::exp (-juce::square (juce::jmax (0.0f, d - lampRadius) / 3.5f))));

            // Glass reflection, the same in every frame.
            const auto reflection = juce::Point<float> (p.x + 6.0f, (p.y + 9.0f) * 1.6f).getDistanceFromOrigin();
            const auto sparkle = 0.1f * (1.0f - smoothstep (3.0f, 11.0f, reflection));
            colour = addLight (colour, Col { sparkle, sparkle, sparkle, 0.0f });
            // Shadow of the bezel on the glass.
            colour = colour.scaled (0.55f + 0.45f * smoothstep (bezelInner - 0.2f, bezelInner - 3.0f, d));
        }

        return colour.withAlpha (coverage);
    }
}

juce::Image renderLedStrip()
{
    auto strip = newImage (ledSize, ledSize * numLedFrames);

    for (int frame = 0; frame < numLedFrames; ++frame)
    {
        const auto level = (float) frame / (float) (numLedFrames - 1);
        shadeArea (strip, { 0, frame * ledSize, ledSize, ledSize }, 4,
                   [level] (float x, float y) { return ledColour (x, y, level); });
    }

    return strip;
}

} // namespace artwork
