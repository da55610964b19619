/*
 * Renders the faceplate behind the editor as one fixed 1100 by 444 image. A per-pixel shader,
 * plateColour, first gives the whole plate its brushed metal, header and bottom-band tones and
 * rolled edge; a Graphics context then paints over it in order, so later layers cover earlier
 * ones: header text and rule, the lamp bezel, each knob's engraved scale, the centre-column
 * captions, the recessed windows and the four screws. Printer carries the Graphics and typeface so
 * every caption gets the same shadowed silk-screen look, and positions come from layout and
 * knobSpecs.
 */
#include "BackgroundArt.h"

namespace artwork
{

namespace
{
    // headerBottom and bottomBandTop set both the plate's shading bands and the engraved header
    // rule, so moving one moves both together.
    constexpr int width = 1100, height = 444;
    constexpr float bottomBandTop = 382.0f;
    constexpr float headerBottom = 88.0f;

    // Brushed anodised plate, darker in the bottom band, with a rolled edge all round.
    Col plateColour (float x, float y)
    {
        // Each pixel row seeds its noise with its own hash offset, so the texture runs in
        // horizontal streaks; a coarse term at x/55 and a fine one at x/7 are weighted 0.55 and
        // 0.45.
        const auto row = (int) y;
        const auto streaks = 0.55f * valueNoise (x / 55.0f + hash (row, 3) * 97.0f, row)
                             + 0.45f * valueNoise (x / 7.0f + hash (row, 5) * 53.0f, row + 9000);
        // The base tone darkens from 0.118 at the top to 0.104 at the bottom edge (y = 444).
        auto lum = 0.118f - 0.014f * (y / (float) height) + (streaks - 0.5f) * 0.02f;

        // Gentle falloff towards the ends, as if lit from above the middle.
        const auto across = (x - (float) width * 0.5f) / ((float) width * 0.5f);
        // across runs from -1 at the left edge to 1 at the right; the fourth power keeps the
        // middle flat: at x = 825, across = 0.5 and lum keeps 0.989 of itself, while the ends keep
        // 0.82.
        lum *= 1.0f - 0.18f * across * across * across * across;

        // A soft pool of light over the middle of the main panel.
        const auto pool = juce::Point<float> ((x - 550.0f) / 520.0f, (y - 150.0f) / 260.0f).getDistanceFromOrigin();
        // pool is 0 at (550, 150) and 1 on an ellipse with radii 520 and 260 around it, so the
        // boost is largest at that point and shrinks outward.
        lum += 0.018f * (1.0f - smoothstep (0.0f, 1.0f, pool));

        // The order of this chain matters: the band test comes before the groove test, so only
        // rows just above 382 get the dark 0.03 line, and the next test then overrides the first
        // 1.2 rows of the band with a lit 0.2 edge.
        if (y < headerBottom)
            lum *= 0.82f;
        else if (y > bottomBandTop)
            lum *= 0.68f;
        else if (y > bottomBandTop - 1.5f)
            lum = 0.03f;
        if (y > bottomBandTop && y < bottomBandTop + 1.2f)
            lum = 0.2f;

        // Rolled edge of the faceplate.
        const auto edge = juce::jmin (juce::jmin (x, (float) width - x), juce::jmin (y, (float) height - y));

        // Within 3 pixels of any side the rolled edge replaces every earlier tone; both formulas
        // reach 0.11 at edge = 3, so the edge meets the plate without a visible step.
        if (edge < 3.0f)
        {
            // Only top and left faces catch the light; a corner that also touches the right or
            // bottom side counts as shaded.
            const auto facingLight = (y < 3.0f || x < 3.0f) && ! (y > (float) height - 3.0f || x > (float) width - 3.0f);
            lum = facingLight ? 0.2f - 0.03f * edge : 0.05f + 0.02f * edge;
        }

        // A small warm tint: red up 3 percent, blue down 5 percent.
        return Col::opaque (lum * 1.03f, lum, lum * 0.95f);
    }

    // Holds a reference to the Graphics, so a Printer must not outlive the Graphics it was built
    // with.
    struct Printer
    {
        juce::Graphics& g;
        juce::Typeface::Ptr typeface;

