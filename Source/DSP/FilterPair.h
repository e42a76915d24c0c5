// Both channels of a filter slot through one type at once, on two SIMD lanes, for the types
// whose cost is a long serial chain per sample (the phasers).
#pragma once

#include "FilterChannel.h"

namespace znt
{
// One channel's arguments, as FilterChannel::process takes them.
struct FilterArgs
{
    float input;
    float cutoffHz;
    float resonance;
    float drive;
};

// Whether `type` has a two-lane kernel.
bool hasPairKernel(int type) noexcept;

// One sample of `type` on `left` and `right`. Each lane does the scalar code's arithmetic in
// the same order (IEEE single precision, lane by lane), so both outputs equal
// FilterChannel::process bit for bit; two chains in one instruction stream let the processor
// overlap more of them. Types without a kernel run channel by channel.
void processFilterPair(FilterChannel& left, FilterChannel& right, int type, const FilterArgs& l,
                       const FilterArgs& r, float& outLeft, float& outRight) noexcept;
} // namespace znt
