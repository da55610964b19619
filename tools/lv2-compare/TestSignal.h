#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace lv2compare
{
    /** A stereo stand-in for program material, the same on every run: a kick and a bass line on
        the beat, noise bursts as snare and hats, decaying chord tones, and sections of changing
        loudness, so that a compressor keeps working. Peaks at -1 dBFS. */
    juce::AudioBuffer<float> makeTestSignal (double sampleRate, double seconds);

    /** Reads a whole audio file; false when it cannot be read. */
    bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);

    /** Writes 32-bit float WAV; false on failure. */
    bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

    /** Root mean square of the first two channels over the whole buffer, in dBFS. */
    double rmsDecibels (const juce::AudioBuffer<float>& buffer);
}
