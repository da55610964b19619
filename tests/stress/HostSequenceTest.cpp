// Call sequences that real hosts produce, as a table: every row must give finite output and
// meters, and after every block a latency that matches the oversampling choice.
#include "processor/OrvanelAudioProcessor.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr int numOversamplingChoices = 4;

// Drives one processor the way a host does, and checks the latency after each prepare and each
// block. The home member is declared before the processor, so it is constructed first and
// destroyed last.
class HostRun
{
public:
    // The same canonical set goes on the input and output bus (1 gives mono, 2 stereo). A failed
    // ASSERT_TRUE returns only from this helper, so the calling row runs on.
    void setChannels (int numChannels)
    {
        const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }

    // Rate and block size are kept so that expectedLatency can size its reference oversampler to
    // match. The rate details are set before prepareToPlay, in the order a host uses.
    void prepare (double rate, int maximumBlockSize)
    {
        sampleRate = rate;
        maximumBlock = maximumBlockSize;
        processor.setRateAndBufferSizeDetails (rate, maximumBlockSize);
        processor.prepareToPlay (rate, maximumBlockSize);
        checkLatency ("after preparing");
    }

    void release() { processor.releaseResources(); }

    void set (const juce::String& id, float normalisedValue)
    {
        processor.getValueTreeState().getParameter (id)->setValueNotifyingHost (normalisedValue);
    }

    // The choice index is spread over 0..1 by dividing by the last index. Index 2 gives 2/3, and
    // the raw value read back in expectedLatency is 2 again.
    void setOversampling (int index) { set ("os", (float) index / (float) (numOversamplingChoices - 1)); }

    // Every knob (the eight continuous parameters) at one end of its range.
    void setKnobs (float normalisedValue)
    {
        for (int knob = 1; knob <= 8; ++knob)
            set ("knob" + juce::String (knob), normalisedValue);
    }

    // Each channel is filled with noise in [-0.5, 0.5). A block of 0 samples leaves every loop
    // empty but still goes through processBlock and the checks.
    void process (int numSamples)
    {
        const auto numChannels = processor.getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, random.nextFloat() - 0.5f);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        ++blocksProcessed;

        const auto where = "block " + juce::String (blocksProcessed) + " of " + juce::String (numSamples)
                         + " samples, " + juce::String (numChannels) + " channel(s)";

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                {
                    ADD_FAILURE() << "non-finite output at sample " << i << ", " << where;
                    // One report is enough for a block. Returning here also skips the meter and
                    // latency checks for that block.
                    return;
                }

        // The meters are atomics, so each one is read once with load() before testing it.
        auto finite = [] (const std::atomic<float>& value) { return std::isfinite (value.load()); };
        EXPECT_TRUE (finite (processor.gainReductionMeter)) << where;

        // Only entries 0 and 1 of each meter array are read.
        for (const auto* pairs : { processor.meterLevelsA, processor.meterLevelsB })
            for (int i = 0; i < 2; ++i)
                EXPECT_TRUE (finite (pairs[i].primaryLevel) && finite (pairs[i].secondaryLevel)) << where;

        checkLatency (where);
    }

    int blocksProcessed = 0;

private:
    // The latency of the chosen factor, from an oversampler built the way the plug-in builds its
    // own (half-band polyphase IIR, maximum quality, fractional latency), truncated.
    int expectedLatency()
    {
        // The raw value of "os" is the choice index itself. It is also used as the exponent, so
        // index 3 means a factor of 8.
        const auto index = (int) processor.getValueTreeState().getRawParameterValue ("os")->load();

        // With no oversampling, no reference is built and zero latency is expected.
        if (index == 0)
            return 0;

        juce::dsp::Oversampling<float> reference ((size_t) processor.getTotalNumOutputChannels(), (size_t) index,
                                                  juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                  true, false);
        // The reference is sized for the up-sampled block: 512 << 2 gives 2048. jmax keeps a
        // preparation for 0 samples from sizing it for nothing. The float latency is truncated by
        // the int cast.
        reference.initProcessing ((size_t) juce::jmax (1, maximumBlock) << index);
        return (int) reference.getLatencyInSamples();
    }

    void checkLatency (const juce::String& where)
    {
        // What the audio path runs at, and what the host hears once the message thread has run.
        EXPECT_EQ (processor.getProcessingLatencySamples(), expectedLatency()) << where;
        processor.reportPendingLatency();
        EXPECT_EQ (processor.getLatencySamples(), expectedLatency()) << where;
    }

    ScopedTempHome home;
    OrvanelAudioProcessor processor;
    // A fixed seed gives every run the same noise.
    juce::Random random { 42 };
    double sampleRate = 0.0;
    int maximumBlock = 0;
};

