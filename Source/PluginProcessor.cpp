#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "SyncDivision.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kSmoothingSeconds = 0.03; // every linear smoother
constexpr double kFxTimeSmoothingSeconds = 0.25;
constexpr float kDbToGain = 0.115129255f; // ln(10) / 20: exp(dB * this) = 10^(dB / 20)
constexpr float kMinCutoffOctaves = 3.3f; // 2^3.3 = 9.849155 Hz
constexpr float kMinCutoffHz = 9.849155f;
constexpr float kMaxCutoffOctaves = 14.5f; // 2^14.5, about 23170 Hz
constexpr float kCutoffModOctaves = 5.0f;  // full cutoff modulation = 5 octaves
constexpr float kFmOctaves = 4.0f;         // octaves per unit oscillator sample at FM 1
constexpr float kDriveModDb = 24.0f;
constexpr float kMaxDriveDb = 48.0f;
constexpr float kMinFxTimeMs = 1.0f;
constexpr float kMaxFxTimeMs = 4000.0f;
constexpr int kMaxMidiBytesOnStack = 8; // longer messages (SysEx) would need a heap copy

float dbToGain(float db) noexcept
{
    return std::exp(db * kDbToGain);
}

int truncated(const std::atomic<float>* p) noexcept
{
    return static_cast<int>(p->load(std::memory_order_relaxed));
}

float value(const std::atomic<float>* p) noexcept
{
    return p->load(std::memory_order_relaxed);
}

float peakToDb(float peak) noexcept
{
    if (peak > 0.0f)
        return std::max(20.0f * std::log10(peak), RudoroVizazProcessor::kMeterFloorDb);
    return RudoroVizazProcessor::kMeterFloorDb;
}

// A non-finite sample becomes 0; a finite one is held to [-4, 4].
float safeSample(float x) noexcept
{
    if (!std::isfinite(x))
        return 0.0f;
    return std::clamp(x, -RudoroVizazProcessor::kOutputLimit, RudoroVizazProcessor::kOutputLimit);
}
} // namespace

RudoroVizazProcessor::RudoroVizazProcessor()
    : RudoroVizazProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

RudoroVizazProcessor::RudoroVizazProcessor(const BusesProperties& buses, bool effectVariant)
    : juce::AudioProcessor(buses)
    , apvts(*this, nullptr, "RUDOROVIZAZ", znt::createParameterLayout(effectVariant))
    , analyserBuffer(static_cast<size_t>(kAnalyserSize), 0.0f)
{
    bindParameters();

    // Seeds from the system's random source (a generator of our own, seeded from the
    // clock and its address, so that instances built on several threads share nothing):
    // random shapes differ from run to run.
    juce::Random seeds;
    lfos[0].rng.setSeed(seeds.nextInt64());
    lfos[1].rng.setSeed(seeds.nextInt64());
    oscRng.setSeed(seeds.nextInt64());

    // Ready to run at the construction rate even before a host prepares us.
    for (auto& channel : filterChannels)
        channel.prepare(currentSampleRate);
    for (size_t c = 0; c < saturators.size(); ++c)
        saturators[c].prepare(currentSampleRate, static_cast<int>(c)); // the right one's LFO runs ahead
    fxUnit.prepare(currentSampleRate);
    heldNotes.reserve(128);
    setSmootherRampLengths();
    resetSmoothersToParameters();
}

RudoroVizazProcessor::~RudoroVizazProcessor() = default;

void RudoroVizazProcessor::seedRandomGenerators(juce::int64 seed)
{
    lfos[0].rng.setSeed(seed);
    lfos[1].rng.setSeed(seed + 1);
    oscRng.setSeed(seed + 2);
}

