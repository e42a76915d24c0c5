// The effect variant "RudoroVIZAZ FX": its buses and the layouts it takes, the "Effect"
// mode default, the input through the filters, MIDI still driving the oscillator, the
// "synth" flag, and state and presets moving between it and the synth variant. Every test
// runs inside the temporary HOME that TestMain sets up.
#include "Editor/NativeFunctions.h"
#include "FxProcessor.h"
#include "PageCaller.h"
#include "Params/ParamDescriptions.h"
#include "PresetFolderTest.h"
#include "ProcessorFixture.h"
#include "WebView/Bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
using znt::PresetManager;
using znt::test::normalisedValues;
using znt::test::peakOf;
using znt::test::real;
using znt::test::realValues;
using Set = juce::AudioChannelSet;

constexpr float kModeEffect = 0.0f;
constexpr float kModeSynth = 1.0f;
constexpr float kSynthOscLevel = 0.8f;

// Both variants, by name, for tables that run on each.
struct Variant
{
    const char* name;
    std::function<std::unique_ptr<znt::RudoroVizazProcessor>()> make;
};

const Variant kSynth{"synth", []
                     {
                         return std::make_unique<znt::RudoroVizazProcessor>();
                     }};
const Variant kFx{"fx", []
                  {
                      return std::make_unique<znt::RudoroVizazFxProcessor>();
                  }};

void randomise(znt::RudoroVizazProcessor& p, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost(unit(rng));
}

juce::MemoryBlock save(znt::RudoroVizazProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

void restore(znt::RudoroVizazProcessor& p, const juce::MemoryBlock& state)
{
    p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

// Amplitude of the component at `hz` (Goertzel), from `first` to the end of `x`.
double amplitudeAt(const std::vector<float>& x, double hz, size_t first,
                   double sampleRate = znt::test::kSampleRate)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = first; i < x.size(); ++i)
    {
        const double s0 = x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double n = static_cast<double>(x.size() - first);
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / n;
}

//======================================================================================
TEST(FxVariant, DeclaresOneStereoInputAndOneStereoOutput)
{
    znt::RudoroVizazFxProcessor p;
    EXPECT_EQ(p.getName(), "RudoroVIZAZ FX");
    ASSERT_EQ(p.getBusCount(true), 1);
    ASSERT_EQ(p.getBusCount(false), 1);
    for (const bool isInput : {true, false})
    {
        const auto* bus = p.getBus(isInput, 0);
        EXPECT_EQ(bus->getName(), isInput ? "Input" : "Output");
        EXPECT_EQ(bus->getCurrentLayout(), Set::stereo());
        EXPECT_TRUE(bus->isEnabled());
        EXPECT_TRUE(bus->isEnabledByDefault());
    }
    EXPECT_EQ(p.getTotalNumInputChannels(), 2);
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());

    // The synth variant keeps its output-only buses and its name.
    znt::RudoroVizazProcessor synth;
    EXPECT_EQ(synth.getName(), "RudoroVIZAZ Synth");
    EXPECT_EQ(synth.getBusCount(true), 0);
    EXPECT_EQ(synth.getBusCount(false), 1);
}

TEST(FxVariant, TakesMatchingMonoOrStereoLayoutsOnly)
{
    struct Case
    {
        const char* name;
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        {"stereo in, stereo out", Set::stereo(), Set::stereo(), true},
        {"mono in, mono out", Set::mono(), Set::mono(), true},
        {"mono in, stereo out", Set::mono(), Set::stereo(), false},
        {"stereo in, mono out", Set::stereo(), Set::mono(), false},
        {"input disabled", Set::disabled(), Set::stereo(), false},
        {"output disabled", Set::stereo(), Set::disabled(), false},
        {"both disabled", Set::disabled(), Set::disabled(), false},
        {"quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false},
        {"5.1", Set::create5point1(), Set::create5point1(), false},
        {"two discrete channels", Set::discreteChannels(2), Set::discreteChannels(2), false},
    };
    for (const auto& c : cases)
    {
        znt::RudoroVizazFxProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.accepted) << c.name;
        EXPECT_EQ(p.setBusesLayout(layout), c.accepted) << c.name;
        const int expectedChannels = c.accepted ? c.out.size() : 2;
        EXPECT_EQ(p.getTotalNumInputChannels(), expectedChannels) << c.name;
        EXPECT_EQ(p.getTotalNumOutputChannels(), expectedChannels) << c.name;
    }

    // A layout with a second input (a side chain) is not ours either.
    znt::RudoroVizazFxProcessor p;
    juce::AudioProcessor::BusesLayout withSideChain;
    withSideChain.inputBuses.add(Set::stereo());
    withSideChain.inputBuses.add(Set::stereo());
    withSideChain.outputBuses.add(Set::stereo());
    EXPECT_FALSE(p.checkBusesLayoutSupported(withSideChain));
}

