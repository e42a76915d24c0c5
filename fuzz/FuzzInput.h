// Reads the fuzzer's bytes as a stream of small numbers; past the end every read gives 0,
// so any input, however short, decodes to something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace znt::fuzz
{
class ByteReader
{
public:
    ByteReader(const std::uint8_t* data, std::size_t size)
        : bytes(data)
        , remaining(size)
    {
    }

    bool empty() const { return remaining == 0; }

    std::uint8_t u8()
    {
        if (remaining == 0)
            return 0;
        --remaining;
        return *bytes++;
    }

    std::uint16_t u16()
    {
        const auto lo = u8();
        return static_cast<std::uint16_t>(lo | (u8() << 8));
    }

    // Any bit pattern: NaN, infinities, subnormals and all.
    float rawFloat()
    {
        std::uint32_t bits = u16();
        bits |= static_cast<std::uint32_t>(u16()) << 16;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A value in [lo, hi] with 16-bit resolution.
    float range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(u16()) / 65535.0f; }

    // Up to n bytes straight from the input; returns how many there were.
    std::size_t take(std::uint8_t* out, std::size_t n)
    {
        const std::size_t count = n < remaining ? n : remaining;
        std::memcpy(out, bytes, count);
        bytes += count;
        remaining -= count;
        return count;
    }

private:
    const std::uint8_t* bytes;
    std::size_t remaining;
};
} // namespace znt::fuzz
