// The `render`, `frame`, `params` and `settings` commands: render options (the sound
// quality among them), the offline block loop, the tail after an input file, progress and
// the WAV output.
#include "Render.h"

#include "CommandLine.h"
#include "Editor/NativeFunctions.h"
#include "Engine/Quality.h"
#include "FxProcessor.h"
#include "InputAudio.h"
#include "OfflinePlayHead.h"
#include "Params/ParamDescriptions.h"
#include "PluginProcessor.h"
#include "Sound.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include <unistd.h>

namespace znt::cli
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

// A render that follows its input file runs on after the file's end while the effect
// still sounds: until the output has stayed below -100 dBFS for a second, and never more
// than 12 s.
constexpr float kTailFloor = 1.0e-5f; // -100 dBFS
constexpr double kQuietSeconds = 1.0;
constexpr double kMaxTailSeconds = 12.0;

// A progress line on a terminal for renders longer than this.
constexpr double kProgressAboveSeconds = 10.0;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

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
    bool hasSeconds = false;
    int rate = 48000;
    bool hasRate = false;
    juce::File inputFile; // played through the effect variant
    bool hasInput = false;
    int block = 512;
    SoundOptions sound;
    std::vector<NoteSpec> notes;
    juce::File midiFile;
    bool hasMidiFile = false;
    double bpm = 120.0;
    bool playing = false;
    double ppq = 0.0;
    int quality = Quality::Default;
};

// The Quality index of a choice's key ("standard", "high").
int parseQuality(const juce::String& key)
{
    juce::StringArray keys;
    for (const auto& info : kQualityChoices)
    {
        const juce::String name(std::string(info.key));
        if (key == name)
            return info.choice;
        keys.add(name);
    }
    throw Failure(("--quality: '" + key + "' is not one of " + keys.joinIntoString(", ")).toStdString());
}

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
            options.hasSeconds = true;
        }
        else if (option == "--rate")
        {
            options.rate = requireInt(option, reader.valueFor(option), kMinRate, kMaxRate);
            options.hasRate = true;
        }
        else if (option == "--input" && takesOut)
        {
            options.inputFile =
                juce::File::getCurrentWorkingDirectory().getChildFile(reader.valueFor(option));
            options.hasInput = true;
        }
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
        else if (option == "--quality")
            options.quality = parseQuality(reader.valueFor(option));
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

// What the render does after a block has been processed.
enum class Next
{
    carryOn,
    stop, // the render is complete
    fail
};

// Runs the render through the processor block by block, as a host would: at most
// `totalSamples` frames, the input file (if any) in the buffer before each block. Hands
// each processed block to `afterBlock(buffer, numSamples, blockStart, isLast)`, which says
// how to go on. Returns false when a block failed.
template <typename AfterBlock>
bool renderBlocks(RudoroVizazProcessor& processor, const RenderOptions& options,
                  const std::vector<TimedEvent>& events, InputAudio* input, juce::int64 totalSamples,
                  AfterBlock&& afterBlock)
{
    znt::OfflinePlayHead playHead(options.bpm, options.ppq, options.playing, options.rate);
    processor.setPlayHead(&playHead);
    processor.setRateAndBufferSizeDetails(options.rate, options.block);
    processor.prepareToPlay(options.rate, options.block);

    juce::AudioBuffer<float> buffer(kOutputChannels, options.block);
    juce::MidiBuffer midi;
    size_t nextEvent = 0;
    Next next = Next::carryOn;
    for (juce::int64 done = 0; done < totalSamples && next == Next::carryOn;)
    {
        const int n = static_cast<int>(std::min<juce::int64>(options.block, totalSamples - done));
        buffer.setSize(kOutputChannels, n, false, false, true);
        buffer.clear();
        if (input != nullptr)
            input->read(buffer.getWritePointer(0), buffer.getWritePointer(1), n);
        midi.clear();
        while (nextEvent < events.size() && events[nextEvent].sample < done + n)
        {
            midi.addEvent(events[nextEvent].message,
                          static_cast<int>(std::max<juce::int64>(events[nextEvent].sample - done, 0)));
            ++nextEvent;
        }
        playHead.samplePosition = done;
        processor.processBlock(buffer, midi);
        next = afterBlock(static_cast<const juce::AudioBuffer<float>&>(buffer), n, done,
                          done + n >= totalSamples);
        done += n;
    }
    processor.setPlayHead(nullptr);
    return next != Next::fail;
}

