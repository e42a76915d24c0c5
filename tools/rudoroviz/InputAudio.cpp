// Reading, checking and resampling the input file of `render --input`.
#include "InputAudio.h"

#include "CommandLine.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace znt::cli
{
namespace
{
// Opens a WAV file, refuses what it cannot handle and delivers the rest as two float channels at
// the rate given to startAt. The constructor does the checks; startAt must come before read and
// lengthAtOutputRate, because it sets the rate and sizes the buffers. When the rates match, read
// copies file chunks straight out; otherwise it empties the converted buffer, which
// refillResampler fills again from fileChunk. Both paths advance the same filePosition and give
// silence after the end.
constexpr int kMaxChannels = 2;
constexpr int kChunkFrames = 4096;
constexpr int kRiffHeaderBytes = 12;
constexpr int kChunkHeaderBytes = 8;

[[noreturn]] void refuse(const juce::File& file, const juce::String& why)
{
    throw Failure(("--input: '" + file.getFullPathName() + "' " + why).toStdString());
}

// Built byte by byte, so the result does not depend on the machine's byte order or on alignment:
// 00 01 00 00 gives 256.
juce::uint32 littleEndian32(const unsigned char* p)
{
    return static_cast<juce::uint32>(p[0]) | (static_cast<juce::uint32>(p[1]) << 8) |
           (static_cast<juce::uint32>(p[2]) << 16) | (static_cast<juce::uint32>(p[3]) << 24);
}

// The framework's reader fills whatever the file lacks with silence, so a file cut short
// (an interrupted copy or download) would play as if it were whole. A RIFF file's data
// chunk must lie inside the file. (RF64 files keep their sizes elsewhere; the reader
// checks them.)
void checkDataChunkIsComplete(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        refuse(file, "cannot be read");
    const auto fileBytes = in.getTotalLength();
    unsigned char header[kRiffHeaderBytes];
    if (in.read(header, kRiffHeaderBytes) != kRiffHeaderBytes || std::memcmp(header + 8, "WAVE", 4) != 0)
        refuse(file, "is not a WAV file");
    if (std::memcmp(header, "RIFF", 4) != 0)
        return;

    juce::int64 offset = kRiffHeaderBytes;
    while (offset + kChunkHeaderBytes <= fileBytes)
    {
        unsigned char chunk[kChunkHeaderBytes];
        if (!in.setPosition(offset) || in.read(chunk, kChunkHeaderBytes) != kChunkHeaderBytes)
            break;
        // Held in 64 bits, so adding a size near 4 GiB to the offset cannot overflow.
        const auto size = static_cast<juce::int64>(littleEndian32(chunk + 4));
        if (std::memcmp(chunk, "data", 4) == 0)
        {
            // A data chunk at offset 36 with size 1000 needs a file of at least 36 + 8 + 1000 =
            // 1044 bytes.
            if (offset + kChunkHeaderBytes + size > fileBytes)
                refuse(file, "is truncated (its audio data ends early)");
            return;
        }
        // RIFF pads chunks to an even length without counting the pad byte in the size: after a
        // 5-byte chunk at offset 12 the next one starts at 12 + 8 + 5 + 1 = 26.
        offset += kChunkHeaderBytes + size + (size & 1);
    }
    // Reached when the chunks run out, or a header cannot be read, before a data chunk is found.
    refuse(file, "holds no audio data");
}
} // namespace

InputAudio::InputAudio(const juce::File& fileIn, double maxSeconds)
    : file(fileIn)
{
    if (!file.existsAsFile())
        refuse(file, "does not exist");
    checkDataChunkIsComplete(file);

    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (!stream->openedOk())
        refuse(file, "cannot be read");
    reader.reset(wav.createReaderFor(stream.get(), true));
    if (reader == nullptr)
        refuse(file, "is not a WAV file the program can read");
    stream.release(); // the reader owns it now

    const auto bits = reader->bitsPerSample;
    const bool pcm = !reader->usesFloatingPointData && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool float32 = reader->usesFloatingPointData && bits == 32;
    if (!pcm && !float32)
        refuse(file, "has " + juce::String(bits) + "-bit " +
                         (reader->usesFloatingPointData ? "float" : "PCM") +
                         " samples (PCM of 8 to 32 bits or 32-bit float are read)");
    if (reader->numChannels < 1 || reader->numChannels > static_cast<unsigned int>(kMaxChannels))
        refuse(file, "has " + juce::String(reader->numChannels) + " channels (mono or stereo are read)");
    // The negated comparison also refuses NaN. Later code divides by this rate.
    if (!(reader->sampleRate > 0.0) || !std::isfinite(reader->sampleRate))
        refuse(file, "has no valid sample rate");
    if (static_cast<double>(reader->lengthInSamples) > maxSeconds * reader->sampleRate)
        refuse(file, "is longer than " + juce::String(maxSeconds, 0) + " s");

    readBuffer.setSize(static_cast<int>(reader->numChannels), kChunkFrames);
}

InputAudio::~InputAudio()
{
    if (resampler != nullptr)
        src_delete(resampler);
}

void InputAudio::startAt(double rate)
{
    outputRate = rate;
    fileChunk.resize(static_cast<size_t>(kChunkFrames * kMaxChannels));
    // The resampler stays null when the rates are equal, and read takes that as its sign to copy
    // directly.
    if (rate == reader->sampleRate)
        return;
    int error = 0;
    resampler = src_new(SRC_SINC_BEST_QUALITY, kMaxChannels, &error);
    if (resampler == nullptr)
        throw Failure(std::string("--input: cannot start the resampler: ") + src_strerror(error));
    // Room for one chunk at the largest ratio the command accepts (8 kHz to 384 kHz).
    const double ratio = rate / reader->sampleRate;
    // From 44100 to 88200 Hz this gives 4096 * 2 + 16 = 8208 frames, or 16416 interleaved floats.
    converted.resize(static_cast<size_t>(std::ceil(kChunkFrames * ratio + 16.0)) * kMaxChannels);
}

juce::int64 InputAudio::lengthAtOutputRate() const
{
    // Rounded up so that a partial last frame counts: 1000 frames from 44100 to 48000 Hz are
    // 1088.4, reported as 1089.
    return static_cast<juce::int64>(
        std::ceil(static_cast<double>(reader->lengthInSamples) * outputRate / reader->sampleRate));
}

// Writes n stereo frames from filePosition on; n must not exceed kChunkFrames, the size of the
// buffers behind it. Zeroing first leaves silence wherever the file has no more frames.
void InputAudio::readFileFrames(float* interleaved, int n)
{
    std::fill(interleaved, interleaved + static_cast<size_t>(n) * kMaxChannels, 0.0f);
    // With 5000 frames in the file, 4096 already read and n = 4096, 904 are read and the other
    // 3192 stay zero.
    const auto available = static_cast<int>(
        std::clamp<juce::int64>(reader->lengthInSamples - filePosition, 0, static_cast<juce::int64>(n)));
    if (available == 0)
        return;
    readBuffer.clear();
    reader->read(&readBuffer, 0, available, filePosition, true, true);
    filePosition += available;
    // A mono file has only channel 0, which then feeds both sides.
    const int right = fileChannels() > 1 ? 1 : 0;
    for (int i = 0; i < available; ++i)
    {
        interleaved[2 * i] = readBuffer.getSample(0, i);
        interleaved[2 * i + 1] = readBuffer.getSample(right, i);
    }
}

// Makes one src_process call. A new file chunk is loaded only once the previous one is used up,
// because the converter may take just part of its input.
void InputAudio::refillResampler()
{
    if (chunkUsed == chunkFrames && !inputEnded)
    {
        chunkFrames = static_cast<int>(
            std::clamp<juce::int64>(reader->lengthInSamples - filePosition, 0, kChunkFrames));
        chunkUsed = 0;
        readFileFrames(fileChunk.data(), chunkFrames);
        // Set along with the last chunk, not after it, so the converter learns of the end while it
        // still has input. An empty file sets it on the first call.
        inputEnded = filePosition >= reader->lengthInSamples;
    }
    SRC_DATA data{};
    data.data_in = fileChunk.data() + static_cast<size_t>(chunkUsed) * kMaxChannels;
    data.input_frames = chunkFrames - chunkUsed;
    data.data_out = converted.data();
    data.output_frames = static_cast<long>(converted.size() / kMaxChannels);
    data.end_of_input = inputEnded ? 1 : 0;
    data.src_ratio = outputRate / reader->sampleRate;
    if (const int error = src_process(resampler, &data); error != 0)
        throw Failure(std::string("--input: resampling failed: ") + src_strerror(error));
    // Frames not taken stay in fileChunk and are offered again on the next call.
    chunkUsed += static_cast<int>(data.input_frames_used);
    convertedStart = 0;
    convertedEnd = static_cast<size_t>(data.output_frames_gen);
    // No output alone does not mean the end, since the converter may still be gathering input. It
    // is drained only when the file has ended, the chunk is used up and nothing more comes out.
    if (inputEnded && chunkUsed == chunkFrames && data.output_frames_gen == 0)
        resamplerDrained = true;
}

void InputAudio::read(float* left, float* right, int n)
{
    if (resampler == nullptr)
    {
        // Split to fit fileChunk: n = 10000 is read as 4096, 4096 and 1808 frames.
        for (int done = 0; done < n;)
        {
            const int k = std::min(n - done, kChunkFrames);
            readFileFrames(fileChunk.data(), k);
            for (int i = 0; i < k; ++i)
            {
                left[done + i] = fileChunk[static_cast<size_t>(2 * i)];
                right[done + i] = fileChunk[static_cast<size_t>(2 * i + 1)];
            }
            done += k;
        }
        return;
    }

    for (int done = 0; done < n;)
    {
        // A refill may produce no frames, so the loop comes back to this test instead of copying
        // straight away.
        if (convertedStart == convertedEnd)
        {
            if (resamplerDrained)
            {
                std::fill(left + done, left + n, 0.0f);
                std::fill(right + done, right + n, 0.0f);
                return;
            }
            refillResampler();
            continue;
        }
        // Converted frames beyond this request stay between convertedStart and convertedEnd for
        // the next call, so the signal runs on unbroken whatever block sizes the caller uses.
        const auto k = std::min(static_cast<size_t>(n - done), convertedEnd - convertedStart);
        for (size_t i = 0; i < k; ++i)
        {
            left[static_cast<size_t>(done) + i] = converted[2 * (convertedStart + i)];
            right[static_cast<size_t>(done) + i] = converted[2 * (convertedStart + i) + 1];
        }
        convertedStart += k;
        done += static_cast<int>(k);
    }
}
} // namespace znt::cli
