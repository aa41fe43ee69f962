/*
 * Checks the small helpers of the toolbox, one or two tests for each: thread names, unique keys,
 * random numbers, stack traces, file reading, locks, and the escaping and repair of text. The
 * parsing and text tests run from tables of input and expected output. Those on threads use real
 * threads, and there the order of starting, releasing and joining matters.
 */
#include "foundation/toolbox/backtrace.h"
#include "foundation/toolbox/escapecontrols.h"
#include "foundation/toolbox/filecontents.h"
#include "foundation/toolbox/random.h"
#include "foundation/toolbox/readwritelock.h"
#include "foundation/toolbox/threadproperties.h"
#include "foundation/toolbox/uniquekey.h"
#include "foundation/toolbox/utf8.h"
#include "foundation/toolbox/uuid.h"

#include "foundation/toolbox/tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <execinfo.h>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>

using namespace Norvander::Toolbox;

TEST(ThreadProperties, NamesThreadsWithinTheKernelLimit)
{
    std::atomic<bool> stop{false};
    std::thread thread(
        [&]
        {
            // Keeps the thread alive while it is being named and its name read back.
            while (!stop)
                std::this_thread::yield();
        });
    ThreadProperties properties(thread);
    char name[32] = {};
    EXPECT_TRUE(properties.setName("logwriter"));
    pthread_getname_np(thread.native_handle(), name, sizeof name);
    EXPECT_STREQ(name, "logwriter");
    // Linux allows 16 bytes with the closing NUL, so 15 characters fit and these 16 do not. The
    // refused call must leave the earlier name in place.
    EXPECT_FALSE(properties.setName("sixteen-bytes-xx"));
    pthread_getname_np(thread.native_handle(), name, sizeof name);
    EXPECT_STREQ(name, "logwriter");
    // Must come before the join, which would otherwise wait forever. The checks above do not
    // return on failure, so this line is reached and the running thread is not destroyed unjoined.
    stop = true;
    thread.join();
}

