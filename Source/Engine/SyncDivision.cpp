// The length of a tempo-sync division, read from the division table.
#include "SyncDivision.h"

#include <algorithm>

namespace znt
{
double syncDivisionBeats(int index) noexcept
{
    return kSyncDivisions[static_cast<std::size_t>(
                              std::clamp(index, 0, static_cast<int>(SyncDivision::Last)))]
        .beats;
}
} // namespace znt
