// Started by library_test.cpp where liblz4 cannot be loaded: prints what the compression calls give, one line each.
#include "ferrolyn/input.h"
#include "ferrolyn/library.h"
#include "ferrolyn/output.h"
#include "ferrolyn/record.h"

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace
{

template <typename Call> void attempt(Call call)
{
    try
    {
        std::printf("result %d\n", call());
    }
    catch (const std::exception &error)
    {
        std::printf("%s\n", error.what());
    }
}

} // namespace

int main()
{
    char in[64] = {}, out[64];
    std::printf("version %d\n", Ferrolyn::lz4version());
    attempt([&] { return Ferrolyn::compress(in, out, sizeof in, sizeof out, 0); });
    attempt([&] { return Ferrolyn::compress(in, out, sizeof in, sizeof out, 0); });
    attempt([&] { return Ferrolyn::uncompress(in, out, sizeof in, sizeof out); });
    std::printf("valid %d\n", int(Ferrolyn::valid()));

    // A writer closed without liblz4 stores its open block as it is.
    char name[] = "/tmp/ferrolyn-nolz4-file-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return 1;
    close(fd);
    attempt(
        [&]
        {
            {
                Ferrolyn::Output output(name, Ferrolyn::Settings(4096, 1024), true);
                output.add(Ferrolyn::Record(1).add("one"));
                output.add(Ferrolyn::Record(2).add("two"));
            }
            Ferrolyn::Input input(name);
            int kept = 0;
            for (const auto &record : input)
                kept += record.verify() ? 1 : 0;
            return kept;
        });
    unlink(name);
    return 0;
}
