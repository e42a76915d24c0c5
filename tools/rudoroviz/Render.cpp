#include "Render.h"

#include "CommandLine.h"
#include "ParamDescriptions.h"
#include "PluginProcessor.h"
#include "Sound.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

namespace cli
{
namespace
{
constexpr double kMaxSeconds = 3600.0;
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 384000;
constexpr int kMaxBlock = 65536;
constexpr int kOutputChannels = 2;
constexpr int kFloatBits = 32;
constexpr double kFramePollSeconds = 0.033; // the editor's polling period

struct NoteSpec
{
    int note = 60;
    int velocity = 100;
    double startSeconds = 0.0;
    double lengthSeconds = 1.0;
};

struct RenderOptions
{
    juce::File out;
    double seconds = 4.0;
    int rate = 48000;
    int block = 512;
    SoundOptions sound;
    std::vector<NoteSpec> notes;
    juce::File midiFile;
    bool hasMidiFile = false;
    double bpm = 120.0;
    bool playing = false;
    double ppq = 0.0;
};

// Reports the tempo, and a quarter-note position that advances while "playing".
class OfflinePlayHead : public juce::AudioPlayHead
{
public:
    OfflinePlayHead(double bpmIn, double startPpqIn, bool playingIn, double sampleRateIn)
        : bpm(bpmIn)
        , startPpq(startPpqIn)
        , playing(playingIn)
        , sampleRate(sampleRateIn)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double seconds = static_cast<double>(samplePosition) / sampleRate;
        info.setBpm(bpm);
        info.setIsPlaying(playing);
        info.setTimeInSamples(samplePosition);
        info.setTimeInSeconds(seconds);
        info.setPpqPosition(startPpq + (playing ? seconds * bpm / 60.0 : 0.0));
        return info;
    }

