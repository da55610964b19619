#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

// What every libFuzzer target shares: JUCE running on the fuzzing thread (which becomes the
// message thread), a JUCE assertion treated as a crash, and one harness built before the first
// input and destroyed at exit.
namespace FuzzTarget
{
struct AbortingLogger final : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());

        if (message.contains ("JUCE Assertion failure"))
            std::abort();
    }
};

struct Environment
{
    Environment() { juce::Logger::setCurrentLogger (&logger); }
    ~Environment() { juce::Logger::setCurrentLogger (nullptr); }

    juce::ScopedJuceInitialiser_GUI juce;
    AbortingLogger logger;
};

// Built on first use and torn down by an exit handler registered after it, so the teardown runs
// before the destruction of the statics that JUCE creates on the way (static destructors run in
// the reverse order of construction, atexit handlers interleaved by registration).
template <typename Harness>
struct Instance
{
    static inline Environment* environment = nullptr;
    static inline Harness* harness = nullptr;

    static void destroy()
    {
        delete harness;
        harness = nullptr;
        delete environment;
        environment = nullptr;
    }
};

template <typename Harness>
Harness& harness()
{
    using Owner = Instance<Harness>;

    if (Owner::harness == nullptr)
    {
        Owner::environment = new Environment();
        Owner::harness = new Harness();
        std::atexit (&Owner::destroy);
    }

    return *Owner::harness;
}

template <typename Harness>
int runOne (const std::uint8_t* data, std::size_t size)
{
    const auto failure = harness<Harness>().run (data, size);

    if (failure.isNotEmpty())
    {
        std::fprintf (stderr, "==fuzz== check failed: %s\n", failure.toRawUTF8());
        std::abort();
    }

    return 0;
}
} // namespace FuzzTarget
