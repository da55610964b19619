// The built LV2 bundle's description, read as a host reads the text.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace
{
// Holds what the parser read from one parameter statement; describedParameters sets minimum,
// maximum and default to NaN when their line is missing, so the defaults here never stand in for a
// real value.
struct DescribedParameter
{
    juce::String label;
    double minimum = 0.0, maximum = 1.0, defaultValue = 0.0;
    bool enumeration = false;
    std::vector<double> points;
};

// The number after `key` on the line that starts with it, if any line of the block does.
std::optional<double> numberAfter (const juce::StringArray& lines, const juce::String& key)
{
    // The key must be followed by a space, so only the exact predicate matches. The first matching
    // line wins. For "lv2:minimum 0.5 ;" the rest after trimming is "0.5 ;", and getDoubleValue
    // reads its leading number, 0.5.
    for (const auto& line : lines)
        if (line.trim().startsWith (key + " "))
            return line.trim().substring (key.length()).trim().getDoubleValue();

    return std::nullopt;
}

// JUCE writes one statement per parameter, separated by blank lines.
std::vector<DescribedParameter> describedParameters (const juce::File& ttl)
{
    // Statements are split at blank lines, and each one is collected into block until finish
    // parses it.
    std::vector<DescribedParameter> result;
    juce::StringArray lines;
    lines.addLines (ttl.loadFileAsString());

    juce::StringArray block;
    // Only blocks that declare "a lv2:Parameter" become entries; every other block (prefixes,
    // ports, the plug-in itself) is dropped. The block is cleared in both cases.
    const auto finish = [&]
    {
        if (block.joinIntoString ("\n").contains ("a lv2:Parameter"))
        {
            DescribedParameter p;

            // The first rdfs:label wins. The label is the text between the first and the last
            // double quote, so `rdfs:label "Smash" ;` gives Smash.
            for (const auto& line : block)
                if (line.trim().startsWith ("rdfs:label") && p.label.isEmpty())
                    p.label = line.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false);

            // A missing bound becomes NaN, and NaN fails every comparison, so the range checks in
            // the test fail rather than pass on made-up numbers.
            p.minimum = numberAfter (block, "lv2:minimum").value_or (std::nan (""));
            p.maximum = numberAfter (block, "lv2:maximum").value_or (std::nan (""));
            p.defaultValue = numberAfter (block, "lv2:default").value_or (std::nan (""));
            p.enumeration = block.joinIntoString ("\n").contains ("lv2:enumeration");

            // substring (10) skips the ten characters of "rdf:value ", so "rdf:value 2.0 ;" gives
            // 2.0. Points keep the order in which they appear in the file.
            for (const auto& line : block)
                if (line.trim().startsWith ("rdf:value "))
                    p.points.push_back (line.trim().substring (10).getDoubleValue());

            result.push_back (p);
        }

        block.clear();
    };

    for (const auto& line : lines)
    {
        if (line.trim().isEmpty())
            finish();
        else
            block.add (line);
    }

    // Flushes the last statement when the file does not end with a blank line.
    finish();
    return result;
}
} // namespace

// A host's generic control offers a choice by its scale points and sends the point's value, in
// the units of the parameter's range.
TEST (Lv2Description, ScalePointsAreEvenStepsOverEachParametersRange)
{
    const auto ttl = juce::File (VELTMOOR_LV2_BUNDLE).getChildFile ("dsp.ttl");
    ASSERT_TRUE (ttl.existsAsFile()) << ttl.getFullPathName();

    const auto parameters = describedParameters (ttl);
    ASSERT_EQ (parameters.size(), 16u);

    int enumerations = 0;

    for (const auto& p : parameters)
    {
        SCOPED_TRACE (p.label);
        ASSERT_LT (p.minimum, p.maximum);
        EXPECT_GE (p.defaultValue, p.minimum);
        EXPECT_LE (p.defaultValue, p.maximum);

        if (! p.enumeration)
        {
            EXPECT_TRUE (p.points.empty());
            continue;
        }

        ++enumerations;
        ASSERT_GE (p.points.size(), 2u);
        // Points must lie evenly from minimum to maximum. For OverSampling, with range 0 to 3 and
        // four points, step = 3 / 3 = 1, which gives 0, 1, 2, 3; a switch with range 0 to 1 and
        // two points gets 0 and 1.
        const auto step = (p.maximum - p.minimum) / (double) (p.points.size() - 1);

        for (size_t i = 0; i < p.points.size(); ++i)
            EXPECT_DOUBLE_EQ (p.points[i], p.minimum + (double) i * step) << "point " << i;

        EXPECT_NE (std::find (p.points.begin(), p.points.end(), p.defaultValue), p.points.end())
            << "the default is one of the points";
    }

    // Seven switches and the oversampling choice.
    EXPECT_EQ (enumerations, 8);

    const auto os = std::find_if (parameters.begin(), parameters.end(),
                                  [] (const auto& p) { return p.label == "OverSampling"; });
    ASSERT_NE (os, parameters.end());
    EXPECT_EQ (os->points, (std::vector<double> { 0.0, 1.0, 2.0, 3.0 }));
}

// Hosts file a plug-in by its class; the bare lv2:Plugin lands under no category.
TEST (Lv2Description, ThePluginIsACompressorWithTheProjectsLicence)
{
    const auto ttl = juce::File (VELTMOOR_LV2_BUNDLE).getChildFile ("dsp.ttl");
    ASSERT_TRUE (ttl.existsAsFile()) << ttl.getFullPathName();

    juce::StringArray lines;
    lines.addLines (ttl.loadFileAsString());

    // The string literals join into one, and indexOf needs a whole line that is exactly that,
    // untrimmed.
    const auto start = lines.indexOf ("<" VELTMOOR_LV2_URI ">");
    ASSERT_GE (start, 0);

    juce::StringArray statement;

    // The statement runs up to the next blank line. Lines are trimmed so that contains can compare
    // whole lines exactly.
    for (int i = start + 1; i < lines.size() && lines[i].trim().isNotEmpty(); ++i)
        statement.add (lines[i].trim());

    EXPECT_TRUE (statement.contains ("a lv2:Plugin , lv2:CompressorPlugin ;")) << statement.joinIntoString ("\n");

    const juce::String licence (VELTMOOR_LICENSE_URI);
    const auto licences = statement.joinIntoString ("\n").contains ("doap:license");

    // When the configured licence URI is empty, the description must not claim any licence at all.
    if (licence.isEmpty())
        EXPECT_FALSE (licences) << "no licence is configured, so none is claimed";
    else
        EXPECT_TRUE (statement.contains ("doap:license <" + licence + "> ;")) << statement.joinIntoString ("\n");
}