TEST(UniqueKey, Forms)
{
    ASSERT_TRUE(Uuid::valid()) << "libuuid is installed on every supported host";
    std::string key = UniqueKey().value();
    ASSERT_EQ(key.size(), 36u);
    for (size_t i = 0; i < key.size(); ++i)
    {
        // The dashes fall after 8, 4, 4 and 4 digits, leaving 12 at the end: 32 digits and 4
        // dashes make 36 characters.
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(key[i], '-') << key;
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(key[i]))) << key;
    }
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i)
    {
        // The fallback form has 32 lower-case hex digits and no dashes.
        std::string fallback = UniqueKey::random();
        ASSERT_EQ(fallback.size(), 32u);
        EXPECT_EQ(fallback.find_first_not_of("0123456789abcdef"), std::string::npos) << fallback;
        seen.insert(fallback);
        seen.insert(UniqueKey().value());
    }
    // Each of the 1000 passes adds one key of each form, so fewer than 2000 entries means a
    // repeat.
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(Random, RangeAndThreads)
{
    // Each starts at the far end of the range, so the first value drawn replaces both.
    int low = 2147483647, high = -1;
    for (int i = 0; i < 100000; ++i)
    {
        int value = Random::rand();
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_GE(low, 0);
    EXPECT_LE(high, 2147483646);
    // Guards against a range that is too narrow: among 100000 even draws, one from the upper half
    // is practically certain.
    EXPECT_GT(high, 2147483647 / 2);
    // every thread seeds its own engine
    int a = 0, b = 0;
    // Each thread ends before the next begins, and the join makes its result readable here.
    // Engines with equal seeds would give equal first numbers.
    std::thread([&] { a = Random::rand(); }).join();
    std::thread([&] { b = Random::rand(); }).join();
    EXPECT_NE(a, b);
}

TEST(Backtrace, CapturesAndParsesLines)
{
    Backtrace trace;
    // Stops the test here, because front() on an empty list is undefined.
    ASSERT_FALSE(trace.items().empty());
    EXPECT_FALSE(trace.items().front().address().empty()) << trace.items().front().line();
    // a stack captured earlier, as the crash handler does before anything that allocates
    void *frames[Backtrace::depth];
    // This is the C library's function; it returns how many frames it stored, at most the depth
    // passed.
    int count = backtrace(frames, Backtrace::depth);
    EXPECT_EQ(Backtrace(frames, count).items().size(), size_t(count));
    EXPECT_TRUE(Backtrace(frames, 0).items().empty());

    // A line reads module(function+offset) [address]. The first row's mangled name must come out
    // readable, while "main" is kept as it is. Without a name only the function is empty, but a
    // line with an address alone does not fit the form and leaves every field empty.
    struct
    {
        const char *line, *module, *function, *offset, *address;
    } cases[] = {
        {"/usr/bin/kestrom(_ZN9Norvander7Logging3Log5flushEv+0x1c) [0x55d0c1e2f3a4]", "/usr/bin/kestrom",
         "Norvander::Logging::Log::flush()", "0x1c", "0x55d0c1e2f3a4"},
        {"/lib/libc.so.6(main+0x10) [0x7f00]", "/lib/libc.so.6", "main", "0x10", "0x7f00"},
        {"/lib/libc.so.6(+0x27189) [0x7f00]", "/lib/libc.so.6", "", "0x27189", "0x7f00"},
        {"[0x7f0012345678]", "", "", "", ""},
    };
    for (const auto &c : cases)
    {
        Backtrace::Item item{std::string(c.line)};
        EXPECT_EQ(item.line(), c.line);
        EXPECT_EQ(item.module(), c.module) << c.line;
        EXPECT_EQ(item.function(), c.function) << c.line;
        EXPECT_EQ(item.offset(), c.offset) << c.line;
        EXPECT_EQ(item.address(), c.address) << c.line;
    }
}

TEST(FileContents, ReadsBytesOrNothing)
{
    TempDir dir;
    // The length is given because the text contains a NUL, at which a plain literal would end.
    std::string bytes("a\0b\r\nc", 6);
    EXPECT_EQ(FileContents(dir.write("f", bytes).c_str()).text(), bytes);
    // A missing file reads as empty text, which the caller cannot tell from an empty file.
    EXPECT_EQ(FileContents(dir.path("missing").c_str()).text(), "");
}

TEST(ReadWriteLock, ReadersShareWritersExclude)
{
    ReadWriteLock lock;
    std::atomic<int> inside{0};
    {
        ReadLock first(lock);
        // The second reader must get in while the first still holds the lock. If readers shut each
        // other out, this join would hang.
        std::thread(
            [&]
            {
                ReadLock second(lock);
                inside = 1;
            })
            .join();
        EXPECT_EQ(inside, 1);
    }
    std::atomic<bool> entered{false};
    // Declared outside the block so that it can be joined after the reader has let go; a join
    // inside would wait for a writer that waits for the reader.
    std::thread writer;
    {
        ReadLock reader(lock);
        writer = std::thread(
            [&]
            {
                WriteLock exclusive(lock);
                entered = true;
            });
        // Gives the writer time to reach the lock. If it starts later, entered is still false, so
        // a slow machine does not fail the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(entered);
    }
    writer.join();
    EXPECT_TRUE(entered);
}

TEST(EscapeControls, OneLineWhateverTheText)
{
    // Line breaks and tabs get their short forms, other controls and each byte of ill-formed UTF-8
    // become "\x" and two digits. A backslash already in the text is not doubled, so the result
    // cannot be turned back into the original without doubt.
    struct Row
    {
        const char *what;
        std::string text;
        std::string expected;
    } rows[] = {
        {"plain text is kept", "b85@d1.test", "b85@d1.test"},
        {"CR LF of an injected command", "b85@d1.test>\r\nRCPT TO:<inj@d1.test>",
         "b85@d1.test>\\r\\nRCPT TO:<inj@d1.test>"},
        {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
        {"tab, escape and DEL", "\t\x1b[1m\x7f", "\\t\\x1b[1m\\x7f"},
        {"backslashes and UTF-8 stay", "a\\nb \xc3\xa9", "a\\nb \xc3\xa9"},
        {"only controls", "\n\n", "\\n\\n"},
        {"empty", "", ""},
        {"bytes that are not UTF-8, each one", "bad \xff\xfe\xc3\x28\x80 text", "bad \\xff\\xfe\\xc3(\\x80 text"},
        {"a character cut short by the end, and by a control", "\xe2\x82\n\xf0\x9f\x98",
         "\\xe2\\x82\\n\\xf0\\x9f\\x98"},
        {"surrogate beside a kept four-byte character", "\xed\xa0\x80\xf0\x9f\x98\x80",
         "\\xed\\xa0\\x80\xf0\x9f\x98\x80"},
    };
    // A modifiable reference, because the function changes the text in place.
    for (Row &row : rows)
    {
        escapeControls(row.text);
        EXPECT_EQ(row.text, row.expected) << row.what;
    }
}

TEST(Utf8, EachIllFormedSequenceBecomesOneReplacement)
{
    // U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    // Some literals are split before "b", "A", "B" or "c" because those are hex digits too, and
    // the escape in front would take them in.
    struct Row
    {
        const char *what;
        std::string text;
        std::string valid;
    } rows[] = {
        {"ASCII and well-formed multibyte text are kept", "a \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
         "a \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
        {"NUL and other controls are text", std::string("a\0\x1b\x7f", 4), std::string("a\0\x1b\x7f", 4)},
        {"lone continuation bytes, one each",
         "a\x80\xbf"
         "b",
         "a" + r + r + "b"},
        {"bytes that begin nothing", "\xc0 \xc1 \xf5 \xff", r + " " + r + " " + r + " " + r},
        {"overlong forms, one per byte", "\xc0\xaf \xe0\x80\xaf \xf0\x80\x80\xaf",
         r + r + " " + r + r + r + " " + r + r + r + r},
        {"surrogates, one per byte", "\xed\xa0\x80\xed\xbf\xbf", r + r + r + r + r + r},
        {"above U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r},
        {"a character cut short before ASCII is one sequence, the ASCII stays",
         "\xe2\x82"
         "A\xf0\x9f\x98"
         "B",
         r + "A" + r + "B"},
        {"a character cut short by another's lead byte", "\xe2\xc3\xa9", r + "\xc3\xa9"},
        {"a character cut short by the end", "ok\xf0\x9f\x98", "ok" + r},
        {"the reply of a hostile server", "bad \xff\xfe\xc3\x28\x80 text", "bad " + r + r + r + "(" + r + " text"},
        {"empty", "", ""},
    };
    // A cut-off but so far correct start counts once: "\xe2\x82" before "A" gives one replacement.
    // After "\xe0" the byte "\x80" is not allowed, so "\xe0\x80\xaf" breaks at each byte and gives
    // three.
    for (const Row &row : rows)
        EXPECT_EQ(validUtf8(row.text), row.valid) << row.what;

    // one step: the well-formed start, then the sequence; a byte that breaks a character off begins the next step
    Utf8Step step = utf8Step("ab\xe2\x82"
                             "c");
    EXPECT_EQ(step.valid, "ab");
    // The "c" belongs to neither part, as it is where the next step begins.
    EXPECT_EQ(step.invalid, "\xe2\x82");
    step = utf8Step("\xc3\xa9");
    EXPECT_EQ(step.valid, "\xc3\xa9");
    // An empty invalid part means that the text was well formed to its end.
    EXPECT_TRUE(step.invalid.empty());
}
