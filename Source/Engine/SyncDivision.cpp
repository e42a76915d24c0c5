#include "SyncDivision.h"

#include <algorithm>
#include <array>

namespace znt
{
double syncDivisionBeats(int index) noexcept
{
    static constexpr std::array<double, 16> beats{
        32.0,      16.0, 8.0, 4.0,       2.0,   4.0 / 3.0, 1.5,       1.0,
        2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.375, 0.25,      1.0 / 6.0, 0.125,
    };
    return beats[static_cast<size_t>(std::clamp(index, 0, static_cast<int>(beats.size()) - 1))];
}
} // namespace znt