        juce::Font font (float size, float kerning = 0.06f) const
        {
            return juce::Font (typeface).withHeight (size).withExtraKerningFactor (kerning);
        }

        // Silk-screen print with a faint dark lift under it, which keeps it legible at half size.
        void text (const juce::String& s, juce::Point<float> centre, float size, juce::Colour colour,
                   juce::Justification justification = juce::Justification::centred, float kerning = 0.06f) const
        {
            const auto f = font (size, kerning);
            // The box is 4 pixels wider than the string and twice the font size tall, centred on
            // centre.y; the justification decides whether centre.x is the box's right edge, left
            // edge or middle.
            const auto w = f.getStringWidthFloat (s) + 4.0f;
            juce::Rectangle<float> area;

            if (justification.testFlags (juce::Justification::right))
                area = { centre.x - w, centre.y - size, w, size * 2.0f };
            else if (justification.testFlags (juce::Justification::left))
                area = { centre.x, centre.y - size, w, size * 2.0f };
            else
                area = { centre.x - w * 0.5f, centre.y - size, w, size * 2.0f };

            g.setFont (f);
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            // The shadow copy goes first, one pixel lower, so the coloured text lands on top and
            // the dark copy shows only beneath it.
            g.drawText (s, area.translated (0.0f, 1.0f), justification, false);
            g.setColour (colour);
            g.drawText (s, area, justification, false);
        }
    };

