// The processor's construction and parameter binding, its plug-in properties, and the block:
// parameter values, host position and MIDI handed to the engine.
#include "PluginProcessor.h"

#include "Editor/PluginEditor.h"

#include <algorithm>
#include <cmath>

namespace znt
{
RudoroVizazProcessor::RudoroVizazProcessor()
    : RudoroVizazProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

RudoroVizazProcessor::RudoroVizazProcessor(const BusesProperties& buses, bool effectVariant)
    : juce::AudioProcessor(buses)
    , apvts(*this, nullptr, "RUDOROVIZAZ", znt::createParameterLayout(effectVariant))
{
    params.bind(apvts);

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
    engine.setQuality(editorSession.quality().choice());
    engine.prepare(sampleRate, readBlockValues());
    updateLatency();
}

bool RudoroVizazProcessor::setQuality(int choice)
{
    if (!editorSession.quality().setChoice(choice))
        return false;
    updateLatency();
    return true;
}

void RudoroVizazProcessor::updateLatency()
{
    // The framework tells the host only when the figure changes.
    setLatencySamples(znt::Engine::latencySamplesFor(editorSession.quality().choice()));
}

void RudoroVizazProcessor::releaseResources() {}

//==============================================================================
znt::BlockValues RudoroVizazProcessor::readBlockValues() const noexcept
{
    return params.read();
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
    // A choice made since the last block takes effect from this one.
    engine.setQuality(editorSession.quality().choice());
    engine.process(readBlockValues(), readHostPosition(), io, midi);
}
} // namespace znt
