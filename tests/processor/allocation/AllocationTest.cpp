// Counts every heap allocation made on the test thread while processBlock runs. Linked into its
// own executable: the replaced operator new and the wrapped malloc family are global.
#include "../ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>

#include <pthread.h>

namespace
{
// Thread-local, so allocations and locks on other threads, such as the message thread, are never
// counted. Counting is on only while a CountAllocations object is alive on this thread.
thread_local bool counting = false;
// Atomic because the wrapped functions can run on any thread while the test thread reads the
// totals.
std::atomic<int> allocations { 0 };
std::atomic<int> locks { 0 };

// A size of 0 becomes 1, so operator new still returns a distinct, non-null pointer. Null is
// returned only when malloc fails.
void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;

    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;

    // posix_memalign needs an alignment that is a multiple of sizeof(void*), so smaller requests
    // are raised. A zero size becomes one alignment unit.
    const auto align = juce::jmax ((std::size_t) alignment, sizeof (void*));
    void* p = nullptr;
    // Returns null on failure, and the throwing forms of operator new turn that into
    // std::bad_alloc.
    return posix_memalign (&p, align, size == 0 ? align : size) == 0 ? p : nullptr;
}

// Each scope resets both counters to zero and turns counting on. Leaving the scope turns counting
// off but keeps the totals.
struct CountAllocations
{
    CountAllocations() { allocations = 0; locks = 0; counting = true; }
    ~CountAllocations() { counting = false; }
};
} // namespace

// The throwing forms throw bad_alloc when allocation returns null. The nothrow forms below pass
// the null on instead.
void* operator new (std::size_t size) { if (auto* p = allocate (size)) return p; throw std::bad_alloc(); }
void* operator new[] (std::size_t size) { if (auto* p = allocate (size)) return p; throw std::bad_alloc(); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { if (auto* p = allocateAligned (size, a)) return p; throw std::bad_alloc(); }
void* operator new[] (std::size_t size, std::align_val_t a) { if (auto* p = allocateAligned (size, a)) return p; throw std::bad_alloc(); }
// Every delete form calls free, because both allocation paths hand out memory from malloc or
// posix_memalign, which free releases.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

// JUCE's HeapBlock calls malloc directly; the link wraps the malloc family of our code and JUCE's.
extern "C"
{
// With the linker's wrap option, calls to malloc go to __wrap_malloc, and __real_malloc names the
// original.
void* __real_malloc (std::size_t);
void* __real_calloc (std::size_t, std::size_t);
void* __real_realloc (void*, std::size_t);
int __real_pthread_mutex_lock (pthread_mutex_t*);
int __real_pthread_mutex_trylock (pthread_mutex_t*);

void* __wrap_malloc (std::size_t size)
{
    if (counting)
        ++allocations;

    return __real_malloc (size);
}

void* __wrap_calloc (std::size_t count, std::size_t size)
{
    if (counting)
        ++allocations;

    return __real_calloc (count, size);
}

// Counted even when realloc only shrinks a block, because it may still move the block.
void* __wrap_realloc (void* p, std::size_t size)
{
    if (counting)
        ++allocations;

    return __real_realloc (p, size);
}

// A lock on the audio thread can wait on any other thread: std::mutex and JUCE's CriticalSection
// both end here.
int __wrap_pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // Counted whether or not the lock is contended, so any lock taken during processing fails the
    // zero-lock check.
    if (counting)
        ++locks;

    return __real_pthread_mutex_lock (mutex);
}

int __wrap_pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    // A trylock is counted too, so code that only tries a lock still fails that check.
    if (counting)
        ++locks;

    return __real_pthread_mutex_trylock (mutex);
}
}

using namespace processor_test;

namespace
{
// Stands in for a plug-in wrapper, which listens to the processor: a call that reaches it from
// processBlock is a call out of the audio thread, and like JUCE's VST3 wrapper it answers a
// change with a message to the message thread (a posted message locks and may allocate).
struct WrapperListener final : juce::AudioProcessorListener, private juce::AsyncUpdater
{
    // Cancels any pending update, so the message thread never delivers handleAsyncUpdate to a
    // destroyed listener.
    ~WrapperListener() override { cancelPendingUpdate(); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        // Any parameter notice during a counted scope means the processor called out from
        // processBlock.
        if (counting)
            ++callsFromProcessing;
    }

    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (counting)
            ++callsFromProcessing;

        // Only a latency change posts a message. The latency is read here so the test can compare
        // it with the processor's value.
        if (details.latencyChanged)
        {
            latency = processor->getLatencySamples();
            triggerAsyncUpdate();
        }
    }

    // Runs on the message thread. JUCE combines repeated triggers into one callback, which is why
    // exactly one restart is expected.
    void handleAsyncUpdate() override { ++restarts; }

    int callsFromProcessing = 0;
    // -1 means no latency change has been heard.
    int latency = -1;
    int restarts = 0;
};
} // namespace