    juce::int64 samplePosition = 0;

private:
    double bpm, startPpq;
    bool playing;
    double sampleRate;
};

NoteSpec parseNote(const juce::String& text)
{
    const auto fields = juce::StringArray::fromTokens(text, ":", "");
    if (fields.size() != 4)
        throw Failure(("--note: '" + text + "' must be NOTE:VELOCITY:START_S:LENGTH_S").toStdString());
    NoteSpec note;
    note.note = requireInt("--note", fields[0], 0, 127);
    note.velocity = requireInt("--note", fields[1], 1, 127);
    note.startSeconds = requireNumber("--note", fields[2]);
    note.lengthSeconds = requireNumber("--note", fields[3]);
    if (note.startSeconds < 0.0 || note.lengthSeconds <= 0.0)
        throw Failure(
            ("--note: '" + text + "' needs a start of 0 or more and a length above 0").toStdString());
    return note;
}

// `command` names the command in messages; only "render" takes --out (and needs it).
RenderOptions parseRenderOptions(const juce::StringArray& args, const juce::String& command)
{
    const bool takesOut = command == "render";
    RenderOptions options;
    bool hasOut = false;
    ArgReader reader(args, 0);
    while (!reader.done())
    {
        const auto option = reader.next();
        if (option == "--out" && takesOut)
        {
            const auto path = reader.valueFor(option);
            options.out = juce::File::getCurrentWorkingDirectory().getChildFile(path);
            hasOut = path.isNotEmpty();
        }
        else if (option == "--seconds")
        {
            options.seconds = requireNumber(option, reader.valueFor(option));
            if (options.seconds <= 0.0 || options.seconds > kMaxSeconds)
                throw Failure("--seconds must be above 0 and at most 3600");
        }
        else if (option == "--rate")
            options.rate = requireInt(option, reader.valueFor(option), kMinRate, kMaxRate);
        else if (option == "--block")
            options.block = requireInt(option, reader.valueFor(option), 1, kMaxBlock);
        else if (option == "--note")
            options.notes.push_back(parseNote(reader.valueFor(option)));
        else if (option == "--midi")
        {
            options.midiFile = juce::File::getCurrentWorkingDirectory().getChildFile(reader.valueFor(option));
            options.hasMidiFile = true;
        }
        else if (option == "--bpm")
        {
            options.bpm = requireNumber(option, reader.valueFor(option));
            if (options.bpm <= 0.0 || options.bpm > 999.0)
                throw Failure("--bpm must be above 0 and at most 999");
        }
        else if (option == "--playing")
            options.playing = true;
        else if (option == "--ppq")
            options.ppq = requireNumber(option, reader.valueFor(option));
        else if (!parseSoundOption(option, reader, options.sound))
            throw Failure((command + ": unknown option '" + option + "'").toStdString());
    }
    if (!takesOut)
        return options;
    if (!hasOut)
        throw Failure("render: --out FILE.wav is required");
    if (options.out.isDirectory())
        throw Failure(("--out: '" + options.out.getFullPathName() + "' is a folder").toStdString());
    if (!options.out.getParentDirectory().isDirectory())
        throw Failure(
            ("--out: folder '" + options.out.getParentDirectory().getFullPathName() + "' does not exist")
                .toStdString());
    return options;
}

struct TimedEvent
{
    juce::int64 sample;
    juce::MidiMessage message;
};

std::vector<TimedEvent> collectEvents(const RenderOptions& options)
{
    std::vector<TimedEvent> events;
    const double sr = options.rate;
    for (const auto& n : options.notes)
    {
        const auto on = static_cast<juce::int64>(std::llround(n.startSeconds * sr));
        const auto off = static_cast<juce::int64>(std::llround((n.startSeconds + n.lengthSeconds) * sr));
        events.push_back({on, juce::MidiMessage::noteOn(1, n.note, static_cast<juce::uint8>(n.velocity))});
        events.push_back({off, juce::MidiMessage::noteOff(1, n.note)});
    }

    if (options.hasMidiFile)
    {
        juce::FileInputStream stream(options.midiFile);
        if (!options.midiFile.existsAsFile() || !stream.openedOk())
            throw Failure(("--midi: cannot read '" + options.midiFile.getFullPathName() + "'").toStdString());
        juce::MidiFile file;
        if (!file.readFrom(stream))
            throw Failure(
                ("--midi: '" + options.midiFile.getFullPathName() + "' is not a MIDI file").toStdString());
        file.convertTimestampTicksToSeconds();
        for (int t = 0; t < file.getNumTracks(); ++t)
            for (const auto* holder : *file.getTrack(t))
                if (!holder->message.isMetaEvent())
                    events.push_back(
                        {static_cast<juce::int64>(std::llround(holder->message.getTimeStamp() * sr)),
                         holder->message});
    }

    // Stable, so a note-off and a note-on at one instant keep their written order.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.sample < b.sample; });
    return events;
}

// Runs the whole render through the processor block by block, as a host would, and
// hands each processed block to `afterBlock(buffer, numSamples, isLast)`, which returns
// false to stop. Returns false when stopped.
template <typename AfterBlock>
bool renderBlocks(RudoroVizazProcessor& processor, const RenderOptions& options,
                  const std::vector<TimedEvent>& events, AfterBlock&& afterBlock)
{
    const auto totalSamples = static_cast<juce::int64>(std::llround(options.seconds * options.rate));
    OfflinePlayHead playHead(options.bpm, options.ppq, options.playing, options.rate);
    processor.setPlayHead(&playHead);
    processor.setRateAndBufferSizeDetails(options.rate, options.block);
    processor.prepareToPlay(options.rate, options.block);

    juce::AudioBuffer<float> buffer(kOutputChannels, options.block);
    juce::MidiBuffer midi;
    size_t nextEvent = 0;
    bool ok = true;
    for (juce::int64 done = 0; done < totalSamples && ok;)
    {
        const int n = static_cast<int>(std::min<juce::int64>(options.block, totalSamples - done));
        buffer.setSize(kOutputChannels, n, false, false, true);
        buffer.clear();
        midi.clear();
        while (nextEvent < events.size() && events[nextEvent].sample < done + n)
        {
            midi.addEvent(events[nextEvent].message,
                          static_cast<int>(std::max<juce::int64>(events[nextEvent].sample - done, 0)));
            ++nextEvent;
        }
        playHead.samplePosition = done;
        processor.processBlock(buffer, midi);
        done += n;
        ok = afterBlock(static_cast<const juce::AudioBuffer<float>&>(buffer), n, done >= totalSamples);
    }
    processor.setPlayHead(nullptr);
    return ok;
}

void renderToFile(RudoroVizazProcessor& processor, const RenderOptions& options,
                  const std::vector<TimedEvent>& events)
{
    // Written next to the target and renamed at the end, so a failure never leaves a
    // partial file under the requested name.
    const auto temp =
        options.out.getSiblingFile(options.out.getFileName() + ".partial-" +
                                   juce::String::toHexString(juce::Random::getSystemRandom().nextInt()));
    {
        auto stream = std::make_unique<juce::FileOutputStream>(temp);
        if (!stream->openedOk())
            throw Failure(("--out: cannot write '" + options.out.getFullPathName() + "'").toStdString());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), options.rate, kOutputChannels, kFloatBits, {}, 0));
        if (writer == nullptr)
        {
            stream.reset();
            temp.deleteFile();
            throw Failure("--out: cannot create a WAV writer");
        }
        stream.release(); // the writer owns it now

        bool ok = renderBlocks(processor, options, events,
                               [&writer](const juce::AudioBuffer<float>& buffer, int n, bool)
                               { return writer->writeFromAudioSampleBuffer(buffer, 0, n); });
        processor.releaseResources();
        ok = ok && writer->flush();
        writer.reset();
        if (!ok)
        {
            temp.deleteFile();
            throw Failure(("--out: writing '" + options.out.getFullPathName() + "' failed").toStdString());
        }
    }
    if (!temp.moveFileTo(options.out))
    {
        temp.deleteFile();
        throw Failure(("--out: cannot write '" + options.out.getFullPathName() + "'").toStdString());
    }
}
} // namespace