    void engravedRing (juce::Graphics& g, juce::Point<float> c, float radius, float thickness, float from, float to)
    {
        // A faint lit lip below the groove, then the groove itself.
        juce::Path lip;
        // The lip is drawn 0.8 pixels lower and the groove over it, so only a sliver of lit lip
        // shows along the lower side.
        lip.addCentredArc (c.x, c.y + 0.8f, radius, radius, 0.0f, from, to, true);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.strokePath (lip, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        juce::Path groove;
        groove.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
        g.setColour (juce::Colour (0xff070707));
        g.strokePath (groove, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void knobScale (const Printer& print, const KnobSpec& knob)
    {
        auto& g = print.g;
        const auto& k = *knob.geometry;
        const auto c = knob.bounds.toFloat().getCentre();

        // A ring of light under the knob: the plate around it is slightly polished.
        {
            juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.045f), c.x, c.y,
                                        juce::Colours::transparentWhite, c.x, c.y + k.majorOuter + 8.0f, true);
            g.setGradientFill (sheen);
            g.fillEllipse (juce::Rectangle<float> (2.0f * (k.majorOuter + 8.0f), 2.0f * (k.majorOuter + 8.0f)).withCentre (c));
        }

        engravedRing (g, c, k.arcRadius, k.arcWidth + 1.8f, sweepStart, sweepStart + sweepLength);

        // numberRadius picks one of three sizes: above 60 a large scale with 40 minor divisions
        // and thicker strokes, above 0 a numbered scale with 20, and 0 an unnumbered scale with
        // 10.
        const auto minorCount = k.numberRadius > 60.0f ? 40 : (k.numberRadius > 0.0f ? 20 : 10);

        // The loop runs to minorCount inclusive, so both ends of the sweep get a tick: 41 ticks
        // for a large scale.
        for (int i = 0; i <= minorCount; ++i)
        {
            const auto dir = direction (angleFor ((float) i / (float) minorCount));
            g.setColour (palette::printDim.withAlpha (0.8f));
            g.drawLine ({ c + dir * k.tickInner, c + dir * k.tickOuter }, k.numberRadius > 60.0f ? 1.3f : 1.0f);
        }

        for (const auto& mark : knob.marks)
        {
            const auto angle = angleFor (mark.proportion);
            const auto dir = direction (angle);
            g.setColour (palette::print);
            g.drawLine ({ c + dir * k.tickInner, c + dir * k.majorOuter }, k.numberRadius > 60.0f ? 2.0f : 1.5f);

            // Numbers are printed only on scales with a number radius, and without kerning so
            // digits sit tight.
            if (mark.text.isNotEmpty() && k.numberRadius > 0.0f)
                print.text (mark.text, c + dir * k.numberRadius, k.numberHeight, palette::scale, juce::Justification::centred, 0.0f);
        }

        // The title above or below the scale.
        const auto large = k.numberRadius > 60.0f;
        const auto titleSize = large ? 17.0f : (k.numberRadius > 0.0f ? 14.0f : 12.0f);
        const auto kerning = k.numberRadius > 0.0f ? 0.08f : 0.03f;
        float offset;

        // Above the knob the title clears the number ring if there is one, otherwise the major
        // ticks; below it a large knob uses a fixed 96-pixel drop.
        if (knob.labelAbove)
            offset = -(k.numberRadius > 0.0f ? k.numberRadius + k.numberHeight * 0.5f + titleSize * 0.5f + 3.0f
                                             : k.majorOuter + titleSize * 0.5f + 3.0f);
        else
            offset = large ? 96.0f : k.majorOuter + titleSize * 0.5f + 7.0f;

        print.text (knob.label, { c.x, c.y + offset }, titleSize, palette::print, juce::Justification::centred, kerning);
    }

    // A dark recessed window for a transparent combo box.
    void field (juce::Graphics& g, juce::Rectangle<float> r)
    {
        // Layers, in order: a faint white lift one pixel lower, a black rim, the glass gradient, a
        // top inner shadow fading over 6 pixels, and an amber hairline inset half a pixel so its
        // stroke stays inside the window.
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.fillRoundedRectangle (r.translated (0.0f, 1.0f).expanded (1.0f), 5.0f);
        g.setColour (juce::Colour (0xff000000));
        g.fillRoundedRectangle (r.expanded (1.0f), 5.0f);

        juce::ColourGradient glass (juce::Colour (0xff0c0d0e), r.getX(), r.getY(), juce::Colour (0xff070708), r.getX(), r.getBottom(), false);
        g.setGradientFill (glass);
        g.fillRoundedRectangle (r, 4.0f);

        // Inner shadow along the top edge.
        juce::ColourGradient shade (juce::Colours::black.withAlpha (0.8f), r.getX(), r.getY(), juce::Colours::transparentBlack, r.getX(), r.getY() + 6.0f, false);
        g.setGradientFill (shade);
        g.fillRoundedRectangle (r, 4.0f);

        g.setColour (palette::amber.withAlpha (0.07f));
        g.drawRoundedRectangle (r.reduced (0.5f), 4.0f, 1.0f);
    }

    void screw (juce::Graphics& g, juce::Point<float> c, float angle)
    {
        const auto r = 6.0f;
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        // A drop shadow 0.8 pixels lower and 2 pixels wider than the head, then the metal head lit
        // from its upper left.
        g.fillEllipse (juce::Rectangle<float> (2.0f * r + 2.0f, 2.0f * r + 2.0f).withCentre (c.translated (0.0f, 0.8f)));
        juce::ColourGradient metal (juce::Colour (0xff8a8681), c.x - r * 0.6f, c.y - r * 0.8f, juce::Colour (0xff2c2b29), c.x + r * 0.6f, c.y + r, true);
        g.setGradientFill (metal);
        g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c));

        const auto d = direction (angle) * (r * 0.75f);
        g.setColour (juce::Colour (0xff141312));
        // The slot runs along angle across three quarters of the radius either way, with a faint
        // lit copy one pixel lower.
        g.drawLine ({ c - d, c + d }, 1.6f);
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.drawLine ({ c - d + juce::Point<float> (0.0f, 1.0f), c + d + juce::Point<float> (0.0f, 1.0f) }, 0.8f);
    }

