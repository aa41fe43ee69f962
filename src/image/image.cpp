#include "image/image.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace Norvander::Image
{

Image::Image(const void *data, size_t size, const char *type)
{
    // the bytes name their format better than a server does, and the headers cost nothing to read
    if (headers(data, size)) return;
    if (type == nullptr || strncmp(type, "image/", 6) != 0) return;
    magick(data, size);
}

Image::Image(const void *data, size_t size)
{
    measure(data, size);
}

Image::Image(const char *path)
{
    FILE *file = path == nullptr ? nullptr : fopen(path, "rb");
    if (file == nullptr) return;
    unsigned char buffer[512];
    size_t size = fread(buffer, 1, sizeof buffer, file);
    fclose(file);
    measure(buffer, size);
}

void Image::measure(const void *data, size_t size)
{
    if (!headers(data, size)) magick(data, size);
}

bool Image::headers(const void *data, size_t size)
{
    // the signatures exclude one another, so at most one reader takes the data
    try
    {
        assign(GifImage(data, size));
        return true;
    }
    catch (const std::exception &)
    {
    }
    try
    {
        assign(PngImage(data, size));
        return true;
    }
    catch (const std::exception &)
    {
    }
    try
    {
        assign(JpgImage(data, size));
        return true;
    }
    catch (const std::exception &)
    {
    }
    return false;
}

void Image::magick(const void *data, size_t size)
{
    try
    {
        assign(Magick(data, size));
    }
    catch (const std::exception &)
    {
        // unmeasurable: stays 0 by 0
    }
}

} // namespace Norvander::Image
