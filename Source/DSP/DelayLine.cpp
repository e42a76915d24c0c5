// The delay line's sizing: the power-of-two length, prepare and clear.
#include "DelayLine.h"

namespace znt
{
int DelayLine::sizeFor(int minimumLength)
{
    int size = 1;
    while (size < minimumLength && size < kMaxSize)
        size <<= 1;
    return size;
}

void DelayLine::prepare(int minimumLength)
{
    const auto size = static_cast<std::size_t>(sizeFor(minimumLength));
    // resize() within the capacity never reallocates, so a line prepared again for an
    // equal or smaller length keeps its storage.
    buffer.resize(size);
    mask = static_cast<int>(size) - 1;
    clear();
}

void DelayLine::clear()
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writePos = 0;
}
} // namespace znt
