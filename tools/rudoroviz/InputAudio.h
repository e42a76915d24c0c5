// An audio file played into the effect variant by `render --input`: opened, checked and
// delivered block by block at the render's sample rate.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

struct SRC_STATE_tag;

namespace znt::cli
{
class InputAudio
{
public:
    // Opens `file` and checks it: a WAV file (PCM of 8 to 32 bits, or 32-bit float) with
    // one or two channels whose audio data is all there. Throws Failure with a one-line
    // message otherwise.
    InputAudio(const juce::File& file, double maxSeconds);
    ~InputAudio();

    double fileRate() const { return reader->sampleRate; }
    int fileChannels() const { return static_cast<int>(reader->numChannels); }

    // Delivers the audio at `rate` from now on; a rate other than the file's goes through
    // libsamplerate's best band-limited sinc converter. Call once, before `read`.
    void startAt(double rate);

    // The file's length in frames at the delivery rate (rounded up).
    juce::int64 lengthAtOutputRate() const;

    // The next `n` frames: a mono file feeds both channels; silence after the end.
    void read(float* left, float* right, int n);

private:
    void readFileFrames(float* interleaved, int n); // interleaved stereo, zero after the end
    void refillResampler();

    juce::File file;
    std::unique_ptr<juce::AudioFormatReader> reader;
    double outputRate = 0.0;
    juce::int64 filePosition = 0;

    // Resampling: file frames go in interleaved; converted frames wait in `converted`.
    SRC_STATE_tag* resampler = nullptr;
    std::vector<float> fileChunk;
    int chunkFrames = 0, chunkUsed = 0; // frames in `fileChunk`, and those handed on
    juce::AudioBuffer<float> readBuffer;
    std::vector<float> converted;
    size_t convertedStart = 0, convertedEnd = 0;
    bool inputEnded = false, resamplerDrained = false;
};
} // namespace znt::cli