// Inserted on a track at its defaults, the effect adds no sound of its own: silence in,
// no MIDI, silence out (below -120 dBFS). The page's double-click-to-default reads the
// same default.
TEST(FxVariant, AtItsDefaultsSilenceInIsSilenceOut)
{
    znt::RudoroVizazFxProcessor fx;
    znt::test::prepare(fx);
    const std::vector<float> silence(static_cast<size_t>(2 * znt::test::kSampleRate), 0.0f);
    const auto out = znt::test::process(fx, silence, silence, 512);
    for (const auto& channel : out)
        EXPECT_LT(peakOf(channel), 1.0e-6);

    const auto descriptions = znt::describeParameters(fx);
    bool found = false;
    for (const auto& record : *descriptions.getArray())
        if (record["id"].toString() == "osc_level")
        {
            found = true;
            EXPECT_EQ(static_cast<double>(record["def"]), 0.0);
        }
    EXPECT_TRUE(found);
}

// Only the defaults of "mode" and "osc_level" differ; a host or a preset sees the same
// parameters.
TEST(FxVariant, ModeStartsAtEffectTheOscillatorSilentAndEverythingElseMatchesTheSynth)
{
    znt::RudoroVizazProcessor synth;
    znt::RudoroVizazFxProcessor fx;
    EXPECT_EQ(real(fx, "osc_level"), 0.0f);
    EXPECT_EQ(real(synth, "osc_level"), kSynthOscLevel);
    EXPECT_EQ(real(fx, "mode"), kModeEffect);
    EXPECT_EQ(fx.apvts.getParameter("mode")->getCurrentValueAsText(), "Effect");
    EXPECT_EQ(real(synth, "mode"), kModeSynth);
    EXPECT_EQ(synth.apvts.getParameter("mode")->getCurrentValueAsText(), "Synth");

    const auto& a = synth.getParameters();
    const auto& b = fx.getParameters();
    ASSERT_EQ(a.size(), znt::kNumParameters);
    ASSERT_EQ(b.size(), a.size());
    for (int i = 0; i < a.size(); ++i)
    {
        auto* x = dynamic_cast<juce::RangedAudioParameter*>(a[i]);
        auto* y = dynamic_cast<juce::RangedAudioParameter*>(b[i]);
        ASSERT_NE(x, nullptr);
        ASSERT_NE(y, nullptr);
        const auto id = x->getParameterID();
        EXPECT_EQ(y->getParameterID(), id);
        EXPECT_EQ(y->getName(64), x->getName(64)) << id;
        EXPECT_EQ(y->getNumSteps(), x->getNumSteps()) << id;
        EXPECT_EQ(y->getNormalisableRange().start, x->getNormalisableRange().start) << id;
        EXPECT_EQ(y->getNormalisableRange().end, x->getNormalisableRange().end) << id;
        EXPECT_EQ(y->getNormalisableRange().skew, x->getNormalisableRange().skew) << id;
        EXPECT_EQ(y->getAllValueStrings(), x->getAllValueStrings()) << id;
        if (id != "mode" && id != "osc_level")
            EXPECT_EQ(y->getDefaultValue(), x->getDefaultValue()) << id;
    }
}

