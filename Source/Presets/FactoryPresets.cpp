// The factory preset bank, written as settings on top of the defaults.
#include "Presets/FactoryPresets.h"

#include "Params/Params.h"

#include <initializer_list>

namespace znt
{
namespace
{
// Builds the table of named presets once, on first request, and looks entries up by name. Each
// entry is a name, a category and a list of parameter ID and value pairs, put together by a
// chained builder that turns into a plain FactoryPreset at the end of its chain. A parameter that
// a chain does not mention gets no entry. PluginState.cpp uses positions in this table as the
// host's program numbers, so both the order and the names of the entries matter outside this file.
constexpr float kOn = 1.0f;
constexpr float kSynthMode = static_cast<float>(znt::Mode::Synth);
// Read from the parameter table at compile time, so the synth presets follow the table if its
// default level changes.
constexpr float kSynthOscLevel = param("osc_level").defaultValue;

// Choice indices the bank uses, by name: filter, distortion and effect types, sync
// divisions, oscillator waves, LFO shapes and modulation sources and destinations come
// from their tables' enums.
namespace ft = znt::FilterType;
namespace distortion = znt::DistortionType;
namespace fxt = znt::FxType;
namespace division = znt::SyncDivision;

namespace dist = znt::DistortionPosition;
namespace routing = znt::Routing;

// Settings hold plain values, not positions normalised to 0..1: index 3 is stored as 3.0f, just as
// a cutoff is stored in hertz.
float choice(int index)
{
    return static_cast<float>(index);
}

// LFO shapes have an enum type of their own, while the other lists reach the builder as plain
// ints.
float choice(LfoShape shape)
{
    // The cast picks the int overload above; passing `shape` on unchanged would make this function
    // call itself without end.
    return choice(static_cast<int>(shape));
}

// Builds one preset; every method appends its settings in the order listed and returns
// the builder so calls chain. Filter, LFO and slot indices are zero-based.
class P
{
public:
    // A chain that ends here has an empty settings list, as "Init" does.
    P(const char* name, const char* category)
    {
        preset.name = name;
        preset.category = category;
    }

    // Appends without looking for an earlier entry, so setting the same ID twice leaves both in
    // the list, in call order. The ID is an ordinary string and the value is in the parameter's
    // own unit; neither is checked here.
    P& set(const juce::String& id, float value)
    {
        preset.settings.push_back({id, value});
        return *this;
    }

    // A parameter named by its record: param("fx_time") does not compile for an unknown ID.
    P& set(const ParamRecord& record, float value) { return set(toString(record.id), value); }

    // Writes all four settings on each call, so a preset has to state resonance and drive even
    // when they are 0. The filter's mix, level and FM amount are not covered: presets that need
    // another mix or FM amount add a set() for it.
    P& filter(int f, int type, float cutoffHz, float reso, float driveDb)
    {
        // These IDs are put together at run time from the index and a suffix, so a misspelt suffix
        // still compiles, unlike one given to param().
        return set(znt::id::filter(f, "type"), choice(type))
            .set(znt::id::filter(f, "cutoff"), cutoffHz)
            .set(znt::id::filter(f, "reso"), reso)
            .set(znt::id::filter(f, "drive"), driveDb);
    }

    // One route fills one slot, so a second route needs the next slot number: "Dual Peaks" uses
    // slot 0 for LFO 1 and slot 1 for LFO 2. The amount is signed; that preset's 0.3 and -0.3 move
    // the two cutoffs in opposite senses.
    P& mod(int slot, int source, int destination, float amount)
    {
        return set(znt::id::mod(slot, "src"), choice(source))
            .set(znt::id::mod(slot, "dst"), choice(destination))
            .set(znt::id::mod(slot, "amt"), amount);
    }

    // Free-running: sync and division stay as they are.
    P& lfo(int l, LfoShape lfoShape, float rateHz, float phaseDeg)
    {
        // Since sync is not written, calling this after lfoSync() for the same LFO would leave the
        // earlier "sync on" entry in the list.
        return set(znt::id::lfo(l, "shape"), choice(lfoShape))
            .set(znt::id::lfo(l, "rate"), rateHz)
            .set(znt::id::lfo(l, "phase"), phaseDeg);
    }

    // Tempo-synced: the rate stays as it is.
    P& lfoSync(int l, LfoShape lfoShape, int div, float phaseDeg)
    {
        // Sync has to be written along with the division, because choosing a division does not
        // switch sync on by itself here.
        return set(znt::id::lfo(l, "shape"), choice(lfoShape))
            .set(znt::id::lfo(l, "sync"), kOn)
            .set(znt::id::lfo(l, "div"), choice(div))
            .set(znt::id::lfo(l, "phase"), phaseDeg);
    }

