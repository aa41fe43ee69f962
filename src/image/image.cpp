#include "image/image.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace Norvander::Image
{

Image::Image(const void *data, size_t size, const char *type)
{
    if (type == nullptr || strncmp(type, "image/", 6) != 0) return;
    const char *subtype = type + 6;
    try
    {
        if (strcmp(subtype, "gif") == 0)
        {
            assign(GifImage(data, size));
            return;
        }
        if (strcmp(subtype, "png") == 0)
        {
            assign(PngImage(data, size));
            return;
        }
        if (strcmp(subtype, "jpg") == 0 || strcmp(subtype, "jpeg") == 0)
        {
            assign(JpgImage(data, size));
            return;
        }
    }
    catch (const std::exception &)
    {
        // damaged or mislabelled: MagickWand may still know it
    }
    try
    {
        assign(Magick(data, size));
    }
    catch (const std::exception &)
    {
        _width = _height = 0;
    }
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
    try
    {
        return assign(GifImage(data, size));
    }
    catch (const std::exception &)
    {
    }
    try
    {
        return assign(PngImage(data, size));
    }
    catch (const std::exception &)
    {
    }
    try
    {
        return assign(JpgImage(data, size));
    }
    catch (const std::exception &)
    {
    }
    try
    {
        return assign(Magick(data, size));
    }
    catch (const std::exception &)
    {
    }
    _width = _height = 0;
}

} // namespace Norvander::Image