// Left carries a low tone and right a high one, so a mixed-up or merged side shows too.
TEST(FxVariant, InputReachesTheOutputThroughTheFilters)
{
    constexpr double kLowHz = 100.0;
    constexpr double kHighHz = 5000.0;
    constexpr float kAmplitude = 0.25f;
    constexpr int kSamples = 24000;
    constexpr size_t kSettled = 4800; // past the smoothers and the filter's start
    constexpr float kCutoffHz = 500.0f;
    const int lowpass24 = znt::choices::filterTypes().indexOf("Lowpass 24dB");
    const int bypass = znt::choices::filterTypes().indexOf("Bypass");
    ASSERT_GE(lowpass24, 0);
    ASSERT_GE(bypass, 0);

    struct Case
    {
        const char* name;
        int f1Type;
        double lowGainMin, lowGainMax, highGainMax;
    };
    // A 24 dB lowpass at 500 Hz leaves 100 Hz close to unity and takes 5 kHz, over three
    // octaves above, far down; bypassed, both sides come through as they went in.
    const Case cases[] = {
        {"bypass", bypass, 0.9, 1.1, 1.1},
        {"lowpass 24 dB at 500 Hz", lowpass24, 0.7, 1.3, 0.01},
    };
    for (const auto& c : cases)
    {
        znt::RudoroVizazFxProcessor p;
        znt::test::set(p, "osc_level", 0.0f);
        znt::test::set(p, "f1_type", static_cast<float>(c.f1Type));
        znt::test::set(p, "f1_cutoff", kCutoffHz);
        znt::test::set(p, "f1_reso", 0.0f);
        znt::test::prepare(p);
        const auto out = znt::test::process(p, znt::test::sine(kLowHz, kAmplitude, kSamples),
                                            znt::test::sine(kHighHz, kAmplitude, kSamples));
        ASSERT_EQ(out.size(), 2u);
        const double lowGain = amplitudeAt(out[0], kLowHz, kSettled) / kAmplitude;
        const double highGain = amplitudeAt(out[1], kHighHz, kSettled) / kAmplitude;
        EXPECT_GT(lowGain, c.lowGainMin) << c.name;
        EXPECT_LT(lowGain, c.lowGainMax) << c.name;
        EXPECT_LT(highGain, c.highGainMax) << c.name;
        if (c.f1Type == bypass)
            EXPECT_GT(highGain, 0.9) << c.name;
        // Neither side leaks into the other.
        EXPECT_LT(amplitudeAt(out[0], kHighHz, kSettled), 0.01 * kAmplitude) << c.name;
        EXPECT_LT(amplitudeAt(out[1], kLowHz, kSettled), 0.01 * kAmplitude) << c.name;
    }
}

TEST(FxVariant, MonoLayoutCarriesTheInput)
{
    constexpr double kHz = 200.0;
    constexpr float kAmplitude = 0.25f;
    constexpr int kSamples = 12000;
    constexpr size_t kSettled = 4800;
    znt::RudoroVizazFxProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add(Set::mono());
    mono.outputBuses.add(Set::mono());
    ASSERT_TRUE(p.setBusesLayout(mono));
    znt::test::set(p, "osc_level", 0.0f);
    znt::test::set(p, "f1_type", 0.0f);
    znt::test::prepare(p);
    const auto in = znt::test::sine(kHz, kAmplitude, kSamples);
    const auto out = znt::test::process(p, in, in);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(amplitudeAt(out[0], kHz, kSettled) / kAmplitude, 1.0, 0.1);
}

