/*
 * Builds the plug-in's JUCE parameter layout and holds the IDs, choice lists and value texts that
 * go with it. createParameterLayout passes one LayoutBuilder through the add functions, group by
 * group, and their call order becomes the parameter order. Each float parameter carries a function
 * from the text namespace, which JUCE calls to display its value; choice parameters take their
 * names from the choices namespace. The effect and synth variants share IDs, names and ranges, and
 * differ in the defaults of "mode" and "osc_level". Once a processor exists, kindOf and idsOfKind
 * sort its parameters by the control they need.
 */
#include "Params.h"

#include <cmath>
#include <memory>

namespace znt
{
namespace
{
// Goes into the juce::ParameterID of each parameter made here. JUCE uses it when ordering Audio
// Unit parameters, so changing it can disturb the order hosts know.
constexpr int kVersionHint = 1;

// Value texts.
constexpr float kThousand = 1000.0f;
constexpr double kPercentPerUnit = 100.0;
constexpr float kHzWithOneDecimalBelow = 100.0f;
constexpr float kMsWithOneDecimalBelow = 10.0f;
constexpr float kSecondsAsMsBelow = 1.0f;
constexpr float kLfoHzWithThreeDecimalsBelow = 1.0f;
constexpr int kGeneralForm = 0; // juce::String(double, 0): up to six significant digits

// Callers pass 1 to 3 decimals; 0 would select the general form instead of a whole number.
juce::String fixed(float value, int decimals)
{
    return juce::String(static_cast<double>(value), decimals);
}

// Six digits hide the noise of the float: 375.0f gives "375" and 123.4567f gives "123.457".
juce::String general(float value)
{
    return juce::String(static_cast<double>(value), kGeneralForm);
}

// Nearest integer, halves to even; a rounded negative zero prints as "0".
juce::String rounded(double value)
{
    // nearbyint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5
    // gives 4. The integer cast is what drops the sign of a negative zero.
    return juce::String(static_cast<juce::int64>(std::nearbyint(value)));
}

// Ranges. Linear ranges are (start, end, interval); skewed ranges are continuous and
// put `centre` at the middle of the control's travel.
struct LinearRange
{
    float start;
    float end;
    // Values snap to multiples of this step counted from `start`; 0 leaves the range continuous.
    float interval;
};

struct SkewedRange
{
    float start;
    float end;
    // Must lie strictly between `start` and `end`: the skew is computed from the logarithm of its
    // relative position, which is unusable at either end.
    float centre;
};

constexpr LinearRange kGainDb{-24.0f, 24.0f, 0.01f};
// Shared by the filter drives, the distortion drive and the envelope follower's sensitivity, so a
// change here moves all of them.
constexpr LinearRange kDriveDb{0.0f, 36.0f, 0.01f};
constexpr LinearRange kFilterLevelDb{-36.0f, 12.0f, 0.01f};
constexpr LinearRange kUnit{0.0f, 1.0f, 0.0f};
constexpr LinearRange kBipolar{-1.0f, 1.0f, 0.0f};
constexpr LinearRange kTuneSemitones{-48.0f, 48.0f, 0.01f};
constexpr LinearRange kStereoPhaseDeg{0.0f, 180.0f, 0.1f};

constexpr SkewedRange kCutoffHz{20.0f, 20000.0f, 640.0f};
constexpr SkewedRange kOscAttackS{0.001f, 5.0f, 0.2f};
constexpr SkewedRange kOscReleaseS{0.005f, 10.0f, 0.5f};
constexpr SkewedRange kLfoRateHz{0.01f, 40.0f, 2.0f};
constexpr SkewedRange kEnvAttackMs{0.1f, 200.0f, 10.0f};
constexpr SkewedRange kEnvReleaseMs{5.0f, 2000.0f, 200.0f};
constexpr SkewedRange kFxTimeMs{1.0f, 2000.0f, 300.0f};

constexpr int kSeqLengthMin = 1;
constexpr int kSeqLengthMax = kNumSteps;

// Defaults that differ between the instances of a group, and named choice indices.
constexpr int kModeEffect = 0;
constexpr int kModeSynth = 1;
constexpr int kFilterTypeBypass = 0;
// A position in choices::filterTypes(), which follows the order of kFilterTypes. If entries move
// in that table, this number has to move with them.
constexpr int kFilterTypeMoogLp24 = 21;
// One entry per filter, indexed by the zero-based filter number: the first filter starts on the
// Moog type, the second bypassed.
constexpr int kFilterDefaultTypes[kNumFilters] = {kFilterTypeMoogLp24, kFilterTypeBypass};
constexpr float kFilterDefaultCutoffsHz[kNumFilters] = {1200.0f, 3000.0f};
constexpr float kLfoDefaultRatesHz[kNumLfos] = {1.0f, 0.25f};
constexpr int kOscSaw = OscType::Saw;
// "Effect" mode adds the free-running oscillator to the input: an effect inserted on a
// track at its defaults must add nothing of its own, so its oscillator starts silent.
constexpr float kSynthOscLevel = 0.8f;
constexpr float kEffectOscLevel = 0.0f;
// The division constants are positions in choices::divisions(): 7 is "1/4", 9 is "1/8." and 13 is
// "1/16".
constexpr int kDivisionQuarter = 7;
constexpr int kDivisionDottedEighth = 9;
constexpr int kDivisionSixteenth = 13;

juce::NormalisableRange<float> makeRange(const LinearRange& r)
{
    return {r.start, r.end, r.interval, 1.0f};
}

// The skew that puts `centre` at the middle of the travel, in single precision.
juce::NormalisableRange<float> makeRange(const SkewedRange& r)
{
    // JUCE maps a value to travel as proportion^skew, so this solves proportion^skew = 0.5 for the
    // centre. For the cutoff, (640 - 20) / (20000 - 20) is about 0.031, which gives a skew near
    // 0.2.
    const float skew = std::log(0.5f) / std::log((r.centre - r.start) / (r.end - r.start));
    return {r.start, r.end, 0.0f, skew};
}

using TextStyle = juce::String (*)(float);

// A switch that reads back exactly on or off. The framework's switch keeps whatever
// in-between value a host writes (0.35 means "off" but reads back as 0.35), while the
// state stores only on or off: a host comparing its values after a state restore would
// see a difference, and a restore that leaves on/off as it was would tell it nothing.
class SwitchParameter final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    // The stored value is left as the host wrote it and only the read is snapped. get() counts 0.5
    // and above as on, so 0.7 reads back as 1.
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};

// Creates parameters and hands their ownership to the layout in call order. It keeps a reference,
// so the layout must outlive the builder.
class LayoutBuilder
{
public:
    explicit LayoutBuilder(juce::AudioProcessorValueTreeState::ParameterLayout& target)
        : layout(target)
    {
    }