struct HostSequence
{
    const char* name;
    std::function<void (HostRun&)> run;
};

// 2048 is four times the maximum that processOddBlockSizes prepares for, and 0 is an empty block.
const std::initializer_list<int> oddBlockSizes { 0, 1, 17, 512, 2048 };

// Blocks of 0, 1, 17, the prepared maximum and four times it, at every oversampling choice.
void processOddBlockSizes (HostRun& host)
{
    host.prepare (48000.0, 512);

    for (int os = 0; os < numOversamplingChoices; ++os)
    {
        host.setOversampling (os);

        for (auto size : oddBlockSizes)
            host.process (size);
    }
}

// Each row gets a fresh HostRun from the test body, so no state carries over from one row to the
// next.
const HostSequence hostSequences[] = {
    { "RateChangesWithoutRelease", [] (HostRun& host)
      {
          // The rates run from 8000 to 192000, and there is no release between preparations.
          for (auto rate : { 44100.0, 96000.0, 22050.0, 192000.0, 8000.0, 48000.0 })
          {
              host.prepare (rate, 512);

              for (int os = 0; os < numOversamplingChoices; ++os)
              {
                  host.setOversampling (os);
                  host.process (512);
              }
          }
      } },
    { "ReleaseAndPrepareAgain", [] (HostRun& host)
      {
          // Oversampling is chosen before the first prepare, so that prepare's latency check
          // already expects factor 4.
          host.setOversampling (2);

          for (int round = 0; round < 3; ++round)
          {
              host.prepare (48000.0, 256);
              host.process (256);
              host.process (100);
              host.release();
          }

          // After the rounds, a new rate and a larger maximum than before are prepared.
          host.prepare (44100.0, 1024);
          host.process (1024);
      } },
    { "OddBlockSizesStereo", [] (HostRun& host) { processOddBlockSizes (host); } },
    { "OddBlockSizesMono", [] (HostRun& host)
      {
          host.setChannels (1);
          processOddBlockSizes (host);
      } },
    { "LayoutChangesBetweenPreparations", [] (HostRun& host)
      {
          // Index 3, factor 8. Each layout change falls between a release and the next prepare,
          // and each second block of 300 samples is longer than the prepared 128.
          host.setOversampling (3);

          for (auto channels : { 2, 1, 2, 1 })
          {
              host.release();
              host.setChannels (channels);
              host.prepare (44100.0, 128);
              host.process (128);
              host.process (300);
          }
      } },
    { "PreparedForOneSample", [] (HostRun& host)
      {
          // Blocks of 4 samples go past the prepared maximum of 1.
          host.prepare (48000.0, 1);

          for (int os = 0; os < numOversamplingChoices; ++os)
          {
              host.setOversampling (os);
              host.process (1);
              host.process (4);
          }
      } },
    { "PreparedForZeroSamples", [] (HostRun& host)
      {
          // expectedLatency treats this maximum as 1 when it builds its reference.
          host.prepare (48000.0, 0);
          host.process (0);
          host.process (64);
      } },
    { "OversamplingSwitchedEveryBlock", [] (HostRun& host)
      {
          host.prepare (48000.0, 512);

          for (int block = 0; block < 64; ++block)
          {
              // Blocks 0 to 5 get indices 0, 3, 2, 1, 1, 0, because the block / 4 term shifts the
              // pattern every four blocks. Their lengths come from the next line: 512, 18, 35,
              // 512, 69, 1.
              host.setOversampling ((block * 3 + block / 4) % numOversamplingChoices);
              host.process (block % 3 == 0 ? 512 : 17 * (block % 5) + 1);
          }
      } },
    { "MainPowerToggledEveryBlock", [] (HostRun& host)
      {
          host.setOversampling (2);
          host.prepare (48000.0, 256);

          for (int block = 0; block < 64; ++block)
          {
              // The main switch alternates off and on, one block each.
              host.set ("poweR power", (float) (block % 2));

              // Blocks 5, 13, 21 and so on set index block % 4, which is 1 for each of them.
              if (block % 8 == 5)
                  host.setOversampling (block % numOversamplingChoices);

              host.process (256);
          }
      } },
    { "EveryKnobAtMinimum", [] (HostRun& host)
      {
          // Normalised 0 puts each knob at the bottom of its range.
          host.setKnobs (0.0f);

          for (auto rate : { 44100.0, 22050.0 })
          {
              host.prepare (rate, 512);

              for (int os = 0; os < numOversamplingChoices; ++os)
              {
                  host.setOversampling (os);

                  for (int block = 0; block < 8; ++block)
                      host.process (512);
              }
          }
      } },
    { "EveryKnobAtMaximum", [] (HostRun& host)
      {
          host.setKnobs (1.0f);

          // Each type is switched on, run at both rates and every factor, then switched off at the
          // end of its loop before the next type.
          for (auto type : { "TypeA power", "TypeB power", "TypeC power", "TypeD power" })
          {
              host.set (type, 1.0f);

              for (auto rate : { 44100.0, 22050.0 })
              {
                  host.prepare (rate, 512);

                  for (int os = 0; os < numOversamplingChoices; ++os)
                  {
                      host.setOversampling (os);

                      for (int block = 0; block < 8; ++block)
                          host.process (512);
                  }
              }

              host.set (type, 0.0f);
          }
      } },
    { "EverySwitchFlippedAtTheExtremes", [] (HostRun& host)
      {
          host.prepare (96000.0, 512);

          for (int combination = 0; combination < 32; ++combination)
          {
              // Bit 0 sets the knobs, and bits 1 to 3 set the three switches. Combination 13
              // (binary 01101) gives knobs up, attack off, phase on, TypeB on and index 1. The
              // index repeats bits 0 and 1, and bit 4 changes nothing.
              host.setKnobs ((combination & 1) != 0 ? 1.0f : 0.0f);
              host.set ("AttacK power", (float) ((combination >> 1) & 1));
              host.set ("phasE power", (float) ((combination >> 2) & 1));
              host.set ("TypeB power", (float) ((combination >> 3) & 1));
              host.setOversampling (combination % numOversamplingChoices);
              host.process (512);
              host.process (31);
          }
      } },
};

