// Running out of memory while scanning, parsing, compiling or rendering: every
// allocation fails in turn. The compilation or rendering must throw
// std::bad_alloc (the scanner never ends the process) and leave nothing behind,
// which the leak checker of the sanitizer build sees at exit.
#include "tessarin/buffer.h"
#include "tessarin/compileerror.h"
#include "tessarin/data.h"
#include "tessarin/recorder.h"
#include "tessarin/runtimeerror.h"
#include "tessarin/syntaxtree.h"
#include "tessarin/template.h"

#include "libraries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace
{

/// Allocations left before the next one fails; negative when none is to fail.
thread_local long remaining = -1;

void *allocate(size_t size)
{
    if (remaining == 0)
    {
        remaining = -1;
        throw std::bad_alloc();
    }
    if (remaining > 0) --remaining;
    if (void *memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

} // namespace

void *operator new(size_t size)
{
    return allocate(size);
}
void *operator new[](size_t size)
{
    return allocate(size);
}
void operator delete(void *memory) noexcept
{
    std::free(memory);
}
void operator delete[](void *memory) noexcept
{
    std::free(memory);
}
void operator delete(void *memory, size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void *memory, size_t) noexcept
{
    std::free(memory);
}

namespace
{

TEST(Allocation, EveryFailureIsThrownAndLeavesNothing)
{
    using Tessarin::Internal::concat;
    using Tessarin::Internal::repeat;
    const std::string texts[] = {
        "{mode=html}a\n{$x = 1 + 2 * -3}{if $a.b[1]|x:1:'s':-2.5 and not $c}y{elseif $d}z{elseif $e}w{else}v{/if}"
        "{foreach $m as $k => $v}{$v}{foreachelse}n{/foreach}{foreach $v in $l}{$v}{/foreach}"
        "{assign 'q' to $r}{literal}{$l}{/literal}{ldelim}{'p'|u|w}{\"s\\\"t\"}{ raw }",
        "{escape}{$a =~ 'x' or $b <> 1.5e3}",
        "{if $a}x{$b $c}",
        "{if $a}{foreach $v in $l}x",
        concat("{", repeat("(", 1100), "$a", repeat(")", 1100), "}"),
        concat("{$a", repeat("|x", 1001), "}"),
        "{$a}{foo}",
    };
    for (const std::string &text : texts)
        for (int64_t version : {1, 2})
        {
            bool completed = false;
            // Long texts fail at every 61st allocation: the same rules again and again otherwise.
            const long stride = text.size() > 1000 ? 61 : 1;
            for (long failing = 0; !completed; failing += stride)
            {
                long left = -1;
                try
                {
                    Tessarin::Internal::SyntaxTree tree;
                    remaining = failing;
                    tree.parse(text.data(), text.size(), version);
                    left = remaining;
                    completed = true;
                }
                catch (const std::bad_alloc &)
                {
                }
                catch (const Tessarin::CompileError &)
                {
                    left = remaining;
                    completed = true;
                }
                remaining = -1;
                // Done only when the failure lay beyond the compilation; none may be swallowed.
                if (completed)
                {
                    EXPECT_GE(left, 0) << text.substr(0, 40) << " at " << failing;
                }
                ASSERT_LT(failing, 100000) << text.substr(0, 40);
            }
        }
}

/**
 * Renders with the first, second, ... allocation failing until a rendering completes: each
 * attempt either throws std::bad_alloc or gives `expected`, and the one that completes has
 * made every allocation it needs (no failure swallowed).
 */
template <typename Rendering>
void everyFailure(const std::string &what, const std::string &expected, Rendering rendering)
{
    bool completed = false;
    for (long failing = 0; !completed; ++failing)
    {
        long left = -1;
        std::string result;
        try
        {
            remaining = failing;
            result = rendering();
            left = remaining;
            completed = true;
        }
        catch (const std::bad_alloc &)
        {
        }
        remaining = -1;
        if (completed)
        {
            EXPECT_EQ(result, expected) << what;
            EXPECT_GE(left, 0) << what << " at " << failing;
        }
        ASSERT_LT(failing, 100000) << what;
    }
}

/// Compiling and rendering, with the data built before allocations start to fail.
TEST(Allocation, CompilingAndRenderingThrowAndLeaveNothing)
{
    const char *const texts[] = {
        "a{$x = $n + 1}{$x}{$s|cat:'-':1:2.5:true|upper}{$l[1]}{$m.k}{$n / 2}{$n * 1.5}{'t'|upper}",
        "{foreach $m as $k => $v}{$k}{$v}{foreachelse}n{/foreach}{foreach $v in $l}{$v}{$w = $v}{/foreach}{$w}",
        "{if $s == 'abc' and $n > 2.5 or not $z}y{else}n{/if}{$nosuch}{$nosuch}{$s|nosuch}",
    };
    Tessarin::Data data;
    data.assign("n", Tessarin::VariantValue(int64_t(7)));
    data.assign("z", Tessarin::VariantValue(int64_t(0)));
    data.assign("s", Tessarin::VariantValue("abc"));
    data.assign("l", Tessarin::VariantValue({Tessarin::VariantValue("a"), Tessarin::VariantValue("b")}));
    data.assign("m", Tessarin::VariantValue({{"k", Tessarin::VariantValue("v")}}));
    for (const std::string text : texts)
    {
        std::string expected;
        {
            const Tessarin::Template compiled(Tessarin::Buffer(text, 2));
            expected = compiled.process(data, "html");
        }
        everyFailure(text, expected,
                     [&]
                     {
                         const Tessarin::Template compiled(Tessarin::Buffer(text, 2));
                         return compiled.process(data, "html");
                     });
    }
}

/// A library's C frames see no exception: memory that runs out inside the callbacks is
/// recorded, and the rendering throws std::bad_alloc once the library has returned.
TEST(Allocation, RenderingALibraryThrowsAndLeavesNothing)
{
    const Fixtures::TempDir dir("tessarin-allocation");
    const std::string text = "a{$x = $n + 1}{$x}{$s|cat:'-':1:2.5:true|upper}{$l[1]}{$m.k}{$n / 2}"
                             "{foreach $m as $k => $v}{$k}{$v}{/foreach}{if $s =~ 'b' and $n > 2.5}y{/if}";
    const std::string path = Libraries::build(dir, Tessarin::Template(Tessarin::Buffer(text, 2)).compile(),
                                              "-fno-asynchronous-unwind-tables");
    Tessarin::Data data;
    data.assign("n", Tessarin::VariantValue(int64_t(7)));
    data.assign("s", Tessarin::VariantValue("abc"));
    data.assign("l", Tessarin::VariantValue({Tessarin::VariantValue("a"), Tessarin::VariantValue("b")}));
    data.assign("m", Tessarin::VariantValue({{"k", Tessarin::VariantValue("v")}}));
    const Tessarin::Template library{Libraries::LibrarySource(path)};
    const std::string expected = library.process(data, "raw");
    EXPECT_EQ(expected, Tessarin::Template(Tessarin::Buffer(text, 2)).process(data, "raw"));
    everyFailure(text, expected, [&] { return library.process(data, "raw"); });
}

} // namespace