// In "Effect" mode the oscillator runs without envelope at the pitch of the last note;
// switched to "Synth" it plays only while a note is held, as in the synth variant.
TEST(FxVariant, MidiNotesStillPlayTheOscillator)
{
    constexpr int kSamples = 9600;
    constexpr size_t kSettled = 2400;
    constexpr float kLevel = 0.5f;
    const int sine = znt::choices::oscillatorTypes().indexOf("Sine");
    ASSERT_GE(sine, 0);

    const auto render = [&](float mode, const std::vector<juce::MidiMessage>& events)
    {
        znt::RudoroVizazFxProcessor p;
        znt::test::set(p, "mode", mode);
        znt::test::set(p, "osc_type", static_cast<float>(sine));
        znt::test::set(p, "osc_level", kLevel);
        znt::test::set(p, "f1_type", 0.0f);
        znt::test::set(p, "f2_type", 0.0f);
        znt::test::prepare(p, znt::test::kSampleRate, kSamples);
        juce::AudioBuffer<float> buffer(2, kSamples);
        buffer.clear();
        juce::MidiBuffer midi;
        for (const auto& event : events)
            midi.addEvent(event, 0);
        p.processBlock(buffer, midi);
        return std::vector<float>(buffer.getReadPointer(0), buffer.getReadPointer(0) + kSamples);
    };

    const int notes[] = {45, 57, 69, 81};
    for (const int note : notes)
    {
        const auto out = render(kModeEffect, {juce::MidiMessage::noteOn(1, note, juce::uint8(100))});
        const double own = amplitudeAt(out, juce::MidiMessage::getMidiNoteInHertz(note), kSettled);
        EXPECT_GT(own, 0.5 * kLevel) << "note " << note;
        for (const int other : notes)
            if (other != note)
                EXPECT_LT(amplitudeAt(out, juce::MidiMessage::getMidiNoteInHertz(other), kSettled), 0.1 * own)
                    << "note " << note << " shows at note " << other;
    }

    // "Effect" needs no note to sound; "Synth" is silent until one arrives.
    EXPECT_GT(peakOf(render(kModeEffect, {}), kSettled), 0.5 * kLevel);
    EXPECT_LT(peakOf(render(kModeSynth, {})), 1.0e-6);
    const auto played = render(kModeSynth, {juce::MidiMessage::noteOn(1, 69, juce::uint8(127))});
    EXPECT_GT(amplitudeAt(played, juce::MidiMessage::getMidiNoteInHertz(69), kSettled), 0.5 * kLevel);
}

// A host moving a project between the variants: what one saves, the other restores to the
// same bytes the saving variant itself comes back with (a first trip may move skewed
// values by a float step, so both sides are compared after one restore).
TEST(FxVariant, StateSavedByOneVariantRestoresInTheOther)
{
    const std::pair<const Variant*, const Variant*> directions[] = {{&kSynth, &kFx}, {&kFx, &kSynth}};
    for (const auto& [from, to] : directions)
        for (unsigned seed = 0; seed < 4; ++seed)
        {
            SCOPED_TRACE(juce::String(from->name) + " to " + to->name + ", seed " + juce::String(seed));
            auto source = from->make();
            if (seed > 0)
                randomise(*source, seed);
            if (seed % 2 == 1)
            {
                source->session().abCompare().switchTo(1.0);
                randomise(*source, seed + 100);
            }
            const auto state = save(*source);

            auto same = from->make();
            restore(*same, state);
            auto other = to->make();
            randomise(*other, seed + 200); // nothing of what was there may leak through
            restore(*other, state);
            EXPECT_EQ(save(*other), save(*same));
            // Compared in the parameters' units: a restore leaves a parameter alone when its
            // stored value already reads the same in them, so a switch or a choice randomised
            // between its steps keeps that position; its units are what the processor and a
            // re-save see.
            EXPECT_EQ(realValues(*other), realValues(*same));
            // The saved mode wins over the restoring variant's default.
            EXPECT_EQ(real(*other, "mode"), real(*source, "mode"));
        }
}

class FxPresets : public znt::test::PresetFolderTest
{
};

