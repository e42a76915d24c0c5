// What every choice table (an array of records, one per choice, read by index) is checked
// against: each record at its own index, with a name; and whether an index names a record.
#pragma once

#include <array>
#include <cstddef>

namespace znt
{
// True when record i of `table` says it is choice i (its `index` member), has a name, and
// passes `valid` (what else the table's records must hold).
template <typename Record, std::size_t N, typename Valid>
constexpr bool choicesInOrder(const std::array<Record, N>& table, int Record::*index, Valid valid)
{
    for (std::size_t i = 0; i < N; ++i)
        if (table[i].*index != static_cast<int>(i) || table[i].name.empty() || !valid(table[i]))
            return false;
    return true;
}

// The same with nothing else to hold.
template <typename Record, std::size_t N>
constexpr bool choicesInOrder(const std::array<Record, N>& table, int Record::*index)
{
    return choicesInOrder(table, index, [](const Record&) { return true; });
}

// Whether `choice` is the index of one of the table's records.
template <typename Record, std::size_t N>
constexpr bool isChoiceOf(const std::array<Record, N>& /*table*/, int choice) noexcept
{
    return choice >= 0 && choice < static_cast<int>(N);
}
} // namespace znt