void RudoroVizazProcessor::bindParameters()
{
    auto raw = [this](const juce::String& id)
    {
        auto* p = apvts.getRawParameterValue(id);
        jassert(p != nullptr);
        return p;
    };

    for (int s = 0; s < 2; ++s)
    {
        auto& f = params.filter[static_cast<size_t>(s)];
        f.type = raw(znt::id::filter(s, "type"));
        f.cutoff = raw(znt::id::filter(s, "cutoff"));
        f.reso = raw(znt::id::filter(s, "reso"));
        f.drive = raw(znt::id::filter(s, "drive"));
        f.mix = raw(znt::id::filter(s, "mix"));
        f.level = raw(znt::id::filter(s, "level"));
        f.pan = raw(znt::id::filter(s, "pan"));
        f.fm = raw(znt::id::filter(s, "fm"));
    }

    params.mode = raw("mode");
    params.routing = raw("routing");
    params.inGain = raw("inGain");
    params.outGain = raw("outGain");
    params.mix = raw("mix");

    params.oscType = raw("osc_type");
    params.oscTune = raw("osc_tune");
    params.oscLevel = raw("osc_level");
    params.oscAttack = raw("osc_attack");
    params.oscRelease = raw("osc_release");

    for (int n = 0; n < 2; ++n)
        params.lfoShape[static_cast<size_t>(n)] = raw(znt::id::lfo(n, "shape"));
    for (int n = 0; n < 2; ++n)
        params.lfoRate[static_cast<size_t>(n)] = raw(znt::id::lfo(n, "rate"));
    for (int n = 0; n < 2; ++n)
        params.lfoSync[static_cast<size_t>(n)] = raw(znt::id::lfo(n, "sync"));
    for (int n = 0; n < 2; ++n)
        params.lfoDiv[static_cast<size_t>(n)] = raw(znt::id::lfo(n, "div"));
    for (int n = 0; n < 2; ++n)
        params.lfoPhase[static_cast<size_t>(n)] = raw(znt::id::lfo(n, "phase"));

    for (int step = 0; step < kNumSeqSteps; ++step)
        params.seqStep[static_cast<size_t>(step)] = raw("seq_step" + juce::String(step));
    params.seqLen = raw("seq_len");
    params.seqDiv = raw("seq_div");
    params.seqGlide = raw("seq_glide");

    params.envAttack = raw("env_attack");
    params.envRelease = raw("env_release");
    params.envGain = raw("env_gain");

    for (int k = 0; k < kNumModSlots; ++k)
        params.modSrc[static_cast<size_t>(k)] = raw(znt::id::mod(k, "src"));
    for (int k = 0; k < kNumModSlots; ++k)
        params.modDst[static_cast<size_t>(k)] = raw(znt::id::mod(k, "dst"));
    for (int k = 0; k < kNumModSlots; ++k)
        params.modAmt[static_cast<size_t>(k)] = raw(znt::id::mod(k, "amt"));

    params.distType = raw("dist_type");
    params.distPos = raw("dist_pos");
    params.distDrive = raw("dist_drive");
    params.distMix = raw("dist_mix");

    params.fxType = raw("fx_type");
    params.fxTime = raw("fx_time");
    params.fxSync = raw("fx_sync");
    params.fxDiv = raw("fx_div");
    params.fxFb = raw("fx_fb");
    params.fxTone = raw("fx_tone");
    params.fxMix = raw("fx_mix");
}

//==============================================================================
const juce::String RudoroVizazProcessor::getName() const
{
    return "RudoroVIZAZ Synth";
}

double RudoroVizazProcessor::getTailLengthSeconds() const
{
    return kTailSeconds;
}

bool RudoroVizazProcessor::acceptsMidi() const
{
    return true;
}

bool RudoroVizazProcessor::producesMidi() const
{
    return false;
}

bool RudoroVizazProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* RudoroVizazProcessor::createEditor()
{
    return new RudoroVizazEditor(*this);
}

bool RudoroVizazProcessor::hasEditor() const
{
    return true;
}

bool RudoroVizazProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void RudoroVizazProcessor::setSmootherRampLengths()
{
    const double sr = currentSampleRate;
    for (auto& slot : slotSmoothers)
        for (auto* s : {&slot.cutoffOctaves, &slot.resonance, &slot.driveDb, &slot.mix, &slot.levelGain,
                        &slot.pan, &slot.fm})
            s->reset(sr, kSmoothingSeconds);
    for (auto* s : {&inputGain, &outputGain, &masterMix, &oscLevel, &oscTune, &distDrive, &distMix, &fxMix})
        s->reset(sr, kSmoothingSeconds);
    for (auto& s : modAmount)
        s.reset(sr, kSmoothingSeconds);
    fxTimeMs.reset(sr, kFxTimeSmoothingSeconds);
}

