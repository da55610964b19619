#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include "support/TestEnvironment.h"

namespace
{
// JUCE_LOG_ASSERTIONS routes every jassert through the current logger: fail the running test.
struct AssertionFailingLogger final : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.contains ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // A test without a home of its own still never reads or writes the machine's window scale.
    const auto settings = juce::File::createTempFile ("veltmoor-settings");
    testenv::set ("VELTMOOR_SETTINGS_FOLDER", settings.getFullPathName().toRawUTF8());

    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        AssertionFailingLogger logger;
        juce::Logger::setCurrentLogger (&logger);

        result = RUN_ALL_TESTS();

        juce::Logger::setCurrentLogger (nullptr);
    }

    settings.deleteRecursively();
    return result;
}
