// Measures files inside a private mount namespace where MagickWand cannot be loaded: the arguments before "--" are
// MIME types ("-" for none), those after it files. Prints "width height" for each file under each type, then for its
// first 9 bytes as image/gif, as data of unknown type and as a path.
#include "image/image.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    std::vector<const char *> types;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i)
        types.push_back(strcmp(argv[i], "-") == 0 ? nullptr : argv[i]);
    auto print = [](const Norvander::Image::Image &image)
    { printf("%llu %llu\n", (unsigned long long)image.width(), (unsigned long long)image.height()); };
    for (++i; i < argc; ++i)
    {
        std::ifstream in(argv[i], std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const char *type : types)
            print(Norvander::Image::Image(data.data(), data.size(), type));
        print(Norvander::Image::Image(data.data(), 9, "image/gif"));
        print(Norvander::Image::Image(data.data(), data.size()));
        print(Norvander::Image::Image(argv[i]));
    }
    return 0;
}
