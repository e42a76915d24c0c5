// Binding the parameter table's records to the parameter tree's raw values, and reading
// them for a block.
#include "Params/ParamBinding.h"

#include "Params/Params.h"

namespace znt
{
void ParamBinding::bind(juce::AudioProcessorValueTreeState& state)
{
    for (std::size_t i = 0; i < kParams.size(); ++i)
    {
        values[i] = state.getRawParameterValue(toString(kParams[i].id));
        jassert(values[i] != nullptr);
    }
}

BlockValues ParamBinding::read() const noexcept
{
    BlockValues v;
    for (std::size_t i = 0; i < kParams.size(); ++i)
        kParams[i].apply(v, kParams[i].instance, values[i]->load(std::memory_order_relaxed));
    return v;
}
} // namespace znt