    void engravedLine (juce::Graphics& g, float x1, float y1, float x2, float y2)
    {
        g.setColour (juce::Colours::black.withAlpha (0.75f));
        g.drawLine (x1, y1, x2, y2, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.drawLine (x1, y1 + 1.0f, x2, y2 + 1.0f, 1.0f);
    }
}

juce::Image renderBackground (const juce::Typeface::Ptr& typeface)
{
    auto image = newImage (width, height);
    // The plate is shaded into the image before any Graphics drawing, since shading sets each
    // pixel and would otherwise erase what was drawn.
    shadeArea (image, { 0, 0, width, height }, 2, plateColour);

    juce::Graphics g (image);
    const Printer print { g, typeface };

    // Header: maker, name and kind of the unit.
    print.text ("VELTMOOR", { 40.0f, 40.0f }, 26.0f, palette::print, juce::Justification::centredLeft, 0.22f);
    // The model mark starts 12 pixels after the maker's name, measured with the same font and
    // kerning so the gap holds whatever the typeface.
    print.text ("V2", { 40.0f + print.font (26.0f, 0.22f).getStringWidthFloat ("VELTMOOR") + 12.0f, 40.0f }, 26.0f,
                palette::amber, juce::Justification::centredLeft, 0.1f);
    print.text ("QUORLANE", { 42.0f, 66.0f }, 11.0f, palette::printDim, juce::Justification::centredLeft, 0.45f);
    print.text ("Compressor  /  Saturator", { 1060.0f, 40.0f }, 13.0f, palette::printDim, juce::Justification::centredRight, 0.12f);
    engravedLine (g, 3.0f, headerBottom, 1097.0f, headerBottom);

    // Gain-reduction lamp: a bezel ring printed round it and its caption.
    {
        const auto c = layout::led.toFloat().getCentre();
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        // A 62-pixel dark disc 1.5 pixels below the lamp centre forms its bezel shadow.
        g.fillEllipse (juce::Rectangle<float> (62.0f, 62.0f).withCentre (c.translated (0.0f, 1.5f)));
        print.text ("Gain Reduction", { c.x - 40.0f, c.y }, 12.0f, palette::printDim, juce::Justification::centredRight, 0.1f);
    }

    for (const auto& knob : knobSpecs())
        knobScale (print, knob);

    // Centre column.
    print.text ("Main Power", { layout::power.toFloat().getCentreX(), (float) layout::power.getY() - 9.0f }, 13.0f, palette::print);
    print.text ("Phase", { layout::phase.toFloat().getCentreX(), (float) layout::phase.getBottom() + 9.0f }, 12.5f, palette::print);

    const std::pair<juce::Rectangle<int>, const char*> types[] = {
        { layout::typeA, "Type I" }, { layout::typeB, "Type II" }, { layout::typeC, "Type III" }, { layout::typeD, "Type IV" }
    };

    // All four type captions share y = 370, just above the bottom band at 382.
    for (const auto& [bounds, name] : types)
        print.text (name, { bounds.toFloat().getCentreX(), 370.0f }, 12.5f, palette::print);

    print.text ("Attack", { layout::attack.toFloat().getCentreX(), (float) layout::attack.getY() - 9.0f }, 13.0f, palette::print);

    // Bottom band: preset window with its buttons, the oversampling window.
    field (g, layout::presetBox.toFloat().reduced (1.0f, 2.0f));
    print.text ("Preset", { (float) layout::presetBox.getX() - 10.0f, layout::presetBox.toFloat().getCentreY() }, 13.0f,
                palette::print, juce::Justification::centredRight);

    {
        // The backing strip spans from the previous button to the delete button, using the top 16
        // pixels of each and grown by 4 on every side.
        const auto strip = layout::previousButton.withHeight (16).getUnion (layout::deleteButton.withHeight (16)).toFloat().expanded (4.0f, 4.0f);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRoundedRectangle (strip, 5.0f);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.drawRoundedRectangle (strip.translated (0.0f, 0.5f), 5.0f, 1.0f);
    }

    field (g, layout::oversampling.toFloat().reduced (1.0f, 1.0f));
    print.text ("OverSampling", { (float) layout::oversampling.getX() - 10.0f, layout::oversampling.toFloat().getCentreY() }, 13.0f,
                palette::print, juce::Justification::centredRight);

    // Each screw sits 16 pixels in from a corner (1100 - 16 = 1084, 444 - 16 = 428), each slot at
    // its own angle.
    screw (g, { 16.0f, 16.0f }, 0.4f);
    screw (g, { 1084.0f, 16.0f }, 1.3f);
    screw (g, { 16.0f, 428.0f }, 2.1f);
    screw (g, { 1084.0f, 428.0f }, 0.9f);

    return image;
}

} // namespace artwork
