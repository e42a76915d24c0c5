// The "RudoroVIZAZ FX" processor: its stereo buses, its name and the layouts it accepts.
#include "FxProcessor.h"

namespace znt
{
namespace
{
constexpr bool kEffectVariant = true;
}

RudoroVizazFxProcessor::RudoroVizazFxProcessor()
    : RudoroVizazProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true),
                           kEffectVariant)
{
}

const juce::String RudoroVizazFxProcessor::getName() const
{
    return "RudoroVIZAZ FX";
}

bool RudoroVizazFxProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // A disabled bus is an empty set, so it is neither mono nor stereo. Mono into stereo
    // (or the reverse) is refused as well: the signal path maps the input channels one to
    // one onto the output, so a host settles on mono-mono or stereo-stereo.
    if (layouts.inputBuses.size() != 1 || layouts.outputBuses.size() != 1)
        return false;
    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();
    const bool monoOrStereo = out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
    return monoOrStereo && in == out;
}
} // namespace znt
