// A test processor holding only the parameter tree.
#pragma once

// A bare processor holding only the parameter tree, for tests of the layout itself.
#include "Params/Params.h"

#include "SilentProcessor.h"

class LayoutProcessor : public SilentProcessor
{
public:
    explicit LayoutProcessor(bool layoutArgument = false)
        : state(*this, nullptr, "RUDOROVIZAZ", znt::createParameterLayout(layoutArgument))
    {
    }

    juce::RangedAudioParameter& parameter(const juce::String& id)
    {
        auto* found = state.getParameter(id);
        jassert(found != nullptr);
        return *found;
    }

    juce::AudioProcessorValueTreeState state;
};
