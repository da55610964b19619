#pragma once

#include <gtest/gtest.h>

#include "editor/OrvanelAudioProcessorEditor.h"
#include "processor/OrvanelAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "support/ScopedTempHome.h"

// A processor in a temporary home, and editors whose settings file lives in the home's settings
// folder (the test builds' override of the machine's shared file, /var/.VeltmoorV2/ as root).
class EditorTest : public ::testing::Test
{
protected:
    ScopedTempHome home;
    OrvanelAudioProcessor processor;

    // The editor's own options: they name the test's folder.
    static juce::PropertiesFile::Options settingsOptions()
    {
        return OrvanelAudioProcessorEditor::getWindowSettingsOptions();
    }

    juce::File settingsFile() const { return home.getSettingsFolder().getChildFile ("VeltmoorV2.settings"); }

    std::unique_ptr<OrvanelAudioProcessorEditor> openEditor()
    {
        return std::make_unique<OrvanelAudioProcessorEditor> (processor);
    }

    // Writes the raw text, as a hand-edited or damaged file would hold it.
    void storeSizeRatio (const juce::String& text) const
    {
        juce::PropertiesFile file (settingsOptions());
        file.setValue (OrvanelAudioProcessorEditor::sizeRatioKey, text);
        ASSERT_TRUE (file.save());
    }

    juce::String storedSizeRatio() const
    {
        juce::PropertiesFile file (settingsOptions());
        return file.getValue (OrvanelAudioProcessorEditor::sizeRatioKey);
    }

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    float parameterValue (const char* id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    void setParameter (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }
};

// Delivers posted messages (button clicks, asynchronous updates).
inline void runMessageLoop (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

template <typename ComponentType = juce::Component>
ComponentType* findChild (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return dynamic_cast<ComponentType*> (child);

    return nullptr;
}

template <typename ComponentType>
ComponentType* findChildOfType (juce::Component& parent, std::function<bool (ComponentType&)> accept = {})
{
    for (auto* child : parent.getChildren())
        if (auto* c = dynamic_cast<ComponentType*> (child))
            if (accept == nullptr || accept (*c))
                return c;

    return nullptr;
}

inline juce::ComboBox* findOversamplingBox (juce::Component& editor)
{
    return findChildOfType<juce::ComboBox> (editor, [] (juce::ComboBox& box)
                                            { return dynamic_cast<PresetBox*> (&box) == nullptr; });
}