template <typename Apply>
void RudoroVizazProcessor::forEachSmootherTarget(Apply&& apply)
{
    for (size_t s = 0; s < 2; ++s)
    {
        const auto& f = params.filter[s];
        auto& sm = slotSmoothers[s];
        apply(sm.cutoffOctaves, std::log2(value(f.cutoff))); // smoothing is linear in octaves
        apply(sm.resonance, value(f.reso));
        apply(sm.driveDb, value(f.drive));
        apply(sm.mix, value(f.mix));
        apply(sm.levelGain, dbToGain(value(f.level)));
        apply(sm.pan, value(f.pan));
        apply(sm.fm, value(f.fm));
    }
    apply(inputGain, dbToGain(value(params.inGain)));
    apply(outputGain, dbToGain(value(params.outGain)));
    apply(masterMix, value(params.mix));
    apply(oscLevel, value(params.oscLevel));
    apply(oscTune, value(params.oscTune));
    apply(distDrive, value(params.distDrive));
    apply(distMix, value(params.distMix));
    apply(fxMix, value(params.fxMix));
    for (size_t k = 0; k < modAmount.size(); ++k)
        apply(modAmount[k], value(params.modAmt[k]));
}

void RudoroVizazProcessor::resetSmoothersToParameters()
{
    forEachSmootherTarget([](Smoother& smoother, float target)
                          { smoother.setCurrentAndTargetValue(target); });
    // The raw time, whatever the sync switch says; a synced time ramps in from here.
    fxTimeMs.setCurrentAndTargetValue(value(params.fxTime));
}

void RudoroVizazProcessor::prepareToPlay(double sampleRate, int /*maximumExpectedSamplesPerBlock*/)
{
    currentSampleRate = sampleRate;

    for (auto& channel : filterChannels)
        channel.prepare(sampleRate);
    for (size_t c = 0; c < saturators.size(); ++c)
        saturators[c].prepare(sampleRate, static_cast<int>(c));
    fxUnit.prepare(sampleRate);

    resetModulation();
    resetOscillator();
    ampEnv = 0.0f;

    setSmootherRampLengths();
    resetSmoothersToParameters();

    heldNotes.clear();
    heldNotes.reserve(128);
}

void RudoroVizazProcessor::releaseResources() {}

//==============================================================================
void RudoroVizazProcessor::readBlockValues()
{
    block.mode = truncated(params.mode);
    block.routing = truncated(params.routing);
    block.oscType = truncated(params.oscType);
    block.distType = truncated(params.distType);
    block.distPos = truncated(params.distPos);
    block.fxType = truncated(params.fxType);
    block.seqLen = truncated(params.seqLen);
    for (size_t s = 0; s < 2; ++s)
        block.filterType[s] = truncated(params.filter[s].type);
    for (size_t k = 0; k < static_cast<size_t>(kNumModSlots); ++k)
    {
        block.modSrc[k] = truncated(params.modSrc[k]);
        block.modDst[k] = truncated(params.modDst[k]);
    }
    for (size_t step = 0; step < static_cast<size_t>(kNumSeqSteps); ++step)
        block.seqSteps[step] = value(params.seqStep[step]);

    forEachSmootherTarget([](Smoother& smoother, float target) { smoother.setTargetValue(target); });
}

RudoroVizazProcessor::HostPosition RudoroVizazProcessor::readHostPosition()
{
    HostPosition host;
    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            // A tempo that is not a positive finite number, or a non-finite position,
            // counts as missing: tempo divisions and the beat lock need real numbers.
            if (const auto bpm = position->getBpm(); bpm && std::isfinite(*bpm) && *bpm > 0.0)
                host.bpm = *bpm;
            if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite(*ppq))
                host.ppq = *ppq;
            host.playing = position->getIsPlaying();
        }
    }
    return host;
}

float RudoroVizazProcessor::blockFxTargetTimeMs(const HostPosition& host) const
{
    float timeMs = value(params.fxTime);
    if (value(params.fxSync) > 0.5f)
        timeMs = static_cast<float>(znt::syncDivisionBeats(truncated(params.fxDiv)) * 60000.0 / host.bpm);
    return std::clamp(timeMs, kMinFxTimeMs, kMaxFxTimeMs);
}

void RudoroVizazProcessor::publishMeter(std::atomic<float>& meter, const juce::AudioBuffer<float>& buffer,
                                        int firstChannel, int numChannels, int numSamples) const
{
    float peak = 0.0f;
    if (numSamples > 0)
    {
        for (int ch = firstChannel; ch < firstChannel + numChannels; ++ch)
        {
            const auto range =
                juce::FloatVectorOperations::findMinAndMax(buffer.getReadPointer(ch), numSamples);
            peak = std::max({peak, std::abs(range.getStart()), std::abs(range.getEnd())});
        }
    }
    meter.store(peakToDb(peak));
}

