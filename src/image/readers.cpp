/*
 * Reads image dimensions straight from the header bytes of GIF, PNG and JPEG data, decoding no
 * pixels. Each constructor checks size and signature before it takes the numbers and throws when
 * they do not fit. GIF and PNG keep them at fixed offsets, while JPEG needs a walk from segment to
 * segment.
 */
#include "image/image.h"

#include <strings.h>

#include <cstring>
#include <stdexcept>

namespace Norvander::Image
{

namespace
{

uint16_t little16(const unsigned char *p)
{
    // GIF stores the low byte first: 0x40 0x01 is 64 + 256 = 320.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint16_t big16(const unsigned char *p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t big32(const unsigned char *p)
{
    // Widening each byte first keeps a top byte of 0x80 or more from being shifted into the sign
    // bit of an int.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

} // namespace

GifImage::GifImage(const void *data, size_t size)
{
    auto *bytes = static_cast<const unsigned char *>(data);
    if (size < 10) throw std::runtime_error("gif buffer is too small");
    if (memcmp(bytes, "GIF87a", 6) != 0 && memcmp(bytes, "GIF89a", 6) != 0) throw std::runtime_error("not a gif image");
    _width = little16(bytes + 6);
    _height = little16(bytes + 8);
}

PngImage::PngImage(const void *data, size_t size)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    auto *bytes = static_cast<const unsigned char *>(data);
    // 24 bytes cover the signature (8), chunk length (4), chunk type (4), width (4) and height
    // (4).
    if (size < 24) throw std::runtime_error("png buffer is too small");
    if (memcmp(bytes, signature, 8) != 0) throw std::runtime_error("not a png image");
    if (strncasecmp(reinterpret_cast<const char *>(bytes + 12), "IHDR", 4) != 0)
        throw std::runtime_error("png header chunk missing");
    _width = big32(bytes + 16);
    _height = big32(bytes + 20);
}

JpgImage::JpgImage(const void *data, size_t size) : _cursor(static_cast<const unsigned char *>(data)), _left(size)
{
    if (size < 27) throw std::runtime_error("jpg buffer is too small");
    if (_cursor[0] != 0xff || _cursor[1] != 0xd8) throw std::runtime_error("Not a JPEG image");
    skip(2);
    // Each pass consumes at least the marker and length, four bytes, so the walk ends at a frame
    // header or in an exception.
    while (true)
    {
        uint16_t marker = read16();
        if (marker == 0xffc0)
        {
            // Steps over the segment length (2) and the sample precision (1); height comes before
            // width.
            need(3);
            skip(3);
            _height = read16();
            _width = read16();
            return;
        }
        // The end marker carries no length, so it is tested before one is read.
        if (marker == 0xffd9) throw std::runtime_error("Corrupted JPEG image: Missing SOF marker");
        uint16_t length = read16();
        if (marker == 0xffe0)
        {
            need(5);
            if (memcmp(_cursor, "JFIF", 5) != 0) throw std::runtime_error("Corrupted JPEG image");
            skip(5);
            // The length counts its own two bytes and the five of "JFIF" with its null: 16 leaves
            // 9 to skip. Below 7 the subtraction would wrap around.
            if (length < 7) throw std::runtime_error("Incomplete JPEG image");
            need(length - 7u);
            skip(length - 7u);
        }
        else
        {
            if (length < 2) throw std::runtime_error("Incomplete JPEG image");
            need(length - 2u);
            skip(length - 2u);
        }
        need(2);
    }
}

void JpgImage::need(size_t bytes) const
{
    if (bytes > _left) throw std::runtime_error("Incomplete JPEG image");
}

uint16_t JpgImage::read16()
{
    need(2);
    uint16_t value = big16(_cursor);
    skip(2);
    return value;
}

// Does no bounds check itself; callers establish that the bytes are there first, otherwise _left
// wraps and later checks pass.
void JpgImage::skip(size_t bytes)
{
    _cursor += bytes;
    _left -= bytes;
}

} // namespace Norvander::Image
