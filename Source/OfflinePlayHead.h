// A play head for offline renders: a fixed tempo, and a quarter-note position that
// advances with the samples rendered while "playing".
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace znt
{
class OfflinePlayHead : public juce::AudioPlayHead
{
public:
    OfflinePlayHead(double bpmIn, double startPpqIn, bool playingIn, double sampleRateIn)
        : bpm(bpmIn)
        , startPpq(startPpqIn)
        , playing(playingIn)
        , sampleRate(sampleRateIn)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double seconds = static_cast<double>(samplePosition) / sampleRate;
        info.setBpm(bpm);
        info.setIsPlaying(playing);
        info.setTimeInSamples(samplePosition);
        info.setTimeInSeconds(seconds);
        info.setPpqPosition(startPpq + (playing ? seconds * bpm / 60.0 : 0.0));
        return info;
    }

    juce::int64 samplePosition = 0; // advanced by the renderer after each block

private:
    double bpm, startPpq;
    bool playing;
    double sampleRate;
};
} // namespace znt
