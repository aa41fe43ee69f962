// Started by zipfile_test.cpp where libzip cannot be loaded: one line per call with what it threw, then
// whether the process holds the descriptors it had before.
#include "zip/descriptors.h"
#include "zip/zipfile.h"

#include <cstdio>
#include <exception>
#include <functional>

namespace
{

void attempt(const std::function<void()> &call)
{
    try
    {
        call();
        std::printf("opened\n");
    }
    catch (const std::exception &error)
    {
        std::printf("%s\n", error.what());
    }
}

} // namespace

int main()
{
    const auto before = ZipTest::openDescriptors();
    // Bytes enough to be written out: the binding is needed only after the temporary file exists.
    const char bytes[] = "PK\x05\x06 no archive, but libzip is never asked";
    for (int round = 0; round < 2; ++round)
    {
        attempt([] { Norvander::Zip::ZipFile("/nonexistent/kestrom.zip"); });
        attempt([&] { Norvander::Zip::ZipFile(bytes, sizeof bytes - 1); });
    }
    std::printf("descriptors %s\n", ZipTest::openDescriptors() == before ? "kept" : "changed");
    return 0;
}