    // The type of `range` selects the makeRange overload, so linear and skewed ranges go through
    // the same call.
    template <typename Range>
    void addFloat(const juce::String& id, const juce::String& name, const Range& range, float defaultValue,
                  TextStyle style)
    {
        // The lambda copies the function pointer, so the parameter can format values long after
        // the builder is gone. The host's length limit is ignored and the full text returned.
        const auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction(
            [style](float value, int /*maximumLength*/) { return style(value); });
        layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{id, kVersionHint}, name,
                                                               makeRange(range), defaultValue, attributes));
    }

    void addChoice(const juce::String& id, const juce::String& name, const juce::StringArray& list,
                   int defaultIndex)
    {
        // `defaultIndex` is a zero-based position in `list` and must lie inside it.
        layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, kVersionHint}, name,
                                                                list, defaultIndex));
    }

    void addSwitch(const juce::String& id, const juce::String& name)
    {
        layout.add(std::make_unique<SwitchParameter>(juce::ParameterID{id, kVersionHint}, name, false));
    }

    void addInt(const juce::String& id, const juce::String& name, int minimum, int maximum, int defaultValue)
    {
        // Both bounds are inclusive. No text function is given, so JUCE's own integer text is
        // shown.
        layout.add(std::make_unique<juce::AudioParameterInt>(juce::ParameterID{id, kVersionHint}, name,
                                                             minimum, maximum, defaultValue));
    }

private:
    juce::AudioProcessorValueTreeState::ParameterLayout& layout;
};

// "f", "1" and "cutoff" give "f1_cutoff". Saved states find parameters by these strings, so the
// pattern must stay as it is.
juce::String groupedId(const char* prefix, const juce::String& number, const char* suffix)
{
    return juce::String(prefix) + number + "_" + suffix;
}

// Takes a zero-based index and shows it from 1: "Filter", 0 and "Cutoff" give "Filter 1 Cutoff".
juce::String groupedName(const char* group, int index, const char* element)
{
    return juce::String(group) + " " + juce::String(index + 1) + " " + element;
}

// Valid for indices 0 to 8, which give "1" to "9"; index 9 would give the character after '9', not
// "10".
juce::String singleDigit(int index)
{
    return juce::String::charToString(static_cast<juce::juce_wchar>('1' + index));
}

