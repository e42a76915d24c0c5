// The filter type choice list: one record per type (name, group, what its knobs mean), the
// single source for the parameters, the page, the presets, the benchmarks and the tests.
#pragma once

#include "ChoiceTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace znt
{
// Filter type indices, in the order of the choice list. The order is stored in host state
// and preset files: append only.
namespace FilterType
{
enum : int
{
    Bypass = 0,
    Lowpass6dB = 1,
    Lowpass12dB = 2,
    Lowpass18dB = 3,
    Lowpass24dB = 4,
    Lowpass36dB = 5,
    Lowpass48dB = 6,
    Highpass6dB = 7,
    Highpass12dB = 8,
    Highpass18dB = 9,
    Highpass24dB = 10,
    Highpass36dB = 11,
    Highpass48dB = 12,
    Bandpass6dB = 13,
    Bandpass12dB = 14,
    Bandpass24dB = 15,
    Peak = 16,
    Notch12dB = 17,
    Notch24dB = 18,
    Allpass12dB = 19,
    Allpass24dB = 20,
    MoogLp24dB = 21,
    MoogLp12dB = 22,
    MoogBandpass = 23,
    MoogHighpass = 24,
    DiodeLp18dB = 25,
    DriveLp12dB = 26,
    Resonator = 27,
    ResonatorDuo = 28,
    FormantA = 29,
    FormantE = 30,
    FormantI = 31,
    FormantO = 32,
    FormantU = 33,
    VocalMorph = 34,
    MShape = 35,
    WShape = 36,
    OctavePeaks = 37,
    OctaveNotches = 38,
    Phaser4 = 39,
    Phaser8 = 40,
    Phaser12 = 41,
    CombPlus = 42,
    CombMinus = 43,
    CombDamped = 44,
    EqPeak = 45,
    EqLowShelf = 46,
    EqHighShelf = 47,
    EqTilt = 48,
    FmLowpass = 49,
    FmBandpass = 50,
    RingMod = 51,
    AmLowpass = 52,
    Resample = 53,
    ResampleLp = 54,
    EllipticLp = 55,
    EllipticHp = 56,
    SaturatedBandpass = 57,
    Last = 57,
    Count = 58
};
} // namespace FilterType

// The groups of the type menu, in menu order.
enum class FilterGroup : std::uint8_t
{
    Off,
    Lowpass,
    Highpass,
    Bandpass,
    NotchAllpass,
    Analog,
    ResonatorVocal,
    MultiPeak,
    PhaserComb,
    Eq,
    FmAmLofi,
    Special,
    Count
};

inline constexpr std::array<std::string_view, static_cast<std::size_t>(FilterGroup::Count)> kFilterGroupNames{
    "Off",
    "Lowpass",
    "Highpass",
    "Bandpass",
    "Notch / Allpass",
    "Analog",
    "Resonator / Vocal",
    "Multi-Peak",
    "Phaser / Comb",
    "EQ",
    "FM / AM / Lo-Fi",
    "Special"};

// What the resonance knob does for a type; its label on the page follows.
enum class ResonanceRole : std::uint8_t
{
    Resonance, // resonance, Q or feedback
    Unused,    // a one-pole type: the knob does nothing
    GainDb,    // the EQ types' gain
    Bits,      // Resample's bit depth
    AmBlend,   // Ring Mod's blend towards amplitude modulation
};

// What the cutoff knob sets for a type.
enum class CutoffRole : std::uint8_t
{
    Cutoff,  // a corner or centre frequency
    Rate,    // Resample's hold rate
    Carrier, // Ring Mod's carrier frequency
};

struct FilterTypeInfo
{
    int type; // its FilterType index, checked below against its position
    std::string_view name;
    FilterGroup group;
    ResonanceRole resonance = ResonanceRole::Resonance;
    CutoffRole cutoff = CutoffRole::Cutoff;
    // Whether its equations read the coefficient g of the cutoff. The types that compute
    // their own band coefficients or none skip the tangent.
    bool readsCoefficient = true;
    // All-pass stages of a phaser type, 0 for every other type.
    int phaserStages = 0;
};

namespace filter_table_detail
{
using G = FilterGroup;
using R = ResonanceRole;
using C = CutoffRole;
namespace T = FilterType;
constexpr bool kCutoffCoefficient = true;
constexpr bool kOwnCoefficients = false;
} // namespace filter_table_detail

inline constexpr std::array<FilterTypeInfo, FilterType::Count> kFilterTypes = []
{
    using namespace filter_table_detail;
    return std::array<FilterTypeInfo, FilterType::Count>{{
        {T::Bypass, "Bypass", G::Off, R::Unused, C::Cutoff, kOwnCoefficients},
        {T::Lowpass6dB, "Lowpass 6dB", G::Lowpass, R::Unused},
        {T::Lowpass12dB, "Lowpass 12dB", G::Lowpass},
        {T::Lowpass18dB, "Lowpass 18dB", G::Lowpass},
        {T::Lowpass24dB, "Lowpass 24dB", G::Lowpass},
        {T::Lowpass36dB, "Lowpass 36dB", G::Lowpass},
        {T::Lowpass48dB, "Lowpass 48dB", G::Lowpass},
        {T::Highpass6dB, "Highpass 6dB", G::Highpass, R::Unused},
        {T::Highpass12dB, "Highpass 12dB", G::Highpass},
        {T::Highpass18dB, "Highpass 18dB", G::Highpass},
        {T::Highpass24dB, "Highpass 24dB", G::Highpass},
        {T::Highpass36dB, "Highpass 36dB", G::Highpass},
        {T::Highpass48dB, "Highpass 48dB", G::Highpass},
        {T::Bandpass6dB, "Bandpass 6dB", G::Bandpass, R::Unused},
        {T::Bandpass12dB, "Bandpass 12dB", G::Bandpass},
        {T::Bandpass24dB, "Bandpass 24dB", G::Bandpass},
        {T::Peak, "Peak", G::Bandpass},
        {T::Notch12dB, "Notch 12dB", G::NotchAllpass},
        {T::Notch24dB, "Notch 24dB", G::NotchAllpass},
        {T::Allpass12dB, "Allpass 12dB", G::NotchAllpass},
        {T::Allpass24dB, "Allpass 24dB", G::NotchAllpass},
        {T::MoogLp24dB, "Moog LP 24dB", G::Analog},
        {T::MoogLp12dB, "Moog LP 12dB", G::Analog},
        {T::MoogBandpass, "Moog BP", G::Analog},
        {T::MoogHighpass, "Moog HP", G::Analog},
        {T::DiodeLp18dB, "Diode LP 18dB", G::Analog},
        {T::DriveLp12dB, "Drive LP 12dB", G::Analog},
        {T::Resonator, "Resonator", G::ResonatorVocal},
        {T::ResonatorDuo, "Resonator Duo", G::ResonatorVocal},
        {T::FormantA, "Formant A", G::ResonatorVocal, R::Resonance, C::Cutoff, kOwnCoefficients},
        {T::FormantE, "Formant E", G::ResonatorVocal, R::Resonance, C::Cutoff, kOwnCoefficients},
        {T::FormantI, "Formant I", G::ResonatorVocal, R::Resonance, C::Cutoff, kOwnCoefficients},
        {T::FormantO, "Formant O", G::ResonatorVocal, R::Resonance, C::Cutoff, kOwnCoefficients},
        {T::FormantU, "Formant U", G::ResonatorVocal, R::Resonance, C::Cutoff, kOwnCoefficients},
        {T::VocalMorph, "Vocal Morph", G::ResonatorVocal, R::Resonance, C::Cutoff, kOwnCoefficients},
        {T::MShape, "M-Shape", G::MultiPeak, R::Resonance, C::Cutoff, kOwnCoefficients},
        {T::WShape, "W-Shape", G::MultiPeak, R::Resonance, C::Cutoff, kOwnCoefficients},
        {T::OctavePeaks, "Octave Peaks", G::MultiPeak},
        {T::OctaveNotches, "Octave Notches", G::MultiPeak},
        {T::Phaser4, "Phaser 4", G::PhaserComb, R::Resonance, C::Cutoff, kCutoffCoefficient, 4},
        {T::Phaser8, "Phaser 8", G::PhaserComb, R::Resonance, C::Cutoff, kCutoffCoefficient, 8},
        {T::Phaser12, "Phaser 12", G::PhaserComb, R::Resonance, C::Cutoff, kCutoffCoefficient, 12},
        {T::CombPlus, "Comb +", G::PhaserComb, R::Resonance, C::Cutoff, kOwnCoefficients},
        {T::CombMinus, "Comb -", G::PhaserComb, R::Resonance, C::Cutoff, kOwnCoefficients},
        {T::CombDamped, "Comb Damped", G::PhaserComb, R::Resonance, C::Cutoff, kOwnCoefficients},
        {T::EqPeak, "EQ Peak", G::Eq, R::GainDb},
        {T::EqLowShelf, "EQ Low Shelf", G::Eq, R::GainDb},
        {T::EqHighShelf, "EQ High Shelf", G::Eq, R::GainDb},
        {T::EqTilt, "EQ Tilt", G::Eq, R::GainDb},
        {T::FmLowpass, "FM Lowpass", G::FmAmLofi, R::Resonance, C::Cutoff, kOwnCoefficients},
        {T::FmBandpass, "FM Bandpass", G::FmAmLofi, R::Resonance, C::Cutoff, kOwnCoefficients},
        {T::RingMod, "Ring Mod", G::FmAmLofi, R::AmBlend, C::Carrier, kOwnCoefficients},
        {T::AmLowpass, "AM Lowpass", G::FmAmLofi},
        {T::Resample, "Resample", G::FmAmLofi, R::Bits, C::Rate, kOwnCoefficients},
        {T::ResampleLp, "Resample LP", G::FmAmLofi},
        {T::EllipticLp, "Elliptic LP", G::Special},
        {T::EllipticHp, "Elliptic HP", G::Special},
        {T::SaturatedBandpass, "Saturated BP", G::Special},
    }};
}();

// Every record sits at its own index, so a list edited out of order does not compile.
static_assert(choicesInOrder(kFilterTypes, &FilterTypeInfo::type),
              "kFilterTypes: each record at its FilterType index, with a name");
static_assert(kFilterTypes.size() == FilterType::Count);

// The phaser types in list order: row `i` of the channel's stage spreads belongs to the
// `i`th of them.
inline constexpr int kNumPhaserTypes = []
{
    int n = 0;
    for (const auto& info : kFilterTypes)
        n += info.phaserStages > 0 ? 1 : 0;
    return n;
}();

// The row of phaser type `type` among the phaser types; -1 for any other type.
constexpr int phaserRow(int type)
{
    if (type < 0 || type >= FilterType::Count ||
        kFilterTypes[static_cast<std::size_t>(type)].phaserStages == 0)
        return -1;
    int row = 0;
    for (int i = 0; i < type; ++i)
        row += kFilterTypes[static_cast<std::size_t>(i)].phaserStages > 0 ? 1 : 0;
    return row;
}

// The page's labels for the knobs whose meaning depends on the type.
constexpr std::string_view resonanceLabel(ResonanceRole role)
{
    switch (role)
    {
    case ResonanceRole::GainDb:
        return "Gain";
    case ResonanceRole::Bits:
        return "Bits";
    case ResonanceRole::AmBlend:
        return "AM Blend";
    case ResonanceRole::Resonance:
    case ResonanceRole::Unused:
        break;
    }
    return "Resonance";
}

constexpr std::string_view cutoffLabel(CutoffRole role)
{
    switch (role)
    {
    case CutoffRole::Rate:
        return "Rate";
    case CutoffRole::Carrier:
        return "Carrier";
    case CutoffRole::Cutoff:
        break;
    }
    return "Cutoff";
}
} // namespace znt
