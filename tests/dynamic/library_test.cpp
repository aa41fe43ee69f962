/*
 * Tests how Library opens a file, a candidate list or the running program, and how Function and
 * OptionalFunction bind entry points in it. A required binding throws when it is built, an
 * optional one only when it is called. Bindings share the hold on the library, so it stays mapped
 * until the last of them is gone. Mapping is state of the whole process, so tests that leave a
 * library open use a sample file of their own.
 */
#include "dynamic/function.h"
#include "dynamic/library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

using Norvander::Dynamic::Function;
using Norvander::Dynamic::Library;
using Norvander::Dynamic::OptionalFunction;

namespace
{

// Whether the sample library is still mapped, without opening it again.
bool mapped(const char *path = SAMPLE_LIBRARY)
{
    // RTLD_NOLOAD gives a handle only for a library that is already mapped. It also adds a
    // reference, which has to be closed again or the probe itself would keep the library open.
    void *probe = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (probe == nullptr) return false;
    dlclose(probe);
    return true;
}

const char *missing[] = {"libkestrom-missing-1.so", "libkestrom-missing-2.so", nullptr};
// Two names that fail come first, so success proves that the walk goes on after a failure.
const char *third[] = {"libkestrom-missing-1.so", "libkestrom-missing-2.so", SAMPLE_LIBRARY, nullptr};
const char *empty[] = {nullptr};

} // namespace

TEST(Library, CandidateListOpensFirstLoadableName)
{
    Library library(third);
    EXPECT_TRUE(library.valid());
    EXPECT_TRUE(library.named());
    EXPECT_TRUE(library.error().empty());
    Function<int(int, int)> add(library, "sample_add");
    EXPECT_EQ(add(2, 3), 5);
}

TEST(Library, NoCandidateOpens)
{
    // A list that fails throughout leaves valid() false, the handle null and no error text, yet
    // named() stays true. Compare the empty list below, where named() is false too.
    Library library(missing);
    EXPECT_FALSE(library.valid());
    EXPECT_EQ(library.handle(), nullptr);
    EXPECT_TRUE(library.error().empty());
    EXPECT_TRUE(library.named()) << "the last attempt's handle stays";

    OptionalFunction<int(int, int)> optional(library, "sample_add");
    EXPECT_FALSE(optional.valid());
    EXPECT_THROW(optional(1, 2), std::bad_function_call);
    try
    {
        Function<int(int, int)> required(library, "sample_add");
        FAIL() << "an unloaded library binds nothing";
    }
    catch (const std::runtime_error &error)
    {
        // rfind with position 0 tests for a prefix, as the loader's own words may follow.
        EXPECT_EQ(std::string(error.what()).rfind("Method sample_add not found ", 0), 0u) << error.what();
    }
}

TEST(Library, EmptyListHoldsNoHandle)
{
    Library library(empty);
    EXPECT_FALSE(library.valid());
    EXPECT_FALSE(library.named());
    EXPECT_EQ(library.handle(), nullptr);
    OptionalFunction<int(int, int)> optional(library, "sample_add");
    EXPECT_FALSE(optional.valid());
}

TEST(Library, RunningProgram)
{
    // Without a name the object stands for the running program, so symbols of the libraries it is
    // linked with are found. It is valid but not named.
    Library self;
    EXPECT_TRUE(self.valid());
    EXPECT_FALSE(self.named());
    OptionalFunction<int(pthread_t, const char *)> setname(self, "pthread_setname_np");
    EXPECT_TRUE(setname.valid());
}

TEST(Library, SingleFileReportsLoaderError)
{
    Library library("/nonexistent/libkestrom-none.so");
    EXPECT_FALSE(library.valid());
    EXPECT_FALSE(library.error().empty());
}

TEST(Library, MissingEntryPointTextWithoutReport)
{
    Library library(SAMPLE_LIBRARY);
    ASSERT_TRUE(library.valid());
    try
    {
        Function<void()> none(library, "sample_none");
        FAIL();
    }
    catch (const std::runtime_error &error)
    {
        // dlsym's own report follows the fixed text.
        EXPECT_EQ(std::string(error.what()).rfind("Method sample_none not found ", 0), 0u);
    }
    // With the report already read, the text ends in the trailing blank.
    dlerror();
    // A failed optional lookup does not throw but may leave a report in dlerror, which the next
    // line reads away.
    OptionalFunction<void()> quiet(library, "sample_none");
    dlerror();
    // The failed opens leave a report as well. It has to be cleared before the binding below, or
    // its text would follow the trailing blank and break the exact comparison.
    Library unloaded(missing);
    dlerror();
    try
    {
        Function<void()> none(unloaded, "sample_none");
        FAIL();
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "Method sample_none not found ");
    }
}

