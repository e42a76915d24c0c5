// A single-producer, single-consumer ring of samples: the audio thread pushes, the message
// thread drains. Lock-free; one slot stays empty so that full and empty differ.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace znt
{
class AnalyserRing
{
public:
    explicit AnalyserRing(int size)
        : buffer(static_cast<std::size_t>(size), 0.0f)
    {
    }

    int size() const noexcept { return static_cast<int>(buffer.size()); }

    // Samples waiting to be drained (at most size() - 1).
    int numReady() const noexcept
    {
        const int w = writeIndex.load(std::memory_order_acquire);
        const int r = readIndex.load(std::memory_order_acquire);
        return w >= r ? w - r : w - r + size();
    }

    // Producer: appends `sample`, or drops it when the ring is full (nobody reads).
    bool push(float sample) noexcept
    {
        const int w = writeIndex.load(std::memory_order_relaxed);
        const int next = w + 1 == size() ? 0 : w + 1;
        if (next == readIndex.load(std::memory_order_acquire))
            return false;
        buffer[static_cast<std::size_t>(w)] = sample;
        writeIndex.store(next, std::memory_order_release);
        return true;
    }

    // Consumer: hands at most `maxCount` waiting samples, oldest first, to `take(sample)`
    // and frees their slots; returns how many.
    template <typename Take>
    int drain(int maxCount, Take&& take)
    {
        const int ready = numReady();
        const int count = ready < maxCount ? ready : maxCount;
        int r = readIndex.load(std::memory_order_relaxed);
        for (int i = 0; i < count; ++i)
        {
            take(buffer[static_cast<std::size_t>(r)]);
            r = r + 1 == size() ? 0 : r + 1;
        }
        readIndex.store(r, std::memory_order_release);
        return count;
    }

    // Consumer: forgets every waiting sample.
    void clear() noexcept
    {
        readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release);
    }

private:
    std::vector<float> buffer;
    std::atomic<int> writeIndex{0};
    std::atomic<int> readIndex{0};
};
} // namespace znt