void addMaster(LayoutBuilder& b, bool effectVariant)
{
    // The variant changes the starting mode only; both modes stay selectable.
    b.addChoice("mode", "Mode", choices::modes(), effectVariant ? kModeEffect : kModeSynth);
    b.addChoice("routing", "Routing", choices::routings(), 0);
    b.addFloat("inGain", "Input", kGainDb, 0.0f, text::decibel);
    b.addFloat("outGain", "Output", kGainDb, 0.0f, text::decibel);
    b.addFloat("mix", "Master Mix", kUnit, 1.0f, text::percent);
}

// `i` also indexes the per-filter default arrays, so it must stay below kNumFilters.
void addFilter(LayoutBuilder& b, int i)
{
    const auto name = [i](const char* element)
    {
        return groupedName("Filter", i, element);
    };
    b.addChoice(id::filter(i, "type"), name("Type"), choices::filterTypes(), kFilterDefaultTypes[i]);
    b.addFloat(id::filter(i, "cutoff"), name("Cutoff"), kCutoffHz, kFilterDefaultCutoffsHz[i],
               text::frequency);
    b.addFloat(id::filter(i, "reso"), name("Resonance"), kUnit, 0.3f, text::percent);
    b.addFloat(id::filter(i, "drive"), name("Drive"), kDriveDb, 0.0f, text::decibel);
    b.addFloat(id::filter(i, "mix"), name("Mix"), kUnit, 1.0f, text::percent);
    b.addFloat(id::filter(i, "level"), name("Level"), kFilterLevelDb, 0.0f, text::decibel);
    b.addFloat(id::filter(i, "pan"), name("Pan"), kBipolar, 0.0f, text::signedPercent);
    b.addFloat(id::filter(i, "fm"), name("FM"), kBipolar, 0.0f, text::signedPercent);
}

void addOscillator(LayoutBuilder& b, bool effectVariant)
{
    b.addChoice("osc_type", "Osc Type", choices::oscillatorTypes(), kOscSaw);
    b.addFloat("osc_tune", "Osc Tune", kTuneSemitones, 0.0f, text::semitones);
    // Along with "mode", the one default that depends on the variant.
    b.addFloat("osc_level", "Osc Level", kUnit, effectVariant ? kEffectOscLevel : kSynthOscLevel,
               text::percent);
    b.addFloat("osc_attack", "Osc Attack", kOscAttackS, 0.005f, text::seconds);
    b.addFloat("osc_release", "Osc Release", kOscReleaseS, 0.3f, text::seconds);
}

void addLfo(LayoutBuilder& b, int i)
{
    const auto name = [i](const char* element)
    {
        return groupedName("LFO", i, element);
    };
    b.addChoice(id::lfo(i, "shape"), name("Shape"), choices::lfoShapes(), 0);
    // The rate and the division below are separate parameters, so switching sync leaves both
    // stored values untouched.
    b.addFloat(id::lfo(i, "rate"), name("Rate"), kLfoRateHz, kLfoDefaultRatesHz[i], text::lfoRate);
    b.addSwitch(id::lfo(i, "sync"), name("Sync"));
    b.addChoice(id::lfo(i, "div"), name("Division"), choices::divisions(), kDivisionQuarter);
    b.addFloat(id::lfo(i, "phase"), name("Stereo Phase"), kStereoPhaseDeg, 0.0f, text::degrees);
}

void addSequencer(LayoutBuilder& b)
{
    // The steps are the only zero-based IDs; their names count from 1.
    for (int step = 0; step < kNumSteps; ++step)
        b.addFloat("seq_step" + juce::String(step), "Step " + juce::String(step + 1), kBipolar, 0.0f,
                   text::signedPercent);

    // The default is the maximum, so a new sequence spans all kNumSteps steps.
    b.addInt("seq_len", "Seq Length", kSeqLengthMin, kSeqLengthMax, kSeqLengthMax);
    b.addChoice("seq_div", "Seq Division", choices::divisions(), kDivisionSixteenth);
    b.addFloat("seq_glide", "Seq Glide", kUnit, 0.0f, text::percent);
}

void addEnvelopeFollower(LayoutBuilder& b)
{
    b.addFloat("env_attack", "Env Attack", kEnvAttackMs, 5.0f, text::milliseconds);
    b.addFloat("env_release", "Env Release", kEnvReleaseMs, 150.0f, text::milliseconds);
    b.addFloat("env_gain", "Env Sensitivity", kDriveDb, 12.0f, text::decibel);
}

