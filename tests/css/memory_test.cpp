// Puts a failing allocator in place of the scanner's (see src/css/alloc.cpp):
// a scan that runs out of memory throws std::bad_alloc and leaves nothing
// allocated behind, which the leak checker of the sanitizer build confirms.
#include "css/declarations.h"
#include "css/lexer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
// allocations left before one fails; negative: never fail
thread_local int allocationsLeft = -1;
} // namespace

void *CSSalloc(size_t size, void *)
{
    if (allocationsLeft == 0) return nullptr;
    if (allocationsLeft > 0) --allocationsLeft;
    return std::malloc(size);
}

TEST(Scanner, RunningOutOfMemoryThrowsAndFreesTheScanner)
{
    int failures = 0;
    for (int n = 0; n < 10; ++n)
    {
        allocationsLeft = n;
        try
        {
            Norvander::CSS::Declarations list("color:red");
            allocationsLeft = -1;
            EXPECT_EQ(list.toString(), "color:red;");
            break;
        }
        catch (const std::bad_alloc &)
        {
            ++failures;
        }
        allocationsLeft = -1;
    }
    allocationsLeft = -1;
    EXPECT_GE(failures, 3) << "the scanner, its buffer stack and its buffer each fail once";
}
