// Main of the hosting test: it links JUCE's own plug-in hosting, not the plug-in's code, and
// loads the built bundles as any host would.
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#include "support/TestEnvironment.h"

namespace
{
struct AssertionFailingLogger final : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        // JUCE's VST3 plug-ins on Linux post their latency change from a message thread of their
        // own, which JUCE's host asserts against (and copes with).
        if (message.contains ("JUCE Assertion failure") && ! message.contains ("juce_VST3PluginFormat.cpp:3635"))
            ADD_FAILURE() << message;
    }
};
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Every plug-in instance writes its default preset under the documents folder, and LV2
    // hosting scans ~/.lv2: both go to a fresh folder, never the user's.
    const auto homeFolder = juce::File::createTempFile ("veltmoor-host-home");

    if (! homeFolder.createDirectory())
        return 1;

    const auto homePath = homeFolder.getFullPathName();
    testenv::set ("HOME", homePath.toRawUTF8());
    testenv::unset ("XDG_CONFIG_HOME");
    testenv::unset ("LV2_PATH");

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        AssertionFailingLogger logger;
        juce::Logger::setCurrentLogger (&logger);

        result = RUN_ALL_TESTS();

        juce::Logger::setCurrentLogger (nullptr);
    }

    homeFolder.deleteRecursively();
    return result;
}