void addModSlot(LayoutBuilder& b, int i)
{
    const auto name = [i](const char* element)
    {
        return groupedName("Mod", i, element);
    };
    // Source and destination start at the first entry of their tables, and the amount at 0.
    b.addChoice(id::mod(i, "src"), name("Source"), choices::modSources(), 0);
    b.addChoice(id::mod(i, "dst"), name("Destination"), choices::modDestinations(), 0);
    b.addFloat(id::mod(i, "amt"), name("Amount"), kBipolar, 0.0f, text::signedPercent);
}

void addDistortion(LayoutBuilder& b)
{
    b.addChoice("dist_type", "Dist Type", choices::distortionTypes(), 0);
    b.addChoice("dist_pos", "Dist Position", choices::distortionPositions(), 0);
    b.addFloat("dist_drive", "Dist Drive", kDriveDb, 6.0f, text::decibel);
    b.addFloat("dist_mix", "Dist Mix", kUnit, 1.0f, text::percent);
}

void addFx(LayoutBuilder& b)
{
    b.addChoice("fx_type", "FX Type", choices::fxTypes(), 0);
    // 375 ms equals a dotted eighth at 120 BPM (500 ms per quarter times 0.75), the same length as
    // the default division below.
    b.addFloat("fx_time", "FX Time", kFxTimeMs, 375.0f, text::milliseconds);
    b.addSwitch("fx_sync", "FX Sync");
    b.addChoice("fx_div", "FX Division", choices::divisions(), kDivisionDottedEighth);
    b.addFloat("fx_fb", "FX Feedback", kUnit, 0.4f, text::percent);
    b.addFloat("fx_tone", "FX Tone", kUnit, 0.6f, text::percent);
    b.addFloat("fx_mix", "FX Mix", kUnit, 0.25f, text::percent);
}
} // namespace

//==============================================================================
namespace id
{
juce::String filter(int index, const char* suffix)
{
    return groupedId("f", singleDigit(index), suffix);
}

juce::String lfo(int index, const char* suffix)
{
    return groupedId("lfo", singleDigit(index), suffix);
}

juce::String mod(int index, const char* suffix)
{
    // Formats the number in full rather than as a single digit, so slot numbers above 9 also work.
    return groupedId("mod", juce::String(index + 1), suffix);
}
} // namespace id

//==============================================================================
namespace choices
{
namespace
{
// The names of a choice table's records, in order.
template <typename Table>
juce::StringArray namesOf(const Table& table)
{
    juce::StringArray names;
    // Every record is copied, with none skipped or sorted, because a choice parameter's value is
    // the record's position in the table.
    for (const auto& record : table)
        names.add(juce::String(std::string(record.name)));
    return names;
}
} // namespace

const juce::StringArray& modes()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The other lists work the same way.
    static const juce::StringArray list{"Effect", "Synth"};
    return list;
}

const juce::StringArray& routings()
{
    static const juce::StringArray list{"Serial 1 > 2", "Serial 2 > 1", "Parallel", "Split L / R"};
    return list;
}

const juce::StringArray& filterTypes()
{
    static const juce::StringArray list = namesOf(kFilterTypes);
    return list;
}

const juce::StringArray& oscillatorTypes()
{
    static const juce::StringArray list = namesOf(kOscTypes);
    return list;
}

const juce::StringArray& lfoShapes()
{
    static const juce::StringArray list = namesOf(kLfoShapes);
    return list;
}

const juce::StringArray& divisions()
{
    // Used by the LFOs, the sequencer and the FX. Inserting an entry shifts the indices behind it,
    // including the division constants. Hosts see index / (count - 1), so 7 is 7/15 with these 16
    // entries, and even appending one moves that.
    static const juce::StringArray list{"8 Bars", "4 Bars", "2 Bars", "1 Bar", "1/2", "1/2T",
                                        "1/4.",   "1/4",    "1/4T",   "1/8.",  "1/8", "1/8T",
                                        "1/16.",  "1/16",   "1/16T",  "1/32"};
    return list;
}

const juce::StringArray& modSources()
{
    static const juce::StringArray list = namesOf(kModSources);
    return list;
}

const juce::StringArray& modDestinations()
{
    static const juce::StringArray list = namesOf(kModDestinations);
    return list;
}

const juce::StringArray& distortionTypes()
{
    // The value kept for the parameter is the position in this list, so reordering names would
    // give existing settings another type.
    static const juce::StringArray list{"Bypass",       "Soft Clip", "Hard Clip",  "Tube",
                                        "Presence",     "Wave Wrap", "Wave Shape", "Bit Crush",
                                        "Square Shape", "Cubic",     "Compressor", "Warble"};
    return list;
}

const juce::StringArray& distortionPositions()
{
    static const juce::StringArray list{"Pre Filter", "Post Filter"};
    return list;
}