// Lets gtest print a row by its name rather than as raw bytes.
void PrintTo (const HostSequence& sequence, std::ostream* out)
{
    *out << sequence.name;
}

class HostSequences : public testing::TestWithParam<HostSequence>
{
};
} // namespace

TEST_P (HostSequences, KeepOutputFiniteAndLatencyTrue)
{
    HostRun host;
    GetParam().run (host);
    // Guards against a row whose run never reaches process.
    EXPECT_GT (host.blocksProcessed, 0);
}

// Each row's name becomes the test name's suffix, so the names must stay plain identifiers.
INSTANTIATE_TEST_SUITE_P (Table, HostSequences, testing::ValuesIn (hostSequences),
                          [] (const auto& row) { return std::string (row.param.name); });

// A host restores states while the window is open: the restored state is what remains.
namespace
{
struct ProcessorWithOpenEditor
{
    // The editor is created from the processor, which is declared earlier and so already
    // constructed.
    ProcessorWithOpenEditor() : editor (processor.createEditorIfNeeded()) {}

    // The processor is told of the deletion before the members are destroyed. The editor, declared
    // after it, is then destroyed first.
    ~ProcessorWithOpenEditor() { processor.editorBeingDeleted (editor.get()); }

    void restore (const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        // Running the message loop for 50 ms lets updates queued by the open editor arrive before
        // the values are read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    float raw (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }

    ScopedTempHome home;
    OrvanelAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// A block as a host stores it, written by another instance with the given switches on.
juce::MemoryBlock blockWithSwitches (std::initializer_list<const char*> on, std::initializer_list<const char*> off)
{
    // A separate instance writes the block, so no state is shared with the fixture's processor.
    OrvanelAudioProcessor other;

    for (auto* id : on)
        other.getValueTreeState().getParameter (id)->setValueNotifyingHost (1.0f);

    for (auto* id : off)
        other.getValueTreeState().getParameter (id)->setValueNotifyingHost (0.0f);

    juce::MemoryBlock block;
    other.getStateInformation (block);
    return block;
}
} // namespace

TEST (HostWithEditorOpen, ARestoreEndsInTheRestoredTypes)
{
    ProcessorWithOpenEditor f;
    // Type C on and Type A off, unlike the defaults, so the restore has to change both switches.
    f.restore (blockWithSwitches ({ "TypeC power" }, { "TypeA power" }));

    EXPECT_EQ (f.raw ("TypeA power"), 0.0f);
    EXPECT_EQ (f.raw ("TypeC power"), 1.0f);

    // Back to the default type: "TypeA power" turns on before "TypeC power" turns off, and the
    // open window's radio group must not leave the two fighting.
    f.restore (blockWithSwitches ({}, {}));

    EXPECT_EQ (f.raw ("TypeA power"), 1.0f);
    EXPECT_EQ (f.raw ("TypeC power"), 0.0f);
}
