// Prints "width height" for each file argument: as PNG, as data of unknown type, and as a path.
#include "image/image.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
    {
        std::ifstream in(argv[i], std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const Norvander::Image::Image &image :
             {Norvander::Image::Image(data.data(), data.size(), "image/PNG"),
              Norvander::Image::Image(data.data(), 9, "image/gif"), Norvander::Image::Image(data.data(), data.size()),
              Norvander::Image::Image(argv[i])})
            printf("%llu %llu\n", (unsigned long long)image.width(), (unsigned long long)image.height());
    }
    return 0;
}