void RudoroVizazProcessor::pushAnalyserSample(float sample) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    analyserFifo.prepareToWrite(1, start1, size1, start2, size2);
    if (size1 + size2 == 0)
        return; // full: nobody is reading, the sample is dropped
    analyserBuffer[static_cast<size_t>(size1 > 0 ? start1 : start2)] = sample;
    analyserFifo.finishedWrite(1);
}

//==============================================================================
float RudoroVizazProcessor::runFilterChannel(int slot, int channel, const SlotValues& v, float modCutoff,
                                             float modResonance, float modDrive, float modFm, float modMix,
                                             float osc, float input) noexcept
{
    const int type = block.filterType[static_cast<size_t>(slot)];
    const auto index = static_cast<size_t>(2 * slot + channel);

    // Bypass returns its input unchanged, so its cutoff and drive are never needed.
    float y = input;
    if (type != 0)
    {
        // Cutoff in octaves: smoothed cutoff, cutoff modulation, and FM from the raw oscillator.
        const float x = v.cutoffOctaves + kCutoffModOctaves * modCutoff + kFmOctaves * (v.fm + modFm) * osc;
        const float resonance = v.resonance + modResonance; // the channel clamps it
        const float d = v.driveDb + kDriveModDb * modDrive;

        // The exponentials are recomputed only when their argument changes: a held
        // cutoff or drive costs nothing, and every value is the one the formula gives.
        auto& cache = filterInputCache[index];
        if (x != cache.cutoffOctaves)
        {
            cache.cutoffOctaves = x;
            cache.cutoffHz = x < kMinCutoffOctaves ? kMinCutoffHz : std::exp2(std::min(x, kMaxCutoffOctaves));
        }
        if (d != cache.driveDb)
        {
            cache.driveDb = d;
            cache.drive = d < 0.0f ? 1.0f : std::pow(10.0f, std::min(d, kMaxDriveDb) / 20.0f);
        }
        y = filterChannels[index].process(input, type, cache.cutoffHz, resonance, cache.drive);
    }

    const float mix = std::clamp(v.mix + modMix, 0.0f, 1.0f);
    return input + mix * (y - input);
}

void RudoroVizazProcessor::runFilterSlot(int slot, const SlotValues& v, const ModOffsets& m, float osc,
                                         float& L, float& R) noexcept
{
    const int base = moddst::slotStride * slot; // F2 destinations sit one stride after F1's
    const auto& cut = m[static_cast<size_t>(moddst::f1Cutoff + base)];
    const auto& both = m[moddst::bothCutoffs];
    const auto& res = m[static_cast<size_t>(moddst::f1Resonance + base)];
    const auto& drv = m[static_cast<size_t>(moddst::f1Drive + base)];
    const auto& mix = m[static_cast<size_t>(moddst::f1Mix + base)];
    const auto& fm = m[static_cast<size_t>(moddst::f1Fm + base)];

    L = runFilterChannel(slot, 0, v, cut.left + both.left, res.left, drv.left, fm.left, mix.left, osc, L);
    R = runFilterChannel(slot, 1, v, cut.right + both.right, res.right, drv.right, fm.right, mix.right, osc,
                         R);

    // Balance pan: unity on both sides at the centre, the far side silent at full pan.
    const float pan = std::clamp(v.pan + m[static_cast<size_t>(moddst::f1Pan + base)].left, -1.0f, 1.0f);
    const float gain =
        std::max(m[static_cast<size_t>(moddst::f1Level + base)].left + 1.0f, 0.0f) * v.levelGain;
    L = L * std::min(1.0f - pan, 1.0f) * gain;
    R = R * std::min(1.0f + pan, 1.0f) * gain;
}

void RudoroVizazProcessor::runSplitRouting(const SlotValues (&v)[2], const ModOffsets& m, float osc, float& L,
                                           float& R) noexcept
{
    // Filter 1 takes the left sample on its left channel, filter 2 the right sample on
    // its right channel, each with its own lane; pan does not apply.
    const auto& both = m[moddst::bothCutoffs];
    {
        const float y =
            runFilterChannel(0, 0, v[0], m[moddst::f1Cutoff].left + both.left, m[moddst::f1Resonance].left,
                             m[moddst::f1Drive].left, m[moddst::f1Fm].left, m[moddst::f1Mix].left, osc, L);
        L = y * v[0].levelGain * std::max(m[moddst::f1Level].left + 1.0f, 0.0f);
    }
    {
        const float y =
            runFilterChannel(1, 1, v[1], m[moddst::f2Cutoff].right + both.right, m[moddst::f2Resonance].right,
                             m[moddst::f2Drive].right, m[moddst::f2Fm].right, m[moddst::f2Mix].right, osc, R);
        R = y * v[1].levelGain * std::max(m[moddst::f2Level].right + 1.0f, 0.0f);
    }
}

