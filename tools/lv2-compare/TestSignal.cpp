/*
 * Builds a deterministic stereo test track sample by sample, from synthesised drums, bass and
 * chords with seeded noise, under a slowly eased section loudness, then scales it so its peak is
 * at -1 dBFS. The remaining functions read an audio file into a buffer, write a 32-bit WAV, and
 * measure the RMS of the first two channels in dB, which `PluginRender` uses for its output level.
 */
#include "TestSignal.h"

#include <array>
#include <cmath>

namespace lv2compare
{
namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    // These give a 0.5 s beat, a 2 s bar, and a loudness change every 7.5 s.
    constexpr double beatSeconds = 0.5; // 120 bpm
    constexpr double barSeconds = 4.0 * beatSeconds;
    constexpr double sectionSeconds = 7.5;

    // At t equal to tau the result is about 0.37.
    double decay (double t, double tau) { return std::exp (-t / tau); }

    // Keeps note starts free of clicks.
    double onset (double t) { return 1.0 - std::exp (-t / 0.003); }

    // For example 69 gives 440 Hz and 57 gives 220 Hz.
    double midiToHertz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
}

juce::AudioBuffer<float> makeTestSignal (double sampleRate, double seconds)
{
    // The length is rounded to whole samples; for example 30 s at 48000 Hz gives 1440000.
    const auto numSamples = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, numSamples);

    // A minor, F, C, G; the bass follows the chord roots.
    const std::array<std::array<int, 3>, 4> chords { { { 57, 60, 64 }, { 53, 57, 60 }, { 60, 64, 67 }, { 55, 59, 62 } } };
    // Each root sits two octaves below the lowest note of its chord.
    const std::array<int, 4> bassRoots { 33, 29, 36, 31 };
    // Loudness of each section: the compressor has to follow both loud and quiet passages.
    const std::array<double, 8> sectionLevels { 1.0, 0.55, 0.85, 1.0, 0.7, 0.95, 0.45, 0.9 };

    // A fixed seed makes the noise the same on every run, so renders can be compared.
    juce::Random random (20240601);
    std::array<double, 2> snareState {}, hatPrevious {};
    double level = sectionLevels[0];
    // This is a one-pole coefficient with a 50 ms time constant, about 0.00042 at 48000 Hz.
    const auto levelSmoothing = 1.0 - std::exp (-1.0 / (0.05 * sampleRate));

    for (int i = 0; i < numSamples; ++i)
    {
        const auto time = i / sampleRate;
        // Positions within the beat, bar and eighth; for example 1.3 s gives beat 2 at 0.3 s, bar
        // 0, and eighth 5 at 0.05 s.
        const auto beat = (int) (time / beatSeconds);
        const auto tBeat = time - beat * beatSeconds;
        const auto bar = (int) (time / barSeconds);
        const auto tBar = time - bar * barSeconds;
        const auto eighth = (int) (time / (0.5 * beatSeconds));
        const auto tEighth = time - eighth * 0.5 * beatSeconds;

        // Kick: a falling sine sweep on every beat.
        const auto kickPhase = twoPi * (50.0 * tBeat + 70.0 * 0.04 * (1.0 - decay (tBeat, 0.04)));
        const auto kick = 0.5 * decay (tBeat, 0.18) * onset (tBeat) * std::sin (kickPhase);

        // Bass: root with its octave, restruck on every beat.
        const auto bassPhase = twoPi * midiToHertz (bassRoots[(size_t) (bar % 4)]) * tBeat;
        const auto bass = 0.45 * decay (tBeat, 0.5) * onset (tBeat) * (std::sin (bassPhase) + 0.35 * std::sin (2.0 * bassPhase));

        // Chord: three notes with three partials each, one chord a bar.
        std::array<double, 2> chord {};
        const auto& notes = chords[(size_t) (bar % 4)];

        for (size_t n = 0; n < notes.size(); ++n)
        {
            const auto phase = twoPi * midiToHertz (notes[n]) * tBar;
            const auto tone = 0.16 * decay (tBar, 2.0) * onset (tBar)
                              * (std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.25 * std::sin (3.0 * phase));
            // Constant-power panning: the note at 0.25 gets gains of 0.866 on the left and 0.5 on
            // the right.
            const auto pan = 0.25 + 0.25 * (double) n; // 0.25, 0.5, 0.75 from left to right
            chord[0] += tone * std::sqrt (1.0 - pan);
            chord[1] += tone * std::sqrt (pan);
        }

        // Beats are counted from zero, so odd beats are beats two and four of each bar.
        const auto snareOn = beat % 2 == 1;
        const auto snareTone = snareOn ? 0.2 * decay (tBeat, 0.05) * onset (tBeat) * std::sin (twoPi * 180.0 * tBeat) : 0.0;
        // The section index wraps after eight sections (60 s), and the level eases towards each
        // target; at 8 s the target is 0.55.
        level += levelSmoothing * (sectionLevels[(size_t) ((int) (time / sectionSeconds) % (int) sectionLevels.size())] - level);

        for (int channel = 0; channel < 2; ++channel)
        {
            // A fresh noise value for each channel keeps the left and right noise uncorrelated.
            const auto noise = 2.0 * random.nextDouble() - 1.0;

            // Snare: low-passed noise bursts on beats two and four.
            snareState[(size_t) channel] += 0.35 * (noise - snareState[(size_t) channel]);
            const auto snare = snareOn ? 0.9 * decay (tBeat, 0.09) * snareState[(size_t) channel] + snareTone : 0.0;

            // Hats: differentiated noise on every eighth, alternating a little left and right.
            const auto hatGain = (eighth + channel) % 2 == 0 ? 1.0 : 0.7;
            // Subtracting the previous noise value emphasises high frequencies.
            const auto hat = 0.12 * hatGain * decay (tEighth, 0.025) * (noise - hatPrevious[(size_t) channel]);
            hatPrevious[(size_t) channel] = noise;

            const auto sample = level * (kick + bass + chord[(size_t) channel] + snare + hat);
            buffer.setSample (channel, i, (float) sample);
        }
    }

    const auto peak = buffer.getMagnitude (0, numSamples);

    // A silent or empty buffer is left unscaled; otherwise the peak becomes about 0.891.
    if (peak > 0.0f)
        buffer.applyGain (juce::Decibels::decibelsToGain (-1.0f) / peak);

    return buffer;
}

bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // Rejects unreadable, empty, and files too long for an int sample count.
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return false;

    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    sampleRate = reader->sampleRate;
    return reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // The file is deleted first, because `FileOutputStream` appends to an existing file.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                          (unsigned int) buffer.getNumChannels(),
                                                                          32, {}, 0));

    if (writer == nullptr)
        return false;

    // Released only once the writer exists; if creation fails, `stream` still owns the stream and
    // frees it.
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

double rmsDecibels (const juce::AudioBuffer<float>& buffer)
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    double sum = 0.0;

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* data = buffer.getReadPointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) data[i] * data[i];
    }

    const auto count = (double) channels * buffer.getNumSamples();
    // A silent or empty buffer gives -300 rather than minus infinity; a full-scale sine gives
    // about -3 dB.
    return count > 0.0 && sum > 0.0 ? 10.0 * std::log10 (sum / count) : -300.0;
}
}
