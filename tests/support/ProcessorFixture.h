// Test helpers for the real processor: buses, parameter setting and reading, preparing and
// block runs.
#pragma once

// Small helpers for driving the real processor the way a host does.
#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace znt::test
{
constexpr double kSampleRate = 48000.0;

inline znt::RudoroVizazProcessor::BusesProperties stereoInOut()
{
    return znt::RudoroVizazProcessor::BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

inline znt::RudoroVizazProcessor::BusesProperties stereoInMonoOut()
{
    return znt::RudoroVizazProcessor::BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::mono(), true);
}

// Sets a parameter from a value in its own units (Hz, dB, choice index, 0/1).
inline void set(znt::RudoroVizazProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter(id);
    if (parameter == nullptr)
        throw std::runtime_error(("no parameter " + id).toStdString());
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// A parameter's value in its own units.
inline float real(znt::RudoroVizazProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter(id);
    if (parameter == nullptr)
        throw std::runtime_error(("no parameter " + id).toStdString());
    return parameter->convertFrom0to1(parameter->getValue());
}

// Every parameter's normalised value, in host order.
inline std::vector<float> normalisedValues(juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

// Every parameter in its own units, in host order: a switch set to 0.7 is on, as a stored 1 is.
inline std::vector<float> realValues(juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            values.push_back(ranged->convertFrom0to1(ranged->getValue()));
    return values;
}

// The largest magnitude of `x` from sample `first` on.
inline double peakOf(const std::vector<float>& x, size_t first = 0)
{
    double peak = 0.0;
    for (size_t i = first; i < x.size(); ++i)
        peak = std::max(peak, static_cast<double>(std::abs(x[i])));
    return peak;
}

// Values that went through a tree may differ from the originals by float rounding.
inline void expectSameSound(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f * std::max(1.0f, std::abs(expected[i])))
            << "parameter " << i;
}

inline void prepare(znt::RudoroVizazProcessor& p, double sampleRate = kSampleRate, int blockSize = 512)
{
    p.setRateAndBufferSizeDetails(sampleRate, blockSize);
    p.prepareToPlay(sampleRate, blockSize);
}

// A processor in "Effect" mode with a stereo input, the oscillator silent and both
// filters bypassed: what comes out is what the slots, the master and the clamp make
// of the input.
inline std::unique_ptr<znt::RudoroVizazProcessor>
makeEffectProcessor(const znt::RudoroVizazProcessor::BusesProperties& buses = stereoInOut())
{
    auto p = std::make_unique<znt::RudoroVizazProcessor>(buses);
    set(*p, "mode", 0.0f);
    set(*p, "osc_level", 0.0f);
    set(*p, "f1_type", 0.0f);
    set(*p, "f2_type", 0.0f);
    return p;
}

inline std::vector<float> sine(double frequencyHz, float amplitude, int numSamples,
                               double sampleRate = kSampleRate)
{
    std::vector<float> out(static_cast<size_t>(numSamples));
    for (int i = 0; i < numSamples; ++i)
        out[static_cast<size_t>(i)] =
            amplitude * static_cast<float>(
                            std::sin(2.0 * juce::MathConstants<double>::pi * frequencyHz * i / sampleRate));
    return out;
}

// Runs the whole input through the processor in blocks; returns the output channels.
inline std::vector<std::vector<float>> process(znt::RudoroVizazProcessor& p, const std::vector<float>& left,
                                               const std::vector<float>& right, int blockSize = 256)
{
    const int total = static_cast<int>(left.size());
    const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    std::vector<std::vector<float>> out(static_cast<size_t>(p.getTotalNumOutputChannels()),
                                        std::vector<float>(static_cast<size_t>(total)));
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        buffer.setSize(channels, n, false, false, true);
        buffer.clear();
        if (p.getTotalNumInputChannels() >= 1)
            buffer.copyFrom(0, 0, left.data() + start, n);
        if (p.getTotalNumInputChannels() >= 2)
            buffer.copyFrom(1, 0, right.data() + start, n);
        p.processBlock(buffer, midi);
        for (size_t ch = 0; ch < out.size(); ++ch)
            std::copy(buffer.getReadPointer(static_cast<int>(ch)),
                      buffer.getReadPointer(static_cast<int>(ch)) + n, out[ch].begin() + start);
    }
    return out;
}
} // namespace znt::test
