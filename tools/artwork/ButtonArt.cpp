/*
 * Renders two-state button images by shading each pixel as a recessed well with a cap in it, then
 * drawing a vector icon over the cap. Each public render function fills a TwoStateDesign with
 * sizes and an icon painter. renderTwoState then draws the off state in the top half and the on
 * state in the bottom half, where the cap is pressed lower, darker and backlit. wellAndCap
 * supplies the per-pixel colour to shadeArea, and drawLitIcon turns the icon's white mask into
 * either an amber glow or a dim print.
 */
#include "ButtonArt.h"

namespace artwork
{

namespace
{
    // Direction towards the light, up and to the left because screen y grows downward; it is close
    // to unit length, so its dot product with a unit normal stays within about -1..1.
    const juce::Point<float> light { -0.38f, -0.92f };

    struct CapStyle
    {
        juce::Rectangle<float> bounds;   // the cap's outline, in the half's coordinates
        float radius;
        float bevel;
        // Base grey of the face; the on state passes 86 per cent of the design's value.
        float lum;
        bool pressed;
        float backlight;   // warm light behind a translucent cap, 0 when unlit
    };

    // Signed distance to the cap's rounded outline, measured with p moved into the cap's centred
    // frame; the shading treats values below zero as inside.
    float capDistance (juce::Point<float> p, const CapStyle& s)
    {
        return roundedBoxDistance (p - s.bounds.getCentre(), s.bounds.getWidth() * 0.5f, s.bounds.getHeight() * 0.5f, s.radius);
    }

    // A recessed well in the plate with a cap sitting in it.
    Col wellAndCap (float x, float y, juce::Rectangle<float> well, float wellRadius, const CapStyle& s)
    {
        const juce::Point<float> p { x, y };
        const auto wd = roundedBoxDistance (p - well.getCentre(), well.getWidth() * 0.5f, well.getHeight() * 0.5f, wellRadius);
        const auto wellCoverage = inside (wd);

        // Outside the well the result is empty, so whatever lies under the image shows through
        // there.
        if (wellCoverage <= 0.0f)
            return {};

        // Well: dark, with the upper wall in shadow and a lit lip at the bottom.
        const auto lip = smoothstep (-1.2f, 0.0f, wd);
        // With its edges reversed, this climbs from 0 four pixels below the well's top to 1 at the
        // top, so lum falls from 0.055 to 0.025 along the upper wall.
        const auto topShadow = smoothstep (well.getY() + 4.0f, well.getY(), y);
        auto lum = 0.055f - 0.03f * topShadow;
        // The lip band is the last 1.2 px inside the outline; below the centre it adds up to 0.12,
        // giving a lit lower lip, and above only 0.02.
        lum = lum + lip * (y > well.getCentreY() ? 0.12f : 0.02f);
        auto colour = Col::opaque (lum, lum * 0.98f, lum * 0.95f);

        // Shadow of the cap on the floor of the well.
        const auto lift = s.pressed ? 0.6f : 1.8f;
        // Sampling the cap at p shifted up by lift draws its outline moved down by lift, which
        // puts the shadow below the cap; a pressed cap gets a nearer, lighter and sharper shadow.
        const auto shadowDistance = capDistance (p - juce::Point<float> (0.0f, lift), s);
        colour = over (Col::grey (0.0f).withAlpha ((s.pressed ? 0.45f : 0.7f) * (1.0f - smoothstep (-1.0f, s.pressed ? 1.5f : 3.0f, shadowDistance))), colour);

        const auto d = capDistance (p, s);
        const auto capCoverage = inside (d);

        if (capCoverage > 0.0f)
        {
            const auto e = 0.35f;
            // Central differences of the distance, 0.35 px each way, give the outward normal of
            // the cap's edge.
            juce::Point<float> n { capDistance (p + juce::Point<float> (e, 0.0f), s) - capDistance (p - juce::Point<float> (e, 0.0f), s),
                                   capDistance (p + juce::Point<float> (0.0f, e), s) - capDistance (p - juce::Point<float> (0.0f, e), s) };
            // The length is floored at 1e-5 so a point where the differences cancel does not
            // divide by zero.
            n = n / juce::jmax (1.0e-5f, n.getDistanceFromOrigin());
            const auto lit = n.getDotProduct (light);
            const auto edge = smoothstep (-s.bevel, 0.0f, d);
            // vertical runs from +1 at the cap's top to -1 at its bottom, so an unpressed face is
            // up to 0.05 brighter at the top and a pressed one barely changes.
            const auto vertical = (s.bounds.getCentreY() - y) / (s.bounds.getHeight() * 0.5f);
            const auto face = s.lum + (s.pressed ? 0.015f : 0.05f) * vertical;
            const auto bevel = s.lum + (s.pressed ? 0.1f : 0.2f) * lit;
            auto v = face + (bevel - face) * edge;
            // Darkens a 0.9 px ring at the outline: at d = 0 the value is scaled by 0.55, and from
            // d = -0.9 inward it is untouched.
            v *= 0.55f + 0.45f * smoothstep (0.0f, -0.9f, d);
            auto capColour = Col::opaque (v * 1.02f, v, v * 0.96f);

            if (s.backlight > 0.0f)
            {
                // Distance from the cap centre in half-widths; the warm light drops to 40 per cent
                // towards the sides and to nothing where edge reaches 1.
                const auto centre = (p - s.bounds.getCentre()).getDistanceFromOrigin() / (0.5f * s.bounds.getWidth());
                const auto warmth = s.backlight * (1.0f - edge) * (1.0f - 0.6f * clamp01 (centre));
                capColour = addLight (capColour, Col { 0.16f * warmth, 0.07f * warmth, 0.015f * warmth, 0.0f });
            }

            colour = over (capColour.withAlpha (capCoverage), colour);
        }

        // The pixel's alpha is the well's coverage, so the well's antialiased edge blends with the
        // background.
        return colour.withAlpha (wellCoverage);
    }

