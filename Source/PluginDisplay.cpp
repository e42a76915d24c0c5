// The processor's side of the display: filter curve settings and the display rate's spectrum switch.
#include "PluginProcessor.h"

namespace znt
{
znt::CurveSettings RudoroVizazProcessor::curveSettings(int slot) const noexcept
{
    const auto values = params.read();
    const auto& f = values.filter[static_cast<size_t>(slot & 1)];
    // Drawn as the filter runs: at the rate the chosen quality runs the filters at.
    const int oversampling =
        kQualityChoices[static_cast<size_t>(editorSession.quality().choice())].oversampling;
    return {f.type, f.cutoffHz, f.resonance, f.mix, f.levelDb, oversampling};
}

znt::DisplayFrame RudoroVizazProcessor::nextDisplayFrame()
{
    const bool withSpectrum = editorSession.settings().displayHasSpectrum();
    return analyser.nextFrame(engine.display, {curveSettings(0), curveSettings(1)}, engine.sampleRate,
                              withSpectrum ? DisplayAnalyser::Spectrum::analysed
                                           : DisplayAnalyser::Spectrum::discarded);
}

const znt::DisplayCurve& RudoroVizazProcessor::advanceSpectrum()
{
    return analyser.advanceSpectrum(engine.display.analyser, engine.sampleRate);
}

void RudoroVizazProcessor::readFilterCurve(int slot, std::vector<float>& out)
{
    if (slot < 0 || slot >= znt::kNumCurveSlots)
    {
        out.clear();
        return;
    }
    const auto& curve = analyser.filterCurve(slot, curveSettings(slot), engine.sampleRate);
    out.assign(curve.begin(), curve.end());
}
} // namespace znt