//==============================================================================
void RudoroVizazProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int bufferChannels = buffer.getNumChannels();
    const int numInputs = std::min(getTotalNumInputChannels(), bufferChannels);
    const int numOutputs = std::min(getTotalNumOutputChannels(), bufferChannels);

    if (!buffer.hasBeenCleared())
        for (int ch = numInputs; ch < bufferChannels; ++ch)
            buffer.clear(ch, 0, numSamples);

    readBlockValues();
    setUpVoiceBlock();

    const HostPosition host = readHostPosition();
    const double beatsPerSample = host.bpm / 60.0 / currentSampleRate;
    setUpModulationBlock(host, beatsPerSample);

    fxTimeMs.setTargetValue(blockFxTargetTimeMs(host));
    fxUnit.setBlockParams(block.fxType, value(params.fxFb), value(params.fxTone), fxTimeMs.getTargetValue());

    // Input meter: raw input, before the input gain.
    if (numInputs == 0 || buffer.hasBeenCleared())
        inputLevelDb.store(kMeterFloorDb);
    else
        publishMeter(inputLevelDb, buffer, 0, numInputs, numSamples);

    // Taking write pointers marks the buffer as not clear.
    const float* inLeft = numInputs >= 1 ? buffer.getReadPointer(0) : nullptr;
    const float* inRight = numInputs >= 2 ? buffer.getReadPointer(1) : inLeft;
    float* outLeft = numOutputs >= 1 ? buffer.getWritePointer(0) : nullptr;
    float* outRight = numOutputs >= 2 ? buffer.getWritePointer(1) : nullptr;

    const bool preSaturation = block.distType != 0 && block.distPos != 1;
    const bool postSaturation = block.distType != 0 && block.distPos == 1;
    const bool synth = block.mode == 1;

    auto midiIt = midi.cbegin();
    const auto midiEnd = midi.cend();
    auto dispatchMidi = [this](const juce::MidiMessageMetadata& event)
    {
        // Every message the voice reacts to fits on the stack; longer ones (SysEx) are
        // skipped rather than copied to the heap, since the voice ignores them anyway.
        if (event.numBytes <= kMaxMidiBytesOnStack)
            handleMidi(event.getMessage());
    };

    ModSources sources{};
    ModOffsets m{};
    std::array<float, kNumModSlots> amounts{};
    SlotValues slots[2];

    for (int i = 0; i < numSamples; ++i)
    {
        // 1. MIDI due at or before this sample.
        while (midiIt != midiEnd && (*midiIt).samplePosition <= i)
        {
            dispatchMidi(*midiIt);
            ++midiIt;
        }

        // 2. Smoothers.
        for (size_t s = 0; s < 2; ++s)
        {
            auto& sm = slotSmoothers[s];
            slots[s] = {sm.cutoffOctaves.getNextValue(),
                        sm.resonance.getNextValue(),
                        sm.driveDb.getNextValue(),
                        sm.mix.getNextValue(),
                        sm.levelGain.getNextValue(),
                        sm.pan.getNextValue(),
                        sm.fm.getNextValue()};
        }
        const float inGain = inputGain.getNextValue();
        const float outGain = outputGain.getNextValue();
        const float mMix = masterMix.getNextValue();
        const float level = oscLevel.getNextValue();
        const float tune = oscTune.getNextValue();
        const float distDriveDb = distDrive.getNextValue();
        const float distMixValue = distMix.getNextValue();
        const float fxMixValue = fxMix.getNextValue();
        const float fxTime = fxTimeMs.getNextValue();
        for (size_t k = 0; k < amounts.size(); ++k)
            amounts[k] = modAmount[k].getNextValue();

        // 3. Gained input.
        const float inL = inLeft != nullptr ? inLeft[i] * inGain : 0.0f;
        const float inR = inRight != nullptr ? inRight[i] * inGain : 0.0f;

        // 4. Modulation sources, then the matrix.
        tickLfos(sources);
        tickSequencer(sources);
        tickEnvelopeFollower(sources, inL, inR);
        const float osc = tickOscillator(tune);
        sources[modsrc::oscillator] = {osc, osc};
        fillMidiSources(sources);
        sumMatrix(sources, amounts, m);
        keepLateOffsets(m);

        // 5.-7. Voice and slot input.
        const float env = tickAmpEnvelope();
        float L, R;
        if (synth)
        {
            const float v = level * osc * (0.4f + 0.6f * velocity) * env;
            L = v;
            R = v;
        }
        else
        {
            const float v = level * osc;
            L = inL + v;
            R = inR + v;
        }

        // 8. Saturation before the filters.
        const float mixD = std::clamp(distMixValue + m[moddst::distMix].left, 0.0f, 1.0f);
        const float driveD =
            std::clamp(distDriveDb + kDriveModDb * m[moddst::distDrive].left, 0.0f, kMaxDriveDb);
        if (preSaturation && mixD > 0.0f)
        {
            L = L + mixD * (saturators[0].process(L, block.distType, driveD) - L);
            R = R + mixD * (saturators[1].process(R, block.distType, driveD) - R);
        }

        // 9. Filters by routing.
        switch (block.routing)
        {
        case 0: // "Serial 1 > 2"
            runFilterSlot(0, slots[0], m, osc, L, R);
            runFilterSlot(1, slots[1], m, osc, L, R);
            break;
        case 1: // "Serial 2 > 1"
            runFilterSlot(1, slots[1], m, osc, L, R);
            runFilterSlot(0, slots[0], m, osc, L, R);
            break;
        case 2: // "Parallel": no gain compensation
        {
            float L2 = L, R2 = R;
            runFilterSlot(0, slots[0], m, osc, L, R);
            runFilterSlot(1, slots[1], m, osc, L2, R2);
            L += L2;
            R += R2;
            break;
        }
        default: // "Split L / R", and any other value
            runSplitRouting(slots, m, osc, L, R);
            break;
        }

        // 10. Saturation after the filters.
        if (postSaturation && mixD > 0.0f)
        {
            L = L + mixD * (saturators[0].process(L, block.distType, driveD) - L);
            R = R + mixD * (saturators[1].process(R, block.distType, driveD) - R);
        }

        // 11. Effect unit. It runs even at mix 0 so its delay lines keep moving.
        if (block.fxType != 0)
        {
            const float t =
                std::clamp(std::exp2(m[moddst::fxTime].left) * fxTime, kMinFxTimeMs, kMaxFxTimeMs);
            const float mixF = std::clamp(fxMixValue + m[moddst::fxMix].left, 0.0f, 1.0f);
            float wL = 0.0f, wR = 0.0f;
            fxUnit.compute(L, R, t, wL, wR);
            if (mixF > 0.0f)
            {
                L = L + mixF * (wL - L);
                R = R + mixF * (wR - R);
            }
        }

        // 12. Master mix and output gain.
        const float dryL = synth ? 0.0f : inL;
        const float dryR = synth ? 0.0f : inR;
        const float g = std::max(1.0f + m[moddst::output].left, 0.0f);
        L = (dryL + mMix * (L - dryL)) * outGain * g;
        R = (dryR + mMix * (R - dryR)) * outGain * g;

        // 13. Safety.
        L = safeSample(L);
        R = safeSample(R);

        // 14. Output, and the mono sum for the analyser.
        const float mono = (L + R) * 0.5f;
        if (outRight != nullptr)
        {
            outLeft[i] = L;
            outRight[i] = R;
        }
        else if (outLeft != nullptr)
        {
            outLeft[i] = mono;
        }
        pushAnalyserSample(mono);

        // 15. LFO values for the display, once per block.
        if (i == 0)
        {
            displayLfo1.store(sources[modsrc::lfo1].left, std::memory_order_relaxed);
            displayLfo2.store(sources[modsrc::lfo2].left, std::memory_order_relaxed);
        }
    }

    // Events at or after the block's end act after the last sample.
    for (; midiIt != midiEnd; ++midiIt)
        dispatchMidi(*midiIt);

    publishMeter(outputLevelDb, buffer, 0, std::min(2, numOutputs), numSamples);
    displayStep.store(currentSequencerStep(), std::memory_order_relaxed);
}
