// Arbitrary bytes as the MIDI a host hands over, through processBlock. The first bytes
// pick the block size and the mode; the rest is a list of events, each a sample position,
// a length and that many raw bytes (well-formed or not: running status, stray data bytes,
// unterminated SysEx, messages longer than a stack copy). After every block:
//  - every output sample is finite and within ±4;
//  - the held-note list holds each note 0..127 at most once, never grows past its fixed
//    128 entries, and a held note means an open gate.
// At the end an all-notes-off empties the list and closes the gate, so every input starts
// with no note held. (The processor is prepared once: a prepare per input, with its
// seconds-long delay lines, would cost most of the run.)
#include "FuzzInput.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kMaxBlock = 1024;
constexpr int kMaxEventBytes = 40;
constexpr int kMaxEventsPerBlock = 16;
constexpr int kMaxBlocks = 32;
constexpr float kOutputLimit = 4.0f;

juce::AudioBuffer<float>& buffer()
{
    static juce::AudioBuffer<float> b(2, kMaxBlock);
    return b;
}

void checkVoice(const znt::RudoroVizazProcessor& p)
{
    const auto& voice = p.engine.voice;
    znt::fuzz::check(voice.numHeldNotes >= 0 && voice.numHeldNotes <= znt::Voice::kMaxHeldNotes,
                     "the held-note list grew past its 128 entries");
    const auto held = voice.notesHeld();
    std::array<bool, 128> seen{};
    for (int note : held)
    {
        znt::fuzz::check(note >= 0 && note <= 127, "a held note outside 0..127");
        znt::fuzz::check(!seen[static_cast<std::size_t>(note)], "a note held twice");
        seen[static_cast<std::size_t>(note)] = true;
    }
    znt::fuzz::check(held.empty() || p.isGateOpen(), "a note is held but the gate is closed");
}

void processAndCheck(znt::RudoroVizazProcessor& p, juce::MidiBuffer& midi, int n)
{
    auto& b = buffer();
    b.setSize(2, n, false, false, true);
    b.clear();
    p.processBlock(b, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const float y = b.getSample(ch, i);
            znt::fuzz::check(std::isfinite(y) && std::abs(y) <= kOutputLimit,
                             "an output sample not finite or beyond ±4");
        }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    znt::fuzz::useTemporaryHome();
    auto& p = znt::fuzz::processor();
    // The voice sounds through a resonant low-pass with the modulation wheel and
    // velocity routed, so what the MIDI does reaches the output.
    const std::pair<const char*, float> patch[] = {
        {"mode", 1.0f},     {"f1_type", 4.0f},  {"f1_reso", 0.8f},  {"mod1_src", 6.0f}, {"mod1_dst", 1.0f},
        {"mod1_amt", 1.0f}, {"mod2_src", 7.0f}, {"mod2_dst", 2.0f}, {"mod2_amt", 1.0f},
    };
    for (const auto& [id, value] : patch)
        if (auto* parameter = p.apvts.getParameter(id))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    p.setRateAndBufferSizeDetails(kSampleRate, kMaxBlock);
    p.prepareToPlay(kSampleRate, kMaxBlock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& p = znt::fuzz::processor();
    znt::fuzz::ByteReader in(data, size);
    const int blockSize = 1 + (in.u16() % kMaxBlock);
    const bool synth = (in.u8() & 1) == 0;
    if (auto* mode = p.apvts.getParameter("mode"))
        mode->setValueNotifyingHost(synth ? 1.0f : 0.0f);

    juce::MidiBuffer midi;
    std::uint8_t bytes[kMaxEventBytes];
    for (int block = 0; block < kMaxBlocks && !in.empty(); ++block)
    {
        midi.clear();
        const int events = in.u8() % (kMaxEventsPerBlock + 1);
        for (int e = 0; e < events && !in.empty(); ++e)
        {
            const int position = in.u16() % blockSize;
            const auto length = static_cast<std::size_t>(1 + in.u8() % kMaxEventBytes);
            const auto got = in.take(bytes, length);
            if (got > 0)
                midi.addEvent(bytes, static_cast<int>(got), position);
        }
        processAndCheck(p, midi, blockSize);
        checkVoice(p);
    }

    midi.clear();
    midi.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    processAndCheck(p, midi, blockSize);
    checkVoice(p);
    znt::fuzz::check(p.getHeldNotes().empty() && !p.isGateOpen(),
                     "all-notes-off left a note or the gate open");
    return 0;
}