    using IconPainter = std::function<void (juce::Graphics&, juce::Rectangle<float> cap, bool on)>;

    // Draws an icon crisp on top of a blurred copy of itself, which makes it glow when lit.
    void drawLitIcon (juce::Image& image, juce::Rectangle<int> half, const IconPainter& paint,
                      juce::Rectangle<float> cap, bool on, int glowRadius)
    {
        // The icon is painted white into its own half-sized image, so one shape serves as glow
        // source, shadow and print.
        auto mask = newImage (half.getWidth(), half.getHeight());
        {
            juce::Graphics g (mask);
            g.setColour (juce::Colours::white);
            paint (g, cap, on);
        }

        juce::Graphics g (image);
        // Clipping to the half and moving the origin there places the mask, drawn in the half's
        // local coordinates, on its own half without spilling into the other.
        g.reduceClipRegion (half);
        g.setOrigin (half.getPosition());

        if (on)
        {
            // The blurred amber copy goes first and the sharp, paler icon on top, so the glow
            // surrounds a crisp core.
            drawGlow (g, blurred (mask, glowRadius), palette::amber, 0.9f);
            drawGlow (g, mask, juce::Colour (0xffffc27a), 1.0f);
        }
        else
        {
            // Unlit print: a dark shadow under a dim ivory icon.
            drawGlow (g, mask, juce::Colours::black, 0.7f, 0, 1);
            drawGlow (g, mask, palette::printDim, 0.85f);
        }
    }

    // Sizes and icon of one design; only backlight has a default, so each render function sets
    // every other field before calling renderTwoState.
    struct TwoStateDesign
    {
        int width, halfHeight;
        juce::Rectangle<float> well;
        float wellRadius;
        juce::Rectangle<float> cap;
        float capRadius, bevel, lum;
        float backlight = 0.6f;
        int glowRadius;
        IconPainter icon;
    };

    juce::Image renderTwoState (const TwoStateDesign& design)
    {
        auto image = newImage (design.width, design.halfHeight * 2);

        for (auto on : { false, true })
        {
            // For example, the power switch's 38 px halves start at y 0 (off) and y 38 (on).
            const juce::Rectangle<int> half { 0, on ? design.halfHeight : 0, design.width, design.halfHeight };
            auto cap = design.cap;

            // The pressed cap sits 0.6 px lower, and the icon is drawn on this moved cap so it
            // moves with it.
            if (on)
                cap = cap.translated (0.0f, 0.6f);

            const CapStyle style { cap, design.capRadius, design.bevel, on ? design.lum * 0.86f : design.lum, on, on ? design.backlight : 0.0f };
            shadeArea (image, half, 4, [&] (float x, float y) { return wellAndCap (x, y, design.well, design.wellRadius, style); });
            drawLitIcon (image, half, design.icon, cap, on, design.glowRadius);
        }

        return image;
    }

