#pragma once
// Counts every allocation of the benchmark binary whose one source file includes this header: the replaceable
// global operator new, paired with free. A benchmark reads `Bench::allocations` before and after the work it
// measures. Builds need -Wno-mismatched-new-delete, since GCC takes free() after an inlined new for a mismatch.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace Bench
{

inline std::atomic<size_t> allocations{0};

} // namespace Bench

void *operator new(size_t size)
{
    Bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *memory = malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void *memory) noexcept
{
    free(memory);
}
void operator delete(void *memory, size_t) noexcept
{
    free(memory);
}