TEST(Library, AResidentLibraryStaysMappedAfterItsLastHolder)
{
    const char *resident[] = {"libkestrom-missing-1.so", RESIDENT_SAMPLE_LIBRARY, nullptr};
    // it stays for the process: a repeated run finds it from the first
    if (mapped(RESIDENT_SAMPLE_LIBRARY)) GTEST_SKIP() << "opened earlier in this process";
    {
        // The block ends the life of both library and binding, so only the Resident tag can keep
        // the file mapped afterwards.
        Library library(resident, Norvander::Dynamic::Resident{});
        Function<int(int, int)> add(library, "sample_add");
        EXPECT_EQ(add(2, 3), 5);
    }
    EXPECT_TRUE(mapped(RESIDENT_SAMPLE_LIBRARY));
}

TEST(Library, BindingKeepsLibraryOpen)
{
    // Holds only if the tests before this one have released the sample library. A static or leaked
    // holder of the same file anywhere in this binary would break it.
    ASSERT_FALSE(mapped());
    std::unique_ptr<Function<int(int, int)>> add;
    {
        Library library(SAMPLE_LIBRARY);
        // The binding outlives the Library object it was made from, and has to keep the code
        // mapped for the call below.
        add = std::make_unique<Function<int(int, int)>>(library, "sample_add");
    }
    EXPECT_TRUE(mapped());
    EXPECT_EQ((*add)(40, 2), 42);
    add.reset();
    EXPECT_FALSE(mapped()) << "the last binding closes the library";
}

// Both objects open the same file, and the loader counts the references. Closing the first must
// not unmap the code that the second one's binding calls.
TEST(Library, TwoLibrariesOnOneFile)
{
    auto first = std::make_unique<Library>(SAMPLE_LIBRARY);
    Library second(SAMPLE_LIBRARY);
    Function<int(int, int)> add(second, "sample_add");
    first.reset();
    EXPECT_EQ(add(1, 1), 2);
}

TEST(Library, MovedFromObjectsAreEmpty)
{
    Library library(SAMPLE_LIBRARY);
    Function<int(int, int)> add(library, "sample_add");
    Function<int(int, int)> moved(std::move(add));
    EXPECT_EQ(moved(1, 2), 3);
    // A moved-from binding throws instead of calling through an old pointer, just like an unbound
    // optional one.
    EXPECT_THROW(add(1, 2), std::bad_function_call); // NOLINT(bugprone-use-after-move)

    OptionalFunction<int(int, int)> optional(library, "sample_add");
    OptionalFunction<int(int, int)> taken(std::move(optional));
    EXPECT_THROW(optional(1, 2), std::bad_function_call); // NOLINT(bugprone-use-after-move)

    Library other(std::move(library));
    EXPECT_TRUE(other.valid());
    EXPECT_FALSE(library.valid()); // NOLINT(bugprone-use-after-move)
}

namespace
{

// Counts entries into the wrapper below. It is a plain int, as only one thread calls that wrapper.
int attempts = 0;

// The user pattern: a wrapper with a function-local static binding.
int wrapperForMissing()
{
    ++attempts;
    static Library library(STATIC_SAMPLE_LIBRARY);
    // When the constructor throws, the static counts as not initialized, so the next call tries
    // again. The library above is already built by then and is not opened a second time.
    static Function<int()> func(library, "sample_none");
    return func();
}

int wrapperForAdd(int a, int b)
{
    static Library library(STATIC_SAMPLE_LIBRARY);
    // The language lets one thread initialize the static while the others wait, so concurrent
    // first calls need no lock here.
    static Function<int(int, int)> func(library, "sample_add");
    return func(a, b);
}

} // namespace

TEST(Library, WrapperRetriesMissingEntryPoint)
{
    // Compared as a difference, because the counter keeps its value when the test is repeated in
    // one process.
    const int before = attempts;
    EXPECT_THROW(wrapperForMissing(), std::runtime_error);
    EXPECT_THROW(wrapperForMissing(), std::runtime_error);
    EXPECT_EQ(attempts, before + 2);
}

TEST(Library, WrapperFirstCallFromManyThreads)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so that each writes to its own element and the vector never
    // moves.
    std::vector<int> results(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { results[i] = wrapperForAdd(i, 1); });
    for (auto &thread : threads)
        thread.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(results[i], i + 1);
}
