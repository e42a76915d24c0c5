#pragma once

namespace znt
{
// Length in quarter-note beats of each entry of the division list ("8 Bars" = 32 down
// to "1/32" = 0.125). A bar is four beats whatever the host's time signature. The
// index is clamped to the list first.
double syncDivisionBeats(int index) noexcept;
} // namespace znt
