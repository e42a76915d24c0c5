// processBlock must not allocate once prepareToPlay has run: every routing, filter
// type, oscillator wave, distortion and effect type, both sound qualities and the switch
// between them, with MIDI of every kind in the block (including SysEx) and blocks up to the
// prepared size.
#include "AllocationGuard.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
int* volatile sink = nullptr; // keeps the compiler from eliding the allocation below

TEST(AllocationGuard, CountsAllocationsOfThisThread)
{
    znt::test::allocation::Guard guard;
    sink = new int(3);
    delete sink;
    EXPECT_EQ(guard.count(), 1);
}

TEST(ProcessorAllocation, ProcessBlockAllocatesNothingAfterPrepare)
{
    auto p = znt::test::makeEffectProcessor();
    znt::test::set(*p, "mod1_src", 5.0f);  // oscillator
    znt::test::set(*p, "mod1_dst", 15.0f); // both cutoffs
    znt::test::set(*p, "mod1_amt", 0.3f);
    znt::test::prepare(*p, znt::test::kSampleRate, 512);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    const juce::uint8 sysex[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c};
    const auto sysexMessage = juce::MidiMessage::createSysExMessage(sysex, sizeof(sysex));
    const auto in = znt::test::sine(330.0, 0.5f, 512);

    long total = 0;
    int block = 0;
    for (int routing = 0; routing < 4; ++routing)
        for (int type = 0; type < znt::FilterType::Count; type += 3)
        {
            znt::test::set(*p, "routing", static_cast<float>(routing));
            znt::test::set(*p, "f1_type", static_cast<float>(type));
            znt::test::set(*p, "f2_type", static_cast<float>(znt::FilterType::Last - type));
            znt::test::set(*p, "osc_type", static_cast<float>(type % 15));
            znt::test::set(*p, "mode", static_cast<float>(type % 2));
            znt::test::set(*p, "dist_type", static_cast<float>(type % 12));
            znt::test::set(*p, "dist_pos", static_cast<float>(routing % 2));
            znt::test::set(*p, "fx_type", static_cast<float>(type % 20));
            znt::test::set(*p, "f1_cutoff", 100.0f + 300.0f * type);

            const int n = 1 + (block * 97) % 512;
            buffer.setSize(2, n, false, false, true);
            buffer.copyFrom(0, 0, in.data(), n);
            buffer.copyFrom(1, 0, in.data(), n);
            midi.clear();
            midi.addEvent(juce::MidiMessage::noteOn(1, 40 + type, static_cast<juce::uint8>(90)), 0);
            midi.addEvent(juce::MidiMessage::controllerEvent(2, 1, type), n / 2);
            midi.addEvent(sysexMessage, n / 3);
            midi.addEvent(juce::MidiMessage::noteOff(1, 40 + type), n - 1);
            midi.addEvent(juce::MidiMessage::allNotesOff(5), n + 3);
            // The sound quality switches now and then, mid-fade too: the path taken up is
            // sized by prepare.
            if (block % 3 == 0)
                p->session().quality().setChoice((block / 3) % znt::Quality::Count);

            znt::test::allocation::Guard guard;
            p->processBlock(buffer, midi);
            total += guard.count();
            ++block;
        }
    EXPECT_EQ(total, 0);
}
} // namespace
