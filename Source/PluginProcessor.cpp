// The processor's construction and parameter binding, its plug-in properties, and the block:
// parameter values, host position and MIDI handed to the engine.
#include "PluginProcessor.h"

#include "Editor/PluginEditor.h"

#include <algorithm>
#include <cmath>

namespace znt
{
namespace
{
int truncated(const std::atomic<float>* p) noexcept
{
    return static_cast<int>(p->load(std::memory_order_relaxed));
}

float value(const std::atomic<float>* p) noexcept
{
    return p->load(std::memory_order_relaxed);
}
} // namespace

RudoroVizazProcessor::RudoroVizazProcessor()
    : RudoroVizazProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

RudoroVizazProcessor::RudoroVizazProcessor(const BusesProperties& buses, bool effectVariant)
    : juce::AudioProcessor(buses)
    , apvts(*this, nullptr, "RUDOROVIZAZ", znt::createParameterLayout(effectVariant))
{
    bindParameters();

    // Seeds from the system's random source (a generator of our own, seeded from the
    // clock and its address, so that instances built on several threads share nothing):
    // random shapes differ from run to run.
    juce::Random seeds;
    engine.lfos[0].rng.setSeed(seeds.nextInt64());
    engine.lfos[1].rng.setSeed(seeds.nextInt64());
    engine.voice.rng.setSeed(seeds.nextInt64());

    // The engine is ready to run at its construction rate even before a host prepares us.
    engine.setSmoothersTo(readBlockValues());
}

RudoroVizazProcessor::~RudoroVizazProcessor() = default;

void RudoroVizazProcessor::seedRandomGenerators(juce::int64 seed)
{
    engine.seedRandomGenerators(seed);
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
void RudoroVizazProcessor::prepareToPlay(double sampleRate, int /*maximumExpectedSamplesPerBlock*/)
{
    engine.prepare(sampleRate, readBlockValues());
}

void RudoroVizazProcessor::releaseResources() {}

//==============================================================================
znt::BlockValues RudoroVizazProcessor::readBlockValues() const noexcept
{
    znt::BlockValues v;
    v.mode = truncated(params.mode);
    v.routing = truncated(params.routing);
    v.inGainDb = value(params.inGain);
    v.outGainDb = value(params.outGain);
    v.mix = value(params.mix);
    for (size_t s = 0; s < 2; ++s)
    {
        const auto& f = params.filter[s];
        v.filter[s] = {truncated(f.type), value(f.cutoff), value(f.reso), value(f.drive),
                       value(f.mix),      value(f.level),  value(f.pan),  value(f.fm)};
    }

    v.oscType = truncated(params.oscType);
    v.oscTuneSemitones = value(params.oscTune);
    v.oscLevel = value(params.oscLevel);
    v.oscAttackSeconds = value(params.oscAttack);
    v.oscReleaseSeconds = value(params.oscRelease);

    for (size_t n = 0; n < 2; ++n)
        v.lfo[n] = {truncated(params.lfoShape[n]), value(params.lfoRate[n]), value(params.lfoSync[n]) > 0.5f,
                    truncated(params.lfoDiv[n]), value(params.lfoPhase[n])};

    for (size_t step = 0; step < static_cast<size_t>(kNumSeqSteps); ++step)
        v.seqSteps[step] = value(params.seqStep[step]);
    v.seqLength = truncated(params.seqLen);
    v.seqDivision = truncated(params.seqDiv);
    v.seqGlide = value(params.seqGlide);

    v.envAttackMs = value(params.envAttack);
    v.envReleaseMs = value(params.envRelease);
    v.envGainDb = value(params.envGain);

    for (size_t k = 0; k < static_cast<size_t>(kNumModSlots); ++k)
    {
        v.modSource[k] = truncated(params.modSrc[k]);
        v.modDestination[k] = truncated(params.modDst[k]);
        v.modAmount[k] = value(params.modAmt[k]);
    }

    v.distType = truncated(params.distType);
    v.distPosition = truncated(params.distPos);
    v.distDriveDb = value(params.distDrive);
    v.distMix = value(params.distMix);

    v.fxType = truncated(params.fxType);
    v.fxTimeMs = value(params.fxTime);
    v.fxSynced = value(params.fxSync) > 0.5f;
    v.fxDivision = truncated(params.fxDiv);
    v.fxFeedback = value(params.fxFb);
    v.fxTone = value(params.fxTone);
    v.fxMix = value(params.fxMix);
    return v;
}

znt::HostPosition RudoroVizazProcessor::readHostPosition()
{
    znt::HostPosition host;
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

void RudoroVizazProcessor::handleMidi(const juce::MidiMessage& message)
{
    engine.voice.handleMidi(message.getRawData(), message.getRawDataSize());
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

    // A cleared buffer is silence: its input is not read (nor metered).
    znt::AudioIo io;
    io.numSamples = numSamples;
    if (!buffer.hasBeenCleared())
    {
        io.inLeft = numInputs >= 1 ? buffer.getReadPointer(0) : nullptr;
        io.inRight = numInputs >= 2 ? buffer.getReadPointer(1) : io.inLeft;
    }
    // Taking write pointers marks the buffer as not clear.
    io.outLeft = numOutputs >= 1 ? buffer.getWritePointer(0) : nullptr;
    io.outRight = numOutputs >= 2 ? buffer.getWritePointer(1) : nullptr;

    // Mapped CCs first, so the block reads their values.
    editorSession.midiLearn().processControllers(midi);
    engine.process(readBlockValues(), readHostPosition(), io, midi);
}
} // namespace znt