const juce::StringArray& fxTypes()
{
    static const juce::StringArray list{"Off",       "Stereo Delay", "Ping-Pong", "Cross Delay", "Tape Delay",
                                        "Dub Delay", "Multi-Tap",    "Slapback",  "Lo-Fi Delay", "Chorus",
                                        "Flanger",   "Ensemble",     "Doubler",   "Ambience",    "Small Room",
                                        "Room",      "Plate",        "Hall",      "Large Hall",  "Cathedral"};
    return list;
}
} // namespace choices

//==============================================================================
namespace text
{
juce::String frequency(float hz)
{
    // 1200 gives "1.20 kHz", 440 gives "440 Hz" and 55 gives "55.0 Hz".
    if (hz >= kThousand)
        return fixed(hz / kThousand, 2) + " kHz";
    if (hz < kHzWithOneDecimalBelow)
        return fixed(hz, 1) + " Hz";
    return general(hz) + " Hz";
}

juce::String percent(float fraction)
{
    // The product is taken in double and halves round to even, so 0.125 gives "12 %".
    return rounded(static_cast<double>(fraction) * kPercentPerUnit) + " %";
}

juce::String signedPercent(float fraction)
{
    // Below zero the minus comes with the number, so a value that rounds to 0 shows no sign.
    const juce::String sign = fraction > 0.0f ? "+" : "";
    // 0.25 gives "+25 %" and -0.25 gives "-25 %".
    return sign + percent(fraction);
}

juce::String decibel(float db)
{
    // The decibel ranges step by 0.01, finer than the one decimal shown, so neighbouring values
    // can read alike.
    return fixed(db, 1) + " dB";
}

juce::String milliseconds(float ms)
{
    // 1500 gives "1.50 s", 375 gives "375 ms" and 5 gives "5.0 ms".
    if (ms >= kThousand)
        return fixed(ms / kThousand, 2) + " s";
    if (ms < kMsWithOneDecimalBelow)
        return fixed(ms, 1) + " ms";
    return general(ms) + " ms";
}

juce::String seconds(float s)
{
    // 0.3 gives "300 ms" and 1.5 gives "1.50 s".
    if (s < kSecondsAsMsBelow)
        return general(s * kThousand) + " ms";
    return fixed(s, 2) + " s";
}

juce::String semitones(float st)
{
    return fixed(st, 2) + " st";
}

juce::String lfoRate(float hz)
{
    // Slow rates get a third decimal: 0.25 gives "0.250 Hz", while 2 gives "2.00 Hz".
    return fixed(hz, hz < kLfoHzWithThreeDecimalsBelow ? 3 : 2) + " Hz";
}

juce::String degrees(float deg)
{
    // The stereo phase moves in steps of 0.1 but is shown in whole degrees: 90.4 gives "90 deg".
    return rounded(static_cast<double>(deg)) + " deg";
}
} // namespace text

//==============================================================================
ParamKind kindOf(const juce::RangedAudioParameter& parameter)
{
    // Casting pointers yields null on a mismatch, where casting references would throw.
    if (dynamic_cast<const juce::AudioParameterChoice*>(&parameter) != nullptr)
        return ParamKind::combo;
    // Also matches SwitchParameter, which derives from juce::AudioParameterBool.
    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
        return ParamKind::toggle;
    // Whatever is neither a choice nor a switch lands here, so the integer "seq_len" is a slider
    // too.
    return ParamKind::slider;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout(bool effectVariant)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    LayoutBuilder builder(layout);

    // These calls follow the same group order as paramtable::build() in ParamTable.h. Moving one
    // changes the position of every parameter after it.
    addMaster(builder, effectVariant);
    for (int i = 0; i < kNumFilters; ++i)
        addFilter(builder, i);
    addOscillator(builder, effectVariant);
    for (int i = 0; i < kNumLfos; ++i)
        addLfo(builder, i);
    addSequencer(builder);
    addEnvelopeFollower(builder);
    for (int i = 0; i < kNumModSlots; ++i)
        addModSlot(builder, i);
    addDistortion(builder);
    addFx(builder);

    // The layout owns the parameters, and that ownership passes to the caller.
    return layout;
}

juce::StringArray idsOfKind(const juce::AudioProcessor& processor, ParamKind kind)
{
    juce::StringArray ids;
    // Goes through the processor's own order, so the IDs come out in it. Parameters that are not
    // juce::RangedAudioParameter are skipped, and with no match the list is empty.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
            if (kindOf(*ranged) == kind)
                ids.add(ranged->getParameterID());
    return ids;
}
} // namespace znt