    // The position argument comes from the namespace alias `dist`, which shares this method's
    // name. In `.dist(..., dist::PostFilter)` the two do not clash: a name before `::` is looked
    // up only among namespaces and types.
    P& dist(int type, float driveDb, float mix, int position)
    {
        return set(param("dist_type"), choice(type))
            .set(param("dist_drive"), driveDb)
            .set(param("dist_mix"), mix)
            .set(param("dist_pos"), choice(position));
    }

    // Steps 0 to n - 1 in order, then a length of n.
    P& steps(std::initializer_list<float> values, int div, float glide)
    {
        // Counts along with the values, because a range-based loop gives no index and the step IDs
        // need one.
        int step = 0;
        for (const float v : values)
            set(znt::id::step(step++), v);
        // The length comes from the list itself, so it cannot disagree with the steps written: the
        // eight values of "Formant Sequencer" fill steps 0 to 7 and give a length of 8. Later
        // steps get no entry. The list must not be longer than the sequencer, since the count is
        // not checked here.
        return set(param("seq_len"), static_cast<float>(values.size()))
            .set(param("seq_div"), choice(div))
            .set(param("seq_glide"), glide);
    }

    // Leaves the effect's sync and division alone; a tempo-synced effect needs fxSync() in the
    // same chain.
    P& fx(int type, float timeMs, float feedback, float tone, float mix)
    {
        return set(param("fx_type"), choice(type))
            .set(param("fx_time"), timeMs)
            .set(param("fx_fb"), feedback)
            .set(param("fx_tone"), tone)
            .set(param("fx_mix"), mix);
    }

    // Can come before or after fx(), as the two write different parameters. The time given to fx()
    // stays in the list: the 375 ms of "Tape Echo Filter" is what its dotted eighth lasts at 120
    // BPM (0.75 of a 500 ms beat).
    P& fxSync(int div) { return set(param("fx_sync"), kOn).set(param("fx_div"), choice(div)); }

    // The only builder method that writes the mode; a chain without it has no mode entry. Attack
    // and release are in seconds, unlike the effect time in milliseconds, and a tuning of -12 is
    // one octave down.
    P& synth(int oscType, float attackS, float releaseS, float tuneSemitones)
    {
        return set(param("mode"), kSynthMode)
            .set(param("osc_type"), choice(oscType))
            .set(param("osc_level"), kSynthOscLevel)
            .set(param("osc_attack"), attackS)
            .set(param("osc_release"), releaseS)
            .set(param("osc_tune"), tuneSemitones);
    }

