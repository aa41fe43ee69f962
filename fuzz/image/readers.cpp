// The header readers see downloaded bytes: any input must end in a size or their exception, never out of bounds.
#include "image/image.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // an exact copy, so that a read past the end lands outside the allocation
    std::vector<uint8_t> copy(data, data + size);
    try
    {
        Norvander::Image::GifImage(copy.data(), copy.size());
    }
    catch (const std::exception &)
    {
    }
    try
    {
        Norvander::Image::PngImage(copy.data(), copy.size());
    }
    catch (const std::exception &)
    {
    }
    try
    {
        Norvander::Image::JpgImage(copy.data(), copy.size());
    }
    catch (const std::exception &)
    {
    }
    return 0;
}