// A user preset file carries every parameter, "mode" included, so it sounds the same in
// both variants.
TEST_F(FxPresets, UserPresetSavedInOneVariantLoadsInTheOther)
{
    const std::pair<const Variant*, const Variant*> directions[] = {{&kSynth, &kFx}, {&kFx, &kSynth}};
    unsigned seed = 10;
    for (const auto& [from, to] : directions)
        for (const float mode : {kModeEffect, kModeSynth})
        {
            SCOPED_TRACE(juce::String(from->name) + " to " + to->name + ", mode " + juce::String(mode));
            const juce::String name = "Moved " + juce::String(++seed);
            auto source = from->make();
            randomise(*source, seed);
            znt::test::set(*source, "mode", mode);
            ASSERT_TRUE(source->presets().save(name));

            auto same = from->make();
            ASSERT_TRUE(same->presets().load(name));
            auto other = to->make();
            randomise(*other, seed + 50);
            ASSERT_TRUE(other->presets().load(name));
            EXPECT_EQ(normalisedValues(*other), normalisedValues(*same));
            EXPECT_EQ(real(*other, "mode"), mode);
            EXPECT_EQ(other->presets().currentName, name);
        }
}

// Factory presets that set no mode take the variant's own default: the filter and effect
// presets process the input in the FX variant. The synth presets name "Synth" and play the
// voice in both.
TEST_F(FxPresets, FactoryPresetsWithoutAModeTakeTheVariantsDefault)
{
    struct Case
    {
        const char* preset;
        float synthMode, fxMode;
        float fxOscLevel; // the synth's is 0.8 in all three
    };
    const Case cases[] = {
        {"Init", kModeSynth, kModeEffect, 0.0f},
        {"Warm Ladder", kModeSynth, kModeEffect, 0.0f},
        {"Classic Bass", kModeSynth, kModeSynth, kSynthOscLevel},
    };
    for (const auto& c : cases)
    {
        znt::RudoroVizazProcessor synth;
        znt::RudoroVizazFxProcessor fx;
        znt::test::set(synth, "mode", 1.0f - c.synthMode);
        znt::test::set(fx, "mode", 1.0f - c.fxMode);
        znt::test::set(synth, "osc_level", 0.5f);
        znt::test::set(fx, "osc_level", 0.5f);
        ASSERT_TRUE(synth.presets().load(c.preset)) << c.preset;
        ASSERT_TRUE(fx.presets().load(c.preset)) << c.preset;
        EXPECT_EQ(real(synth, "mode"), c.synthMode) << c.preset;
        EXPECT_EQ(real(fx, "mode"), c.fxMode) << c.preset;
        EXPECT_EQ(real(synth, "osc_level"), kSynthOscLevel) << c.preset;
        EXPECT_EQ(real(fx, "osc_level"), c.fxOscLevel) << c.preset;
        // Everything else the same.
        znt::test::set(fx, "mode", c.synthMode);
        znt::test::set(fx, "osc_level", kSynthOscLevel);
        EXPECT_EQ(normalisedValues(fx), normalisedValues(synth)) << c.preset;
    }
}

TEST(FxVariant, SettingsTellThePageWhichVariantItIs)
{
    const std::pair<const Variant*, bool> cases[] = {{&kSynth, true}, {&kFx, false}};
    for (const auto& [variant, synthFlag] : cases)
    {
        auto processor = variant->make();
        processor->session().updateCheck().setOrigin({}); // whatever the build names, tests never reach it
        auto context = std::make_shared<znt::NativeContext>(znt::nativeContextFor(*processor));
        znt::web::Bridge bridge{znt::addNativeFunctions(znt::web::Options(), context)};
        znt::test::PageCaller page{bridge};
        const auto settings = page.call("getSettings");
        ASSERT_TRUE(settings.has_value()) << variant->name;
        ASSERT_TRUE((*settings)["synth"].isBool()) << variant->name;
        EXPECT_EQ(static_cast<bool>((*settings)["synth"]), synthFlag) << variant->name;
        // The Mode switch is listed for the page in both variants, with the default a
        // reset on the page goes back to.
        juce::var mode;
        for (const auto& entry : *(*settings)["params"].getArray())
            if (entry["id"].toString() == "mode")
                mode = entry;
        ASSERT_TRUE(mode.isObject()) << variant->name;
        EXPECT_EQ(static_cast<int>(mode["def"]), synthFlag ? 1 : 0) << variant->name;
    }
}
} // namespace
