// The test binary's global operator new and delete, counting each thread's allocations.
#include "AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace
{
// Both are per thread and start from constants, so operator new can read them at any time, and
// allocations on other threads leave a guard's count alone.
thread_local bool armed = false;
thread_local long allocations = 0;

void* allocate(std::size_t size)
{
    if (armed)
        ++allocations;
    // malloc may return null for size 0, which would look like a failure here, so at least one
    // byte is requested.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (armed)
        ++allocations;
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at alignment 16
    // give 35 / 16 * 16 = 32, and size 0 gives 16.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace znt::test::allocation
{
// Use one guard at a time on a thread: a second restarts the shared count, and its destructor
// stops the counting for both.
Guard::Guard()
{
    allocations = 0;
    armed = true;
}

Guard::~Guard()
{
    armed = false;
}

long Guard::count() const
{
    return allocations;
}
} // namespace znt::test::allocation

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (armed)
        ++allocations;
    // This form reports failure by returning null, so it cannot go through allocate(), which
    // throws.
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (armed)
        ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

// Memory from aligned_alloc is released with free too, so the aligned forms need no separate path.
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