    // Deliberately not explicit: the braced list in buildBank() needs FactoryPreset elements, and
    // this conversion lets a chain stand there directly. It returns a copy because the builder is
    // a temporary that is gone once the list has been built.
    operator FactoryPreset() const { return preset; }

private:
    FactoryPreset preset;
};

// A preset's position is its program number, so inserting or moving one renumbers those after it.
// Names must stay unique, since the lookups below stop at the first match.
std::vector<FactoryPreset> buildBank()
{
    // Neither filter() nor another builder method writes these two, so the presets set them by
    // record.
    const auto& f1Mix = param("f1_mix");
    const auto& f1Fm = param("f1_fm");

    // A route only names its source, so each preset here also sets that source up: lfo1 routes
    // come with lfo(0, ...) or lfoSync(0, ...), stepSeq routes with steps(), envFollower routes
    // with an "env_gain". No chain writes the same parameter twice, so the order of calls within
    // it carries no meaning.
    return {
        P("Init", "Basics"),
        P("Warm Ladder", "Basics").filter(0, ft::MoogLp24dB, 900.0f, 0.45f, 6.0f),
        P("Acid Squelch", "Movement")
            .filter(0, ft::DiodeLp18dB, 450.0f, 0.82f, 12.0f)
            .set(param("env_gain"), 18.0f)
            .mod(0, modsrc::envFollower, moddst::f1Cutoff, 0.6f),
        P("Slow Sweep", "Movement")
            .filter(0, ft::Lowpass24dB, 600.0f, 0.55f, 0.0f)
            .lfo(0, LfoShape::Sine, 0.08f, 0.0f)
            .mod(0, modsrc::lfo1, moddst::f1Cutoff, 0.5f),
        P("Synced Wobble", "Movement")
            .filter(0, ft::MoogLp24dB, 300.0f, 0.6f, 4.0f)
            .lfoSync(0, LfoShape::Sine, division::Eighth, 0.0f)
            .mod(0, modsrc::lfo1, moddst::f1Cutoff, 0.55f)
            .dist(distortion::SoftClip, 6.0f, 1.0f, dist::PostFilter),
        P("Stereo Phaser", "Movement")
            .filter(0, ft::Phaser8, 800.0f, 0.6f, 0.0f)
            .lfo(0, LfoShape::Triangle, 0.3f, 90.0f)
            .mod(0, modsrc::lfo1, moddst::f1Cutoff, 0.4f),
        P("Jet Comb", "Movement")
            .filter(0, ft::CombPlus, 300.0f, 0.85f, 0.0f)
            .set(f1Mix, 0.7f)
            .lfo(0, LfoShape::Triangle, 0.08f, 30.0f)
            .mod(0, modsrc::lfo1, moddst::f1Cutoff, 0.6f),
        P("Talking Vowels", "Movement")
            .filter(0, ft::VocalMorph, 400.0f, 0.6f, 0.0f)
            .lfo(0, LfoShape::SmoothRandom, 0.9f, 0.0f)
            .mod(0, modsrc::lfo1, moddst::f1Cutoff, 0.35f),
        P("Step Gate Filter", "Movement")
            .filter(0, ft::Lowpass24dB, 300.0f, 0.5f, 0.0f)
            .steps({1.0f, 0.0f, 0.6f, -1.0f, 1.0f, -0.4f, 0.3f, -1.0f, 1.0f, 0.0f, 0.8f, -1.0f, 0.5f, -0.2f,
                    1.0f, -1.0f},
                   division::Sixteenth, 0.0f)
            .mod(0, modsrc::stepSeq, moddst::f1Cutoff, 0.7f),
        P("Formant Sequencer", "Movement")
            .filter(0, ft::VocalMorph, 300.0f, 0.65f, 0.0f)
            .steps({-0.8f, 0.2f, 0.7f, -0.3f, 0.9f, 0.0f, -0.6f, 0.5f}, division::Eighth, 0.4f)
            .mod(0, modsrc::stepSeq, moddst::f1Cutoff, 0.4f),
        P("Dual Peaks", "Movement")
            .filter(0, ft::Bandpass12dB, 300.0f, 0.7f, 0.0f)
            .filter(1, ft::Bandpass12dB, 2500.0f, 0.7f, 0.0f)
            .set(param("routing"), choice(routing::Parallel))
            .lfo(0, LfoShape::Sine, 0.2f, 0.0f)
            .lfo(1, LfoShape::Sine, 0.13f, 0.0f)
            .mod(0, modsrc::lfo1, moddst::f1Cutoff, 0.3f)
            .mod(1, modsrc::lfo2, moddst::f2Cutoff, -0.3f),
        P("Telephone", "Basics")
            .filter(0, ft::Highpass24dB, 400.0f, 0.2f, 0.0f)
            .filter(1, ft::Lowpass24dB, 3000.0f, 0.3f, 0.0f)
            .dist(distortion::HardClip, 6.0f, 1.0f, dist::PreFilter),
        P("Lo-Fi Resampler", "Character")
            .filter(0, ft::Resample, 4000.0f, 0.6f, 0.0f)
            .filter(1, ft::Lowpass12dB, 5000.0f, 0.1f, 0.0f),
        P("Ring Bells", "Character")
            .filter(0, ft::RingMod, 440.0f, 0.1f, 0.0f)
            .set(f1Mix, 0.6f)
            .fx(fxt::Hall, 300.0f, 0.5f, 0.7f, 0.3f),
        P("Envelope Wah", "Movement")
            .filter(0, ft::Bandpass12dB, 400.0f, 0.7f, 0.0f)
            .set(param("env_gain"), 20.0f)
            .mod(0, modsrc::envFollower, moddst::f1Cutoff, 0.7f),
        P("Funky Ladder Wah", "Movement")
            .filter(0, ft::MoogBandpass, 500.0f, 0.65f, 3.0f)
            .set(param("env_gain"), 22.0f)
            .set(param("env_release"), 90.0f)
            .mod(0, modsrc::envFollower, moddst::f1Cutoff, 0.55f),
        P("Tape Echo Filter", "Space")
            .filter(0, ft::Lowpass12dB, 2500.0f, 0.2f, 0.0f)
            .fx(fxt::TapeDelay, 375.0f, 0.55f, 0.45f, 0.35f)
            .fxSync(division::EighthDotted),
        P("Dub Space", "Space")
            .filter(0, ft::MoogHighpass, 200.0f, 0.3f, 0.0f)
            .filter(1, ft::MoogLp24dB, 1500.0f, 0.5f, 0.0f)
            .lfo(0, LfoShape::Triangle, 0.15f, 0.0f)
            .mod(0, modsrc::lfo1, moddst::f2Cutoff, 0.35f)
            .fx(fxt::DubDelay, 375.0f, 0.7f, 0.4f, 0.4f)
            .fxSync(division::QuarterDotted),
        P("Bright Plate", "Space")
            .filter(0, ft::EqHighShelf, 4000.0f, 0.7f, 0.0f)
            .fx(fxt::Plate, 200.0f, 0.5f, 0.75f, 0.35f),
        P("Wide Split", "Movement")
            .set(param("routing"), choice(routing::SplitLR))
            .filter(0, ft::Lowpass24dB, 700.0f, 0.4f, 0.0f)
            .filter(1, ft::Lowpass24dB, 1400.0f, 0.4f, 0.0f)
            .lfo(0, LfoShape::Sine, 0.2f, 180.0f)
            .mod(0, modsrc::lfo1, moddst::bothCutoffs, 0.3f),
        P("Octave Organ", "Basics").filter(0, ft::OctavePeaks, 220.0f, 0.6f, 0.0f),
        P("Notch Sweeper", "Movement")
            .filter(0, ft::Notch24dB, 1000.0f, 0.5f, 0.0f)
            .lfo(0, LfoShape::Triangle, 0.25f, 0.0f)
            .mod(0, modsrc::lfo1, moddst::f1Cutoff, 0.6f),
        P("M-Shape Motion", "Movement")
            .filter(0, ft::MShape, 800.0f, 0.7f, 0.0f)
            .lfo(0, LfoShape::SmoothRandom, 1.5f, 0.0f)
            .mod(0, modsrc::lfo1, moddst::f1Cutoff, 0.4f),
        P("FM Growl", "Character")
            .filter(0, ft::FmLowpass, 600.0f, 0.6f, 6.0f)
            .dist(distortion::Tube, 9.0f, 1.0f, dist::PostFilter),
        P("Osc FM Sweep", "Character")
            .filter(0, ft::Lowpass24dB, 800.0f, 0.6f, 0.0f)
            .set(f1Fm, 0.3f)
            .set(param("osc_type"), choice(OscType::Sine))
            .set(param("osc_tune"), -24.0f)
            .lfo(0, LfoShape::Sine, 0.1f, 0.0f)
            .mod(0, modsrc::lfo1, moddst::f1Fm, 0.3f),
        P("Pump Gate", "Movement")
            .filter(0, ft::Highpass12dB, 20.0f, 0.0f, 0.0f)
            .lfoSync(0, LfoShape::SawUp, division::Quarter, 0.0f)
            .mod(0, modsrc::lfo1, moddst::f1Level, 0.8f),
        P("Resonator Strings", "Character")
            .filter(0, ft::Resonator, 220.0f, 0.7f, 0.0f)
            .set(f1Mix, 0.5f)
            .fx(fxt::Room, 100.0f, 0.5f, 0.6f, 0.3f),
        P("Plucked Comb", "Character").filter(0, ft::CombDamped, 110.0f, 0.9f, 0.0f).set(f1Mix, 0.6f),
        P("Elliptic Wall", "Basics").filter(0, ft::EllipticLp, 5000.0f, 0.3f, 0.0f),
        P("Tilt Warmth", "Basics")
            .filter(0, ft::EqTilt, 800.0f, 0.35f, 0.0f)
            .dist(distortion::Tube, 4.0f, 1.0f, dist::PreFilter),
        P("Crunch Box", "Character")
            .dist(distortion::WaveWrap, 12.0f, 0.8f, dist::PreFilter)
            .filter(0, ft::Lowpass12dB, 3000.0f, 0.2f, 0.0f),
        P("Bit Rhythm", "Character")
            .filter(0, ft::Lowpass24dB, 8000.0f, 0.2f, 0.0f)
            .dist(distortion::BitCrush, 24.0f, 0.0f, dist::PostFilter)
            .steps({1.0f, -1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f}, division::Sixteenth, 0.0f)
            .mod(0, modsrc::stepSeq, moddst::distMix, 1.0f),
        P("Ensemble Pad", "Space")
            .filter(0, ft::Lowpass12dB, 3500.0f, 0.2f, 0.0f)
            .fx(fxt::Ensemble, 120.0f, 0.2f, 0.5f, 0.5f),
        P("Flanger Sweep", "Space")
            .filter(0, ft::Bypass, 1000.0f, 0.0f, 0.0f)
            .fx(fxt::Flanger, 300.0f, 0.7f, 0.6f, 0.5f),
        P("Cathedral Wash", "Space")
            .filter(0, ft::Highpass12dB, 200.0f, 0.1f, 0.0f)
            .fx(fxt::Cathedral, 300.0f, 0.6f, 0.5f, 0.5f),
        P("Warble Tape", "Character")
            .filter(0, ft::Lowpass12dB, 6000.0f, 0.1f, 0.0f)
            .dist(distortion::Warble, 10.0f, 1.0f, dist::PostFilter)
            .fx(fxt::TapeDelay, 300.0f, 0.35f, 0.4f, 0.2f),
        P("Classic Bass", "Synth")
            .synth(OscType::Saw, 0.002f, 0.15f, -12.0f)
            .filter(0, ft::MoogLp24dB, 400.0f, 0.5f, 6.0f)
            .mod(0, modsrc::velocity, moddst::f1Cutoff, 0.3f),
        P("Super Lead", "Synth")
            .synth(OscType::SuperSaw, 0.01f, 0.4f, 0.0f)
            .filter(0, ft::Lowpass24dB, 2500.0f, 0.3f, 0.0f)
            .fx(fxt::PingPong, 375.0f, 0.4f, 0.6f, 0.25f)
            .fxSync(division::EighthDotted),
        P("Acid Line", "Synth")
            .synth(OscType::Square, 0.002f, 0.1f, -12.0f)
            .filter(0, ft::DiodeLp18dB, 350.0f, 0.85f, 10.0f)
            .steps({1.0f, 0.2f, -0.5f, 0.8f, -1.0f, 0.4f, 0.9f, -0.3f}, division::Sixteenth, 0.0f)
            .mod(0, modsrc::stepSeq, moddst::f1Cutoff, 0.5f),
        P("Vowel Pad", "Synth")
            .synth(OscType::Saw, 0.6f, 1.5f, 0.0f)
            .filter(0, ft::VocalMorph, 300.0f, 0.6f, 0.0f)
            .lfo(0, LfoShape::Sine, 0.12f, 0.0f)
            .mod(0, modsrc::lfo1, moddst::f1Cutoff, 0.4f)
            .fx(fxt::Hall, 200.0f, 0.6f, 0.6f, 0.35f),
        P("Noise Sweep", "Synth")
            .synth(OscType::PinkNoise, 0.8f, 2.0f, 0.0f)
            .filter(0, ft::Bandpass24dB, 1000.0f, 0.6f, 0.0f)
            .lfo(0, LfoShape::Sine, 0.1f, 0.0f)
            .mod(0, modsrc::lfo1, moddst::f1Cutoff, 0.8f)
            .fx(fxt::LargeHall, 200.0f, 0.6f, 0.5f, 0.4f),
        P("Ring Bell", "Synth")
            .synth(OscType::Sine, 0.002f, 2.0f, 12.0f)
            .filter(0, ft::RingMod, 1100.0f, 0.2f, 0.0f)
            .fx(fxt::Plate, 100.0f, 0.6f, 0.8f, 0.3f),
    };
}
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    // A function-local static is built on the first call, and the language makes that safe when
    // several threads arrive together. The bank is const and lives until the program ends, so
    // references and pointers into it stay valid.
    static const std::vector<FactoryPreset> bank = buildBank();
    return bank;
}

// The match is exact, including case. The result points into the shared bank, so the caller must
// not delete it; null means that no factory preset has this name.
const FactoryPreset* findFactoryPreset(const juce::String& name)
{
    for (const auto& preset : factoryPresets())
        if (preset.name == name)
            return &preset;
    return nullptr;
}

// Gives the position that setCurrentProgram() accepts for the same preset: "Init" is 0, "Warm
// Ladder" is 1.
int factoryIndexOf(const juce::String& name)
{
    const auto& bank = factoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == name)
            return static_cast<int>(i);
    // Callers must handle -1 before using the result as an index. getCurrentProgram() raises it to
    // 0, so a sound whose name is not in the bank is reported to the host as program 0, "Init".
    return -1;
}
} // namespace znt