// Where a render that follows its input file ends: after the input, once the output has
// stayed below the floor for a second (that second included), or at the longest tail.
class TailCut
{
public:
    TailCut(juce::int64 inputFramesIn, int rate)
        : inputFrames(inputFramesIn)
        , quietFramesNeeded(static_cast<juce::int64>(std::llround(kQuietSeconds * rate)))
    {
    }

    // The frames of the block starting at `blockStart` that belong to the render; sets
    // `ends` when the render ends with them.
    int framesToKeep(const juce::AudioBuffer<float>& buffer, int n, juce::int64 blockStart, bool& ends)
    {
        for (int i = 0; i < n; ++i)
        {
            if (blockStart + i < inputFrames)
                continue;
            bool quiet = true;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                quiet = quiet && std::abs(buffer.getSample(c, i)) < kTailFloor;
            quietFrames = quiet ? quietFrames + 1 : 0;
            if (quietFrames >= quietFramesNeeded)
            {
                ends = true;
                return i + 1;
            }
        }
        return n;
    }

private:
    juce::int64 inputFrames;
    juce::int64 quietFramesNeeded;
    juce::int64 quietFrames = 0;
};

// "rudoroviz: rendering 12.0 of 30.0 s" on one terminal line, at most ten times a second.
class Progress
{
public:
    Progress(juce::int64 totalFramesIn, int rateIn)
        : totalFrames(totalFramesIn)
        , rate(rateIn)
        , shown(isatty(STDERR_FILENO) == 1 &&
                static_cast<double>(totalFramesIn) / rateIn > kProgressAboveSeconds)
    {
    }

    ~Progress()
    {
        if (printed)
            std::fprintf(stderr, "\n");
    }

    // `final`: the render has ended here, whenever the last line was printed.
    void update(juce::int64 doneFrames, bool final = false)
    {
        if (!shown)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (printed && !final && now - last < kProgressInterval)
            return;
        last = now;
        printed = true;
        std::fprintf(stderr, "\rrudoroviz: rendering %.1f of %.1f s ", static_cast<double>(doneFrames) / rate,
                     static_cast<double>(totalFrames) / rate);
        std::fflush(stderr);
    }

private:
    juce::int64 totalFrames;
    int rate;
    bool shown;
    bool printed = false;
    std::chrono::steady_clock::time_point last;
};

// Renders `totalSamples` frames into `options.out`, after the processor's latency; with an
// input file, cut by `tail` when it is given (which counts from the first frame rendered).
void renderToFile(RudoroVizazProcessor& processor, const RenderOptions& options,
                  const std::vector<TimedEvent>& events, InputAudio* input, juce::int64 totalSamples,
                  TailCut* tail)
{
    // A host makes up for the processor's latency (the High quality's), and so does the
    // render: the first frames, as many as the latency, are dropped and as many more are
    // rendered at the end, so that the file lines up with the notes and the input.
    const juce::int64 latency = std::max(0, processor.getLatencySamples());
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

        bool ok = false;
        {
            Progress progress(totalSamples, options.rate);
            juce::int64 written = 0;
            ok = renderBlocks(
                processor, options, events, input, totalSamples + latency,
                [&](const juce::AudioBuffer<float>& buffer, int n, juce::int64 blockStart, bool)
                {
                    bool ends = false;
                    const int keep = tail != nullptr ? tail->framesToKeep(buffer, n, blockStart, ends) : n;
                    const int skip = static_cast<int>(std::clamp<juce::int64>(latency - blockStart, 0, keep));
                    if (keep > skip && !writer->writeFromAudioSampleBuffer(buffer, skip, keep - skip))
                        return Next::fail;
                    written = std::max<juce::int64>(0, blockStart + keep - latency);
                    progress.update(written);
                    return ends ? Next::stop : Next::carryOn;
                });
            progress.update(written, true);
        }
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

juce::int64 framesOf(double seconds, int rate)
{
    return static_cast<juce::int64>(std::llround(seconds * rate));
}
} // namespace

