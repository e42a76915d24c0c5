// The time-based effect: the type list (one record per type, the single source of the
// choice list) and the stereo effect unit.
#pragma once

#include "ChoiceTable.h"
#include "DelayLine.h"
#include "FDNReverb.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace znt
{
// Effect type indices, in the order of the FX type choice list. The order is stored in host
// state and preset files: append only.
namespace FxType
{
enum : int
{
    Off = 0,
    StereoDelay = 1,
    PingPong = 2,
    CrossDelay = 3,
    TapeDelay = 4,
    DubDelay = 5,
    MultiTap = 6,
    Slapback = 7,
    LoFiDelay = 8,
    Chorus = 9,
    Flanger = 10,
    Ensemble = 11,
    Doubler = 12,
    Ambience = 13, // the reverbs, 13 to 19, in the order of FDNReverb::kCharacters
    SmallRoom = 14,
    Room = 15,
    Plate = 16,
    Hall = 17,
    LargeHall = 18,
    Cathedral = 19,
    FirstReverb = Ambience,
    Last = Cathedral,
    Count = 20
};
} // namespace FxType

// What an effect type's time knob sets: a delay time, the modulation rate
// (modulationRateHz) or a reverb's pre-delay.
enum class FxKind : std::uint8_t
{
    Off,
    Delay,
    Modulation,
    Reverb
};

struct FxTypeInfo
{
    int type; // its FxType index, checked below against its position
    std::string_view name;
    FxKind kind;
};

inline constexpr std::array<FxTypeInfo, FxType::Count> kFxTypes{{
    {FxType::Off, "Off", FxKind::Off},
    {FxType::StereoDelay, "Stereo Delay", FxKind::Delay},
    {FxType::PingPong, "Ping-Pong", FxKind::Delay},
    {FxType::CrossDelay, "Cross Delay", FxKind::Delay},
    {FxType::TapeDelay, "Tape Delay", FxKind::Delay},
    {FxType::DubDelay, "Dub Delay", FxKind::Delay},
    {FxType::MultiTap, "Multi-Tap", FxKind::Delay},
    {FxType::Slapback, "Slapback", FxKind::Delay},
    {FxType::LoFiDelay, "Lo-Fi Delay", FxKind::Delay},
    {FxType::Chorus, "Chorus", FxKind::Modulation},
    {FxType::Flanger, "Flanger", FxKind::Modulation},
    {FxType::Ensemble, "Ensemble", FxKind::Modulation},
    {FxType::Doubler, "Doubler", FxKind::Modulation},
    {FxType::Ambience, "Ambience", FxKind::Reverb},
    {FxType::SmallRoom, "Small Room", FxKind::Reverb},
    {FxType::Room, "Room", FxKind::Reverb},
    {FxType::Plate, "Plate", FxKind::Reverb},
    {FxType::Hall, "Hall", FxKind::Reverb},
    {FxType::LargeHall, "Large Hall", FxKind::Reverb},
    {FxType::Cathedral, "Cathedral", FxKind::Reverb},
}};

// Every record sits at its own index, so a list edited out of order does not compile; the
// reverbs run from FirstReverb to the end, one per FDN character.
static_assert(choicesInOrder(kFxTypes, &FxTypeInfo::type,
                             [](const FxTypeInfo& info)
                             { return (info.kind == FxKind::Reverb) == (info.type >= FxType::FirstReverb); }),
              "kFxTypes: each record at its FxType index, with a name, reverbs last");
static_assert(kFxTypes.size() == FxType::Count && FxType::Last + 1 == FxType::Count);
static_assert(FxType::Count - FxType::FirstReverb == FDNReverb::kNumCharacters);

// The stereo time-based effect: eight delays, four modulation effects and seven reverbs.
// The delays and modulation effects share the two delay lines; the reverbs run on the FDN.
class FxUnit
{
public:
    float sampleRate = 44100.0f;
    float feedback = 0.3f;     // FX Feedback, 0 to 1
    float tone = 0.5f;         // FX Tone, 0 to 1
    float toneCoef = 0.5f;     // one-pole coefficient of the feedback tone filter
    float lowCutCoef = 0.01f;  // one-pole coefficient of Dub Delay's 120 Hz low cut
    float lfoPhase = 0.0f;     // modulation effects' LFO phase in [0, 1)
    float wowPhase = 0.0f;     // Tape Delay wow LFO phase
    float flutterPhase = 0.0f; // Tape Delay flutter LFO phase
    int type = FxType::Off;
    int lastType = -1; // type of the previous block; −1 after prepare, so the first block clears
    std::array<DelayLine, 2> lines;   // left, right; sized by prepare()
    std::array<float, 2> toneState{}; // left, right tone low-pass states
    std::array<float, 2> lowState{};  // left, right low-cut states (Dub Delay)
    FDNReverb reverb;

    // Sizes the lines for 4.2 s at the rate, prepares the reverb and clears all state.
    void prepare(double newSampleRate);

    // Once per block, before the sample loop: type, feedback and tone as raw parameter
    // values, and the block's target delay time in ms. A type change clears the lines, the
    // filter states and the reverb.
    void setBlockParams(int type, float feedback, float tone, float timeMs);

    // One stereo sample; writes the fully wet output. With type 0 (or an unknown type) it
    // returns at once and leaves the outputs untouched. timeMs is in [1, 4000].
    void compute(float inL, float inR, float timeMs, float& outL, float& outR);

    // Rate of the modulation effects' LFO: 0.05·2^(7·min(1, ln t/ln 2000)) Hz, a
    // logarithmic map of 1 ms → 0.05 Hz up to 2000 ms and more → 6.4 Hz.
    static float modulationRateHz(float timeMs);

private:
    void clearState();
    void advanceModulationLfo(float timeMs);
};
} // namespace znt
