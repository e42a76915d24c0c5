// The instance's sound quality choice (Engine/Quality.h): kept with the host state, read by
// the audio thread at the start of every block.
#pragma once

#include "Engine/Quality.h"

#include <atomic>

namespace znt
{
// An atomic: the message thread stores the choice, the audio thread loads it once a block
// (relaxed: it is a lone setting, no other data is published with it).
class SoundQuality
{
public:
    // A Quality index.
    int choice() const noexcept { return stored.load(std::memory_order_relaxed); }
    // Stores a Quality index; anything else changes nothing. True when stored.
    bool setChoice(int choice) noexcept
    {
        if (!isQualityChoice(choice))
            return false;
        stored.store(choice, std::memory_order_relaxed);
        return true;
    }

private:
    std::atomic<int> stored{Quality::Default};
};
} // namespace znt