int runRender(const juce::StringArray& args)
{
    auto options = parseRenderOptions(args, "render");
    if (!options.hasInput)
    {
        RudoroVizazProcessor processor;
        applySound(processor, options.sound);
        processor.setQuality(options.quality);
        const auto events = collectEvents(options);
        renderToFile(processor, options, events, nullptr, framesOf(options.seconds, options.rate), nullptr);
        return 0;
    }

    // The input goes through the effect variant, which starts in "Effect" mode with its
    // oscillator silent; the file plays at the render's rate, which is the file's own
    // unless --rate names another.
    InputAudio input(options.inputFile, kMaxSeconds);
    if (!options.hasRate)
    {
        const auto fileRate = static_cast<int>(std::lround(input.fileRate()));
        if (fileRate < kMinRate || fileRate > kMaxRate || fileRate != input.fileRate())
            throw Failure(("--input: the file's sample rate (" + juce::String(input.fileRate()) +
                           " Hz) cannot be rendered at; give --rate 8000 to 384000 to resample it")
                              .toStdString());
        options.rate = fileRate;
    }
    input.startAt(options.rate);

    RudoroVizazFxProcessor processor;
    applySound(processor, options.sound);
    processor.setQuality(options.quality);
    const auto events = collectEvents(options);
    if (options.hasSeconds)
    {
        renderToFile(processor, options, events, &input, framesOf(options.seconds, options.rate), nullptr);
        return 0;
    }
    const auto inputFrames = input.lengthAtOutputRate();
    // The input's last frame comes out after the latency.
    TailCut tail(inputFrames + processor.getLatencySamples(), options.rate);
    renderToFile(processor, options, events, &input, inputFrames + framesOf(kMaxTailSeconds, options.rate),
                 &tail);
    return 0;
}

int runFrame(const juce::StringArray& args)
{
    const auto options = parseRenderOptions(args, "frame");
    RudoroVizazProcessor processor;
    applySound(processor, options.sound);
    processor.setQuality(options.quality);
    const auto events = collectEvents(options);

    // Polled as the editor polls, every 33 ms of audio, so that the queue never
    // overflows and the spectrum shows the end of the render with its usual smoothing.
    // The last block is left for the frame itself.
    const int pollSamples = std::max(1, static_cast<int>(std::lround(kFramePollSeconds * options.rate)));
    renderBlocks(processor, options, events, nullptr, framesOf(options.seconds, options.rate),
                 [&processor, pollSamples](const juce::AudioBuffer<float>&, int, juce::int64, bool isLast)
                 {
                     if (!isLast && processor.engine.display.analyser.numReady() >= pollSamples)
                         processor.advanceSpectrum();
                     return Next::carryOn;
                 });
    const auto frame = znt::frameRecord(processor.nextDisplayFrame());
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

int runSettings(const juce::StringArray& args)
{
    if (!args.isEmpty())
        throw Failure(("settings: unknown option '" + args[0] + "'").toStdString());
    RudoroVizazProcessor processor;
    std::cout << juce::JSON::toString(znt::settingsRecord(znt::nativeContextFor(processor))).toStdString()
              << std::endl;
    return 0;
}
} // namespace znt::cli