    juce::Path powerSymbol (juce::Point<float> centre, float radius)
    {
        juce::Path p;
        // The arc leaves a 0.4 pi gap centred at 12 o'clock, where JUCE starts its clockwise
        // angles, and the stem is drawn through that gap.
        p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, 0.2f * pi, 1.8f * pi, true);
        // The stem runs from 1.25 radii to 0.15 radii above the centre; at radius 6.5 that is from
        // about 8.1 px to 1 px above.
        p.startNewSubPath (centre.x, centre.y - radius * 1.25f);
        p.lineTo (centre.x, centre.y - radius * 0.15f);
        return p;
    }
}

juce::Image renderPowerSwitch()
{
    TwoStateDesign d;
    d.width = 68; d.halfHeight = 38;
    // The cap is inset 3 px at the sides, 2.5 px at the top and 3.5 px at the bottom, leaving room
    // for the lit lower lip and the cap's shadow.
    d.well = { 11.0f, 3.0f, 46.0f, 32.0f }; d.wellRadius = 8.0f;
    d.cap = { 14.0f, 5.5f, 40.0f, 26.0f }; d.capRadius = 6.0f; d.bevel = 2.2f; d.lum = 0.2f;
    d.glowRadius = 3;
    d.icon = [] (juce::Graphics& g, juce::Rectangle<float> cap, bool)
    {
        g.strokePath (powerSymbol (cap.getCentre(), 6.5f),
                      juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    return renderTwoState (d);
}

juce::Image renderPhaseSwitch()
{
    TwoStateDesign d;
    d.width = 30; d.halfHeight = 19;
    d.well = { 1.0f, 1.0f, 28.0f, 17.0f }; d.wellRadius = 5.0f;
    d.cap = { 3.0f, 2.5f, 24.0f, 13.0f }; d.capRadius = 3.5f; d.bevel = 1.4f; d.lum = 0.2f;
    d.glowRadius = 2;
    d.icon = [] (juce::Graphics& g, juce::Rectangle<float> cap, bool)
    {
        const auto c = cap.getCentre();
        // A 7.4 px circle crossed by a diagonal about 13 px long, so the stroke reaches past the
        // circle at both ends.
        g.drawEllipse (juce::Rectangle<float> (7.4f, 7.4f).withCentre (c), 1.4f);
        g.drawLine (c.x - 4.6f, c.y + 4.6f, c.x + 4.6f, c.y - 4.6f, 1.4f);
    };
    return renderTwoState (d);
}

juce::Image renderAttackSwitch()
{
    TwoStateDesign d;
    d.width = 50; d.halfHeight = 26;
    d.well = { 1.5f, 1.5f, 47.0f, 23.0f }; d.wellRadius = 6.0f;
    d.cap = { 4.0f, 3.5f, 42.0f, 18.0f }; d.capRadius = 4.5f; d.bevel = 1.8f; d.lum = 0.2f;
    d.glowRadius = 2;
    d.icon = [] (juce::Graphics& g, juce::Rectangle<float> cap, bool)
    {
        // A fast-rising envelope.
        const auto area = cap.reduced (9.0f, 4.5f);
        // The 42 x 18 cap shrinks to a 24 x 9 area; the stroke rises to the top at 18 per cent of
        // the width, then falls along a quadratic curve to the bottom-right corner.
        juce::Path p;
        p.startNewSubPath (area.getX(), area.getBottom());
        p.lineTo (area.getX() + area.getWidth() * 0.18f, area.getY());
        p.quadraticTo (area.getX() + area.getWidth() * 0.4f, area.getBottom() - 1.0f, area.getRight(), area.getBottom());
        g.strokePath (p, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    return renderTwoState (d);
}

juce::Image renderTypeSwitch (int type, int width, int halfHeight)
{
    TwoStateDesign d;
    d.width = width; d.halfHeight = halfHeight;
    const auto w = (float) width, h = (float) halfHeight;
    // The well is inset 1.5 px all round, and the cap 5 px at the sides, 4.5 px at the top and 6
    // px at the bottom.
    d.well = { 1.5f, 1.5f, w - 3.0f, h - 3.0f }; d.wellRadius = 8.0f;
    d.cap = { 5.0f, 4.5f, w - 10.0f, h - 10.5f }; d.capRadius = 5.5f; d.bevel = 2.4f; d.lum = 0.2f;
    d.glowRadius = 3;
    d.icon = [type] (juce::Graphics& g, juce::Rectangle<float> cap, bool)
    {
        // The transfer curve of the type: straight for I, ever harder arctangent bends after.
        const auto area = cap.reduced (cap.getWidth() * 0.24f, cap.getHeight() * 0.24f);
        const float drives[] = { 0.0f, 2.5f, 6.0f, 16.0f };
        // type is clamped into the table, so 1 or less draws a straight line and 4 or more the
        // hardest bend; both halves show the same curve.
        const auto drive = drives[juce::jlimit (0, 3, type - 1)];
        juce::Path curve;

        for (int i = 0; i <= 48; ++i)
        {
            const auto x = -1.0f + 2.0f * (float) i / 48.0f;
            // Dividing by atan (drive) maps x = ±1 to y = ±1, so every curve ends at the area's
            // corners; with drive 2.5, x = 0.5 gives 0.896 / 1.190 ≈ 0.75.
            const auto y = drive > 0.0f ? std::atan (drive * x) / std::atan (drive) : x;
            const juce::Point<float> point { area.getCentreX() + x * area.getWidth() * 0.5f,
                                             area.getCentreY() - y * area.getHeight() * 0.5f };

            if (i == 0)
                curve.startNewSubPath (point);
            else
                curve.lineTo (point);
        }

        g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    return renderTwoState (d);
}

juce::Image renderPresetButton (PresetIcon icon)
{
    TwoStateDesign d;
    d.width = 16; d.halfHeight = 16;
    // The well fills the whole 16 x 16 half, so only its rounded corners stay transparent.
    d.well = { 0.0f, 0.0f, 16.0f, 16.0f }; d.wellRadius = 3.5f;
    d.cap = { 1.5f, 1.2f, 13.0f, 13.0f }; d.capRadius = 2.5f; d.bevel = 1.2f; d.lum = 0.2f;
    d.glowRadius = 1;
    d.icon = [icon] (juce::Graphics& g, juce::Rectangle<float> cap, bool)
    {
        const auto c = cap.getCentre();
        // Mitered joins keep the chevron tips pointed.
        const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);
        juce::Path p;

        switch (icon)
        {
            // An upward chevron with its tip 1.8 px above the centre; next mirrors it downward.
            case PresetIcon::previous:
                p.startNewSubPath (c.x - 3.5f, c.y + 1.8f);
                p.lineTo (c.x, c.y - 1.8f);
                p.lineTo (c.x + 3.5f, c.y + 1.8f);
                break;
            case PresetIcon::next:
                p.startNewSubPath (c.x - 3.5f, c.y - 1.8f);
                p.lineTo (c.x, c.y + 1.8f);
                p.lineTo (c.x + 3.5f, c.y - 1.8f);
                break;
            case PresetIcon::save:
                // An arrow into a tray.
                p.startNewSubPath (c.x, c.y - 4.0f);
                p.lineTo (c.x, c.y + 1.0f);
                p.startNewSubPath (c.x - 2.4f, c.y - 1.2f);
                p.lineTo (c.x, c.y + 1.2f);
                p.lineTo (c.x + 2.4f, c.y - 1.2f);
                p.startNewSubPath (c.x - 4.0f, c.y + 1.5f);
                p.lineTo (c.x - 4.0f, c.y + 3.6f);
                p.lineTo (c.x + 4.0f, c.y + 3.6f);
                p.lineTo (c.x + 4.0f, c.y + 1.5f);
                break;
            case PresetIcon::remove:
                p.startNewSubPath (c.x - 3.0f, c.y - 3.0f);
                p.lineTo (c.x + 3.0f, c.y + 3.0f);
                p.startNewSubPath (c.x + 3.0f, c.y - 3.0f);
                p.lineTo (c.x - 3.0f, c.y + 3.0f);
                break;
        }

        g.strokePath (p, stroke);
    };
    return renderTwoState (d);
}

} // namespace artwork
