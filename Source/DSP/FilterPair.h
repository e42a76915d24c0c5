// The kernel a filter slot runs on both channels: two SIMD lanes for the types whose cost is
// a long serial chain per sample (the phasers), the channel kernels interleaved for the rest.
#pragma once

#include "FilterChannel.h"

namespace znt
{
using PairKernel = FilterChannel::PairKernel;

// Whether `type` has a two-lane SIMD kernel. Each lane does the scalar code's arithmetic in
// the same order (IEEE single precision, lane by lane), so both outputs equal FilterChannel's
// kernel bit for bit; two chains in one instruction stream let the processor overlap more
// of them.
bool hasPairKernel(int type) noexcept;

// The kernel for both channels of `type`: the two-lane one where the type has it, else the
// channel kernels interleaved. The right channel takes the left's coefficient when their
// limited cutoffs agree.
PairKernel pairKernelFor(int type) noexcept;
} // namespace znt
