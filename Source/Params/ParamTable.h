// The parameter table: one record per automatable parameter (ID, name, range, defaults,
// value format, kind, choice list and where its value lands in the engine's block values),
// in standard C++ so that the engine and its tests read the same declarations as the layout.
#pragma once

#include "DSP/FilterTypes.h"
#include "DSP/FxUnit.h"
#include "DSP/Saturator.h"
#include "Engine/Engine.h"
#include "Engine/Lfo.h"
#include "Engine/ModMatrix.h"
#include "Engine/StepSequencer.h"
#include "Engine/SyncDivision.h"
#include "Engine/Voice.h"
#include "Params/ValueFormatId.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace znt
{
inline constexpr int kNumFilters = 2;
inline constexpr int kNumLfos = 2;
inline constexpr int kNumSteps = StepSequencer::kNumSteps;

// The kind of control a parameter is bound to in the editor.
enum class ParamKind
{
    slider = 0,
    combo = 1,
    toggle = 2
};

// What the host stores: a continuous value, a whole number, a choice index or a switch.
enum class ParamType : std::uint8_t
{
    real,
    integer,
    choice,
    toggle
};

// A linear range is (start, end, interval); a skewed one is continuous and puts `centre`
// at the middle of the control's travel.
struct ParamRange
{
    float start = 0.0f;
    float end = 1.0f;
    float interval = 0.0f;
    float centre = 0.0f;
    bool skewed = false;
};

constexpr ParamRange linearRange(float start, float end, float interval = 0.0f)
{
    return {start, end, interval, 0.0f, false};
}

constexpr ParamRange skewedRange(float start, float end, float centre)
{
    return {start, end, 0.0f, centre, true};
}

// A choice list read from one of the DSP objects' type tables, in table order.
struct ChoiceList
{
    int count = 0;
    std::string_view (*name)(int index) = nullptr;
};

template <const auto& table>
constexpr ChoiceList choiceListOf()
{
    return {static_cast<int>(table.size()),
            [](int index) -> std::string_view
            {
                return table[static_cast<std::size_t>(index)].name;
            }};
}

// A short text kept inside the record, so that grouped IDs and names can be made at
// compile time ("f" + 1 + "_cutoff").
struct ParamText
{
    static constexpr std::size_t kCapacity = 32;

    std::array<char, kCapacity> chars{};
    std::size_t length = 0;

    constexpr ParamText() = default;
    constexpr ParamText(std::string_view text) { append(text); }

    constexpr ParamText& append(std::string_view text)
    {
        for (const char c : text)
            chars[length++] = c; // past the capacity: not a constant, so the table fails to compile
        return *this;
    }

    constexpr ParamText& append(int number)
    {
        if (number >= 10)
            append(number / 10);
        chars[length++] = static_cast<char>('0' + number % 10);
        return *this;
    }

    constexpr std::string_view view() const { return {chars.data(), length}; }
};

// The IDs of grouped parameters: a prefix, the one-based number of the group and a suffix
// ("f" 1 "cutoff" is "f1_cutoff"); the sequencer's steps count from 0 ("seq_step0").
inline constexpr std::string_view kFilterIdPrefix = "f";
inline constexpr std::string_view kLfoIdPrefix = "lfo";
inline constexpr std::string_view kModIdPrefix = "mod";
inline constexpr std::string_view kStepIdPrefix = "seq_step";

constexpr ParamText groupedId(std::string_view prefix, int number, std::string_view suffix)
{
    return ParamText(prefix).append(number).append("_").append(suffix);
}

constexpr ParamText stepId(int step)
{
    return ParamText(kStepIdPrefix).append(step);
}

// Writes a parameter's value into the block values; `instance` is the record's index in its
// group (filter, LFO or modulation slot, sequencer step), 0 for a parameter of its own.
using ApplyParam = void (*)(BlockValues& values, int instance, float value);

struct ParamRecord
{
    ParamText id; // stored in state and presets: never changes
    ParamText name;
    ParamType type = ParamType::real;
    ParamRange range;
    float defaultValue = 0.0f;
    float effectDefault = 0.0f; // the effect variant's; differs from defaultValue for "mode" and "osc_level"
    ValueFormatId format = ValueFormatId::percent; // sliders only
    ChoiceList choices;                            // choices only
    ApplyParam apply = nullptr;
    int instance = 0;

    constexpr ParamKind kind() const
    {
        return type == ParamType::choice
                   ? ParamKind::combo
                   : (type == ParamType::toggle ? ParamKind::toggle : ParamKind::slider);
    }

    constexpr float defaultFor(bool effectVariant) const
    {
        return effectVariant ? effectDefault : defaultValue;
    }
};

namespace paramtable
{
using F = ValueFormatId;

constexpr ParamRange kGainDb = linearRange(-24.0f, 24.0f, 0.01f);
constexpr ParamRange kDriveDb = linearRange(0.0f, 36.0f, 0.01f);
constexpr ParamRange kFilterLevelDb = linearRange(-36.0f, 12.0f, 0.01f);
constexpr ParamRange kUnit = linearRange(0.0f, 1.0f);
constexpr ParamRange kBipolar = linearRange(-1.0f, 1.0f);
constexpr ParamRange kTuneSemitones = linearRange(-48.0f, 48.0f, 0.01f);
constexpr ParamRange kStereoPhaseDeg = linearRange(0.0f, 180.0f, 0.1f);

constexpr ParamRange kCutoffHz = skewedRange(20.0f, 20000.0f, 640.0f);
constexpr ParamRange kOscAttackS = skewedRange(0.001f, 5.0f, 0.2f);
constexpr ParamRange kOscReleaseS = skewedRange(0.005f, 10.0f, 0.5f);
constexpr ParamRange kLfoRateHz = skewedRange(0.01f, 40.0f, 2.0f);
constexpr ParamRange kEnvAttackMs = skewedRange(0.1f, 200.0f, 10.0f);
constexpr ParamRange kEnvReleaseMs = skewedRange(5.0f, 2000.0f, 200.0f);
constexpr ParamRange kFxTimeMs = skewedRange(1.0f, 2000.0f, 300.0f);

constexpr int kSeqLengthMin = 1;
constexpr int kSeqLengthMax = kNumSteps;

// Defaults that differ between the instances of a group.
inline constexpr int kFilterDefaultTypes[kNumFilters] = {FilterType::MoogLp24dB, FilterType::Bypass};
inline constexpr float kFilterDefaultCutoffsHz[kNumFilters] = {1200.0f, 3000.0f};
inline constexpr float kLfoDefaultRatesHz[kNumLfos] = {1.0f, 0.25f};

// "Effect" mode adds the free-running oscillator to the input: an effect inserted on a
// track at its defaults must add nothing of its own, so its oscillator starts silent.
constexpr float kSynthOscLevel = 0.8f;
constexpr float kEffectOscLevel = 0.0f;

constexpr int kCapacity = 128;

// Collects the records in host order.
struct Builder
{
    std::array<ParamRecord, kCapacity> records{};
    int count = 0;

    // While a group is being added: its ID prefix ("f"), its name ("Filter 1 ") and the
    // zero-based index of its instance.
    std::string_view group;
    ParamText groupName;
    int instance = 0;

    constexpr void beginGroup(std::string_view idPrefix, std::string_view namePrefix, int index)
    {
        group = idPrefix;
        groupName = ParamText(namePrefix).append(" ").append(index + 1).append(" ");
        instance = index;
    }

    constexpr void endGroup()
    {
        group = {};
        groupName = {};
        instance = 0;
    }

    constexpr ParamRecord& add(std::string_view id, std::string_view name, ParamType type, ParamRange range,
                               float defaultValue, ApplyParam apply)
    {
        auto& r = records[static_cast<std::size_t>(count++)];
        r.id = group.empty() ? ParamText(id) : groupedId(group, instance + 1, id);
        r.name = ParamText(groupName.view()).append(name);
        r.type = type;
        r.range = range;
        r.defaultValue = defaultValue;
        r.effectDefault = defaultValue;
        r.apply = apply;
        r.instance = instance;
        return r;
    }

    constexpr ParamRecord& real(std::string_view id, std::string_view name, ParamRange range,
                                float defaultValue, F format, ApplyParam apply)
    {
        auto& r = add(id, name, ParamType::real, range, defaultValue, apply);
        r.format = format;
        return r;
    }

    constexpr ParamRecord& choice(std::string_view id, std::string_view name, ChoiceList list,
                                  int defaultIndex, ApplyParam apply)
    {
        auto& r =
            add(id, name, ParamType::choice, linearRange(0.0f, static_cast<float>(list.count - 1), 1.0f),
                static_cast<float>(defaultIndex), apply);
        r.choices = list;
        return r;
    }

    constexpr ParamRecord& toggle(std::string_view id, std::string_view name, ApplyParam apply)
    {
        return add(id, name, ParamType::toggle, linearRange(0.0f, 1.0f, 1.0f), 0.0f, apply);
    }

    constexpr ParamRecord& integer(std::string_view id, std::string_view name, int minimum, int maximum,
                                   int defaultValue, F format, ApplyParam apply)
    {
        auto& r = add(id, name, ParamType::integer,
                      linearRange(static_cast<float>(minimum), static_cast<float>(maximum), 1.0f),
                      static_cast<float>(defaultValue), apply);
        r.format = format;
        return r;
    }
};

// How a stored value reads in the engine: choices and whole numbers truncate, a switch
// is on above one half.
constexpr int whole(float value)
{
    return static_cast<int>(value);
}

constexpr bool on(float value)
{
    return value > 0.5f;
}

constexpr std::size_t at(int instance)
{
    return static_cast<std::size_t>(instance);
}

constexpr void addMaster(Builder& b)
{
    b.choice("mode", "Mode", choiceListOf<kModes>(), Mode::Synth,
             [](BlockValues& v, int, float x) { v.mode = whole(x); })
        .effectDefault = static_cast<float>(Mode::Effect);
    b.choice("routing", "Routing", choiceListOf<kRoutings>(), Routing::Serial12,
             [](BlockValues& v, int, float x) { v.routing = whole(x); });
    b.real("inGain", "Input", kGainDb, 0.0f, F::decibel,
           [](BlockValues& v, int, float x) { v.inGainDb = x; });
    b.real("outGain", "Output", kGainDb, 0.0f, F::decibel,
           [](BlockValues& v, int, float x) { v.outGainDb = x; });
    b.real("mix", "Master Mix", kUnit, 1.0f, F::percent, [](BlockValues& v, int, float x) { v.mix = x; });
}

constexpr void addFilter(Builder& b, int i)
{
    b.beginGroup(kFilterIdPrefix, "Filter", i);
    b.choice("type", "Type", choiceListOf<kFilterTypes>(), kFilterDefaultTypes[i],
             [](BlockValues& v, int n, float x) { v.filter[at(n)].type = whole(x); });
    b.real("cutoff", "Cutoff", kCutoffHz, kFilterDefaultCutoffsHz[i], F::frequency,
           [](BlockValues& v, int n, float x) { v.filter[at(n)].cutoffHz = x; });
    b.real("reso", "Resonance", kUnit, 0.3f, F::percent,
           [](BlockValues& v, int n, float x) { v.filter[at(n)].resonance = x; });
    b.real("drive", "Drive", kDriveDb, 0.0f, F::decibel,
           [](BlockValues& v, int n, float x) { v.filter[at(n)].driveDb = x; });
    b.real("mix", "Mix", kUnit, 1.0f, F::percent,
           [](BlockValues& v, int n, float x) { v.filter[at(n)].mix = x; });
    b.real("level", "Level", kFilterLevelDb, 0.0f, F::decibel,
           [](BlockValues& v, int n, float x) { v.filter[at(n)].levelDb = x; });
    b.real("pan", "Pan", kBipolar, 0.0f, F::signedPercent,
           [](BlockValues& v, int n, float x) { v.filter[at(n)].pan = x; });
    b.real("fm", "FM", kBipolar, 0.0f, F::signedPercent,
           [](BlockValues& v, int n, float x) { v.filter[at(n)].fm = x; });
    b.endGroup();
}

constexpr void addOscillator(Builder& b)
{
    b.choice("osc_type", "Osc Type", choiceListOf<kOscTypes>(), OscType::Saw,
             [](BlockValues& v, int, float x) { v.oscType = whole(x); });
    b.real("osc_tune", "Osc Tune", kTuneSemitones, 0.0f, F::semitones,
           [](BlockValues& v, int, float x) { v.oscTuneSemitones = x; });
    b.real("osc_level", "Osc Level", kUnit, kSynthOscLevel, F::percent,
           [](BlockValues& v, int, float x) { v.oscLevel = x; })
        .effectDefault = kEffectOscLevel;
    b.real("osc_attack", "Osc Attack", kOscAttackS, 0.005f, F::seconds,
           [](BlockValues& v, int, float x) { v.oscAttackSeconds = x; });
    b.real("osc_release", "Osc Release", kOscReleaseS, 0.3f, F::seconds,
           [](BlockValues& v, int, float x) { v.oscReleaseSeconds = x; });
}

constexpr void addLfo(Builder& b, int i)
{
    b.beginGroup(kLfoIdPrefix, "LFO", i);
    b.choice("shape", "Shape", choiceListOf<kLfoShapes>(), 0,
             [](BlockValues& v, int n, float x) { v.lfo[at(n)].shape = whole(x); });
    b.real("rate", "Rate", kLfoRateHz, kLfoDefaultRatesHz[i], F::lfoRate,
           [](BlockValues& v, int n, float x) { v.lfo[at(n)].rateHz = x; });
    b.toggle("sync", "Sync", [](BlockValues& v, int n, float x) { v.lfo[at(n)].synced = on(x); });
    b.choice("div", "Division", choiceListOf<kSyncDivisions>(), SyncDivision::Quarter,
             [](BlockValues& v, int n, float x) { v.lfo[at(n)].division = whole(x); });
    b.real("phase", "Stereo Phase", kStereoPhaseDeg, 0.0f, F::degrees,
           [](BlockValues& v, int n, float x) { v.lfo[at(n)].stereoPhaseDeg = x; });
    b.endGroup();
}

constexpr void addSequencer(Builder& b)
{
    // The steps are the only zero-based IDs; their names count from 1.
    for (int step = 0; step < kNumSteps; ++step)
    {
        auto& r = b.real("", "", kBipolar, 0.0f, F::signedPercent,
                         [](BlockValues& v, int n, float x) { v.seqSteps[at(n)] = x; });
        r.id = stepId(step);
        r.name = ParamText("Step ").append(step + 1);
        r.instance = step;
    }
    b.integer("seq_len", "Seq Length", kSeqLengthMin, kSeqLengthMax, kSeqLengthMax, F::integer,
              [](BlockValues& v, int, float x) { v.seqLength = whole(x); });
    b.choice("seq_div", "Seq Division", choiceListOf<kSyncDivisions>(), SyncDivision::Sixteenth,
             [](BlockValues& v, int, float x) { v.seqDivision = whole(x); });
    b.real("seq_glide", "Seq Glide", kUnit, 0.0f, F::percent,
           [](BlockValues& v, int, float x) { v.seqGlide = x; });
}

constexpr void addEnvelopeFollower(Builder& b)
{
    b.real("env_attack", "Env Attack", kEnvAttackMs, 5.0f, F::milliseconds,
           [](BlockValues& v, int, float x) { v.envAttackMs = x; });
    b.real("env_release", "Env Release", kEnvReleaseMs, 150.0f, F::milliseconds,
           [](BlockValues& v, int, float x) { v.envReleaseMs = x; });
    b.real("env_gain", "Env Sensitivity", kDriveDb, 12.0f, F::decibel,
           [](BlockValues& v, int, float x) { v.envGainDb = x; });
}

constexpr void addModSlot(Builder& b, int i)
{
    b.beginGroup(kModIdPrefix, "Mod", i);
    b.choice("src", "Source", choiceListOf<kModSources>(), 0,
             [](BlockValues& v, int n, float x) { v.modSource[at(n)] = whole(x); });
    b.choice("dst", "Destination", choiceListOf<kModDestinations>(), 0,
             [](BlockValues& v, int n, float x) { v.modDestination[at(n)] = whole(x); });
    b.real("amt", "Amount", kBipolar, 0.0f, F::signedPercent,
           [](BlockValues& v, int n, float x) { v.modAmount[at(n)] = x; });
    b.endGroup();
}

constexpr void addDistortion(Builder& b)
{
    b.choice("dist_type", "Dist Type", choiceListOf<kDistortionTypes>(), DistortionType::Bypass,
             [](BlockValues& v, int, float x) { v.distType = whole(x); });
    b.choice("dist_pos", "Dist Position", choiceListOf<kDistortionPositions>(), DistortionPosition::PreFilter,
             [](BlockValues& v, int, float x) { v.distPosition = whole(x); });
    b.real("dist_drive", "Dist Drive", kDriveDb, 6.0f, F::decibel,
           [](BlockValues& v, int, float x) { v.distDriveDb = x; });
    b.real("dist_mix", "Dist Mix", kUnit, 1.0f, F::percent,
           [](BlockValues& v, int, float x) { v.distMix = x; });
}

constexpr void addFx(Builder& b)
{
    b.choice("fx_type", "FX Type", choiceListOf<kFxTypes>(), FxType::Off,
             [](BlockValues& v, int, float x) { v.fxType = whole(x); });
    b.real("fx_time", "FX Time", kFxTimeMs, 375.0f, F::milliseconds,
           [](BlockValues& v, int, float x) { v.fxTimeMs = x; });
    b.toggle("fx_sync", "FX Sync", [](BlockValues& v, int, float x) { v.fxSynced = on(x); });
    b.choice("fx_div", "FX Division", choiceListOf<kSyncDivisions>(), SyncDivision::EighthDotted,
             [](BlockValues& v, int, float x) { v.fxDivision = whole(x); });
    b.real("fx_fb", "FX Feedback", kUnit, 0.4f, F::percent,
           [](BlockValues& v, int, float x) { v.fxFeedback = x; });
    b.real("fx_tone", "FX Tone", kUnit, 0.6f, F::percent, [](BlockValues& v, int, float x) { v.fxTone = x; });
    b.real("fx_mix", "FX Mix", kUnit, 0.25f, F::percent, [](BlockValues& v, int, float x) { v.fxMix = x; });
}

// Every parameter in host order. The order is the stored format: append only.
constexpr Builder build()
{
    Builder b;
    addMaster(b);
    for (int i = 0; i < kNumFilters; ++i)
        addFilter(b, i);
    addOscillator(b);
    for (int i = 0; i < kNumLfos; ++i)
        addLfo(b, i);
    addSequencer(b);
    addEnvelopeFollower(b);
    for (int i = 0; i < kNumModSlots; ++i)
        addModSlot(b, i);
    addDistortion(b);
    addFx(b);
    return b;
}

inline constexpr int kBuiltCount = build().count;
} // namespace paramtable

// The table itself: every parameter in host order.
inline constexpr std::array<ParamRecord, static_cast<std::size_t>(paramtable::kBuiltCount)> kParams = []
{
    const auto built = paramtable::build();
    std::array<ParamRecord, static_cast<std::size_t>(paramtable::kBuiltCount)> records{};
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i] = built.records[i];
    return records;
}();

inline constexpr int kNumParameters = static_cast<int>(kParams.size());
static_assert(kNumParameters == 93, "parameters are stored by ID and position: append only, never remove");

// The position of the parameter with this ID; an unknown ID does not compile.
consteval int paramIndex(std::string_view id)
{
    for (std::size_t i = 0; i < kParams.size(); ++i)
        if (kParams[i].id.view() == id)
            return static_cast<int>(i);
    throw "no parameter has this ID";
}

// The record of the parameter with this ID, checked at compile time.
consteval const ParamRecord& param(std::string_view id)
{
    return kParams[static_cast<std::size_t>(paramIndex(id))];
}

// The block values every parameter at its default gives (the synth's or the effect's).
constexpr BlockValues defaultBlockValues(bool effectVariant = false)
{
    BlockValues values{};
    for (const auto& record : kParams)
        record.apply(values, record.instance, record.defaultFor(effectVariant));
    return values;
}
} // namespace znt
