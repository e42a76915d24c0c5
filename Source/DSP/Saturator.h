// The distortion stage's curves: the type list (one record per type, the single source of
// the choice list) and the per-channel saturator.
#pragma once

#include "AntiAliasedCurves.h"
#include "ChoiceTable.h"
#include "DelayLine.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace znt
{
// Distortion type indices, in the order of the distortion type choice list. The order is
// stored in host state and preset files: append only.
namespace DistortionType
{
enum : int
{
    Bypass = 0,
    SoftClip = 1,
    HardClip = 2,
    Tube = 3,
    Presence = 4,
    WaveWrap = 5,
    WaveShape = 6,
    BitCrush = 7,
    SquareShape = 8,
    Cubic = 9,
    Compressor = 10,
    Warble = 11,
    Last = 11,
    Count = 12
};
} // namespace DistortionType

struct DistortionTypeInfo
{
    int type; // its DistortionType index, checked below against its position
    std::string_view name;
};

inline constexpr std::array<DistortionTypeInfo, DistortionType::Count> kDistortionTypes{{
    {DistortionType::Bypass, "Bypass"},
    {DistortionType::SoftClip, "Soft Clip"},
    {DistortionType::HardClip, "Hard Clip"},
    {DistortionType::Tube, "Tube"},
    {DistortionType::Presence, "Presence"},
    {DistortionType::WaveWrap, "Wave Wrap"},
    {DistortionType::WaveShape, "Wave Shape"},
    {DistortionType::BitCrush, "Bit Crush"},
    {DistortionType::SquareShape, "Square Shape"},
    {DistortionType::Cubic, "Cubic"},
    {DistortionType::Compressor, "Compressor"},
    {DistortionType::Warble, "Warble"},
}};

// Every record sits at its own index, so a list edited out of order does not compile.
static_assert(choicesInOrder(kDistortionTypes, &DistortionTypeInfo::type),
              "kDistortionTypes: each record at its DistortionType index, with a name");
static_assert(kDistortionTypes.size() == DistortionType::Count &&
              DistortionType::Last + 1 == DistortionType::Count);

// One channel of the distortion stage. The processor owns one per audio channel and mixes
// the result with the dry sample itself. Every curve keeps its own state here at the same
// time, so switching the type neither clears nor shares state; only prepare() resets it.
class Saturator
{
public:
    // The channel a saturator serves, as its index in the processor's pair. The right
    // channel's Warble LFO starts a quarter cycle after the left one's.
    static constexpr int kLeftChannel = 0;
    static constexpr int kRightChannel = 1;

    float sampleRate = 44100.0f;
    float presenceCoef = 0.3f;  // Presence low-pass coefficient (2.5 kHz after prepare)
    float attackCoef = 0.9f;    // Compressor envelope attack (3 ms after prepare)
    float releaseCoef = 0.999f; // Compressor envelope release (120 ms after prepare)
    float envelope = 0.0f;      // Compressor envelope, linear
    float crushPhase = 1.0f;    // Bit Crush hold clock; a new sample is taken when it reaches 1
    float crushHeld = 0.0f;     // Bit Crush held sample
    float warblePhase = 0.0f;   // Warble LFO phase in [0, 1)
    float tubeIn = 0.0f;        // Tube DC blocker: previous input (the shaped sample)
    float tubeOut = 0.0f;       // Tube DC blocker: previous output
    float presenceLow = 0.0f;   // Presence low-pass state
    DelayLine warbleDelay;      // Warble's modulated delay; sized by prepare()

    // The anti-aliased path's state: how many times the host rate the saturator runs at, and
    // one antiderivative state per curve instance (Presence has two).
    int rateFactor = 1;
    AntiAliasedCurve softClipCurve, hardClipCurve, tubeCurve, presenceBodyCurve, presenceHighCurve,
        waveWrapCurve, waveShapeCurve, cubicCurve, compressorCurve, warbleCurve, squarePowerCurve;

    // Sets the coefficients for the rate, sizes and clears the Warble delay and zeroes the
    // curve states. warblePhase is kept on the left channel and set to 0.25 on the right.
    void prepare(double newSampleRate, int channel = kLeftChannel);

    // As prepare(), at `factor` times the host's rate (1, 2 or 4 when oversampled). The
    // anti-aliased path then keeps Bit Crush's hold and Warble's shortest delay the same in
    // seconds; the time constants given in seconds follow from the rate alone.
    void prepareOversampled(double hostSampleRate, int factor, int channel = kLeftChannel);

    // One sample of curve `type` (a DistortionType index) at `driveDb` (the caller keeps it
    // in [0, 48]). Type 0 and unknown types return x unchanged.
    float process(float x, int type, float driveDb);

    // As process(), with each static curve run through first-order antiderivative
    // anti-aliasing (half a sample of delay on those curves). The filters, envelopes and
    // delays around the curves are the same and share process()'s state.
    float processAntiAliased(float x, int type, float driveDb) noexcept;

private:
    // The stateful parts both paths share, each advancing its state by one sample.
    float tubeBlocked(float s) noexcept;   // the Tube's DC blocker after the shaped sample s
    float presenceHighs(float x) noexcept; // x above Presence's corner
    // Bit Crush's held sample; the hold lasts holdScale·(1 + 23·amt) samples.
    float crushed(float x, float amt, float holdScale) noexcept;
    // The Compressor's input to its clipper: x with the make-up gain less the reduction.
    float compressed(float x, float driveDb) noexcept;
    // Warble's delayed sample; its shortest delay is minDelayScale·2 samples.
    float warbled(float x, float amt, float minDelayScale) noexcept;
};
} // namespace znt