int runRender(const juce::StringArray& args)
{
    const auto options = parseRenderOptions(args, "render");
    RudoroVizazProcessor processor;
    applySound(processor, options.sound);
    const auto events = collectEvents(options);
    renderToFile(processor, options, events);
    return 0;
}

int runFrame(const juce::StringArray& args)
{
    const auto options = parseRenderOptions(args, "frame");
    RudoroVizazProcessor processor;
    applySound(processor, options.sound);
    const auto events = collectEvents(options);

    // Polled as the editor polls, every 33 ms of audio, so that the queue never
    // overflows and the spectrum shows the end of the render with its usual smoothing.
    // The last block is left for the frame itself.
    const int pollSamples = std::max(1, static_cast<int>(std::lround(kFramePollSeconds * options.rate)));
    renderBlocks(processor, options, events,
                 [&processor, pollSamples](const juce::AudioBuffer<float>&, int, bool isLast)
                 {
                     if (!isLast && processor.analyserFifo.getNumReady() >= pollSamples)
                         processor.advanceSpectrum();
                     return true;
                 });
    const auto frame = processor.buildFrame();
    processor.releaseResources();
    std::cout << juce::JSON::toString(frame, true).toStdString() << std::endl;
    return 0;
}

int runParams(const juce::StringArray& args)
{
    if (!args.isEmpty())
        throw Failure(("params: unknown option '" + args[0] + "'").toStdString());
    RudoroVizazProcessor processor;
    std::cout << juce::JSON::toString(znt::describeParameters(processor)).toStdString() << std::endl;
    return 0;
}
} // namespace cli
