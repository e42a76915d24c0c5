// A guard that counts the current thread's heap allocations during a test.
#pragma once

// Counts heap allocations made by the current thread while a guard is alive. The
// test binary replaces the global operator new (AllocationGuard.cpp) to do so.
namespace znt::test::allocation
{
class Guard
{
public:
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    // Allocations by this thread since the guard was made.
    long count() const;
};
} // namespace znt::test::allocation
