// Started by library_test.cpp where liblz4 cannot be loaded: prints what the compression calls give, one line each.
#include "ferrolyn/library.h"

#include <cstdio>
#include <exception>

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
    return 0;
}