TEST (Allocation, TheCounterSeesAllocations)
{
    // A static volatile sink, so the compiler cannot remove the allocations as unused.
    static void* volatile sink = nullptr;

    struct Case { const char* what; std::function<void()> allocate; };

    const Case cases[] = {
        { "operator new", [] { sink = ::operator new (16); ::operator delete (sink); } },
        { "malloc", [] { sink = std::malloc (16); std::free (sink); } },
        { "JUCE's heap block", [] { juce::MemoryBlock block (1000); sink = block.getData(); } },
        { "a growing audio buffer", [] { juce::AudioBuffer<float> buffer (2, 64); buffer.setSize (2, 4096); sink = buffer.getWritePointer (0); } },
    };

    for (const auto& c : cases)
    {
        CountAllocations count;
        c.allocate();
        EXPECT_GE (allocations.load(), 1) << c.what;
    }
}

TEST (Allocation, TheCounterSeesLocks)
{
    std::mutex mutex;
    juce::CriticalSection section;

    {
        CountAllocations count;
        { const std::lock_guard<std::mutex> guard (mutex); }
        EXPECT_GE (locks.load(), 1) << "std::mutex";
    }

    {
        CountAllocations count;
        { const juce::ScopedLock guard (section); }
        EXPECT_GE (locks.load(), 1) << "juce::CriticalSection";
    }
}

TEST (Allocation, ProcessingAllocatesNothingAfterWarmUp)
{
    for (int numChannels : { 1, 2 })
    {
        for (int os = 0; os < 4; ++os)
        {
            PreparedProcessor p (48000.0, 512, numChannels, os);
            auto& proc = *p.processor;
            WrapperListener host;
            proc.addListener (&host);
            setParameter (proc, "knob2", 14.0f);

            const auto input = makeSignal (numChannels, 4 * 512, 48000.0, 0.9f);
            auto buffer = input;
            // Edge cases next to the normal 512 samples: a block four times the prepared size, an
            // odd length of 77 and an empty block.
            juce::AudioBuffer<float> longBlock (numChannels, 4 * 512), oddBlock (numChannels, 77), noBlock (numChannels, 0);
            juce::MidiBuffer midi;
            // Cleared, so the odd block holds silence and not leftover memory.
            oddBlock.clear();

            auto processAll = [&]
            {
                // Passing true keeps the existing storage, so copying the input does not allocate
                // inside the counted scope.
                buffer.makeCopyOf (input, true);
                // Refers to the first 512 samples of buffer without owning them, so making it does
                // not allocate.
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, 0, 512);
                proc.processBlock (block, midi);
                longBlock.makeCopyOf (input, true);
                proc.processBlock (longBlock, midi);
                proc.processBlock (oddBlock, midi);
                proc.processBlock (noBlock, midi);
                proc.processBlockBypassed (block, midi);
            };

            // Lets first-use allocations happen before any counted scope starts.
            processAll(); // warm-up

            // New cut-offs, mix, gains, curve, attack and polarity between blocks.
            for (const auto& [id, value] : { std::pair { "knob3", 150.0f }, { "knob4", 11000.0f }, { "knob5", 300.0f },
                                             { "knob6", 9000.0f }, { "knob7", 60.0f }, { "knob1", -3.0f },
                                             { "knob8", -2.0f }, { "TypeD power", 1.0f }, { "AttacK power", 0.0f },
                                             { "phasE power", 1.0f } })
            {
                // The change is made before counting starts, so only the processing that picks it
                // up is measured.
                setParameter (proc, id, value);
                CountAllocations count;
                processAll();
                ASSERT_EQ (allocations.load(), 0) << "channels " << numChannels << " os " << os << " after " << id;
                ASSERT_EQ (locks.load(), 0) << "channels " << numChannels << " os " << os << " after " << id;
            }

            // Switching the factor at run time, with the host listening for the latency.
            const auto latencyBefore = proc.getLatencySamples();
            // Steps to the next factor, and index 3 wraps to 0.
            setParameter (proc, "os", (float) ((os + 1) % 4));

            {
                CountAllocations count;
                processAll();
                EXPECT_EQ (allocations.load(), 0) << "channels " << numChannels << " switch from os " << os;
                EXPECT_EQ (locks.load(), 0) << "channels " << numChannels << " switch from os " << os;
            }

            EXPECT_EQ (host.callsFromProcessing, 0) << "channels " << numChannels << " switch from os " << os;

            // The host still hears of a new latency, from the message thread. (4x and 8x may
            // have the same.)
            const auto changed = proc.getProcessingLatencySamples() != latencyBefore;

            // Runs the message loop in 5 ms slices, up to 500 times, and stops at the first
            // restart.
            for (int tick = 0; tick < 500 && changed && host.restarts == 0; ++tick)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            EXPECT_EQ (host.restarts, changed ? 1 : 0) << "channels " << numChannels << " switch from os " << os;
            EXPECT_EQ (host.latency, changed ? proc.getProcessingLatencySamples() : -1) << "channels " << numChannels << " switch from os " << os;
            // After the message thread has run, the latency reported to the host matches the
            // latency processing uses.
            EXPECT_EQ (proc.getLatencySamples(), proc.getProcessingLatencySamples());
            proc.removeListener (&host);
        }
    }
}
