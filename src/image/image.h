#pragma once
/*
 * Image dimensions without decoding (namespace `Norvander::Image`), on any thread: `Image` from data with its MIME
 * type, of unknown type or from the first 512 bytes of a file, never throwing (0 by 0 is unknown). GIF, PNG and JPEG
 * are known by their signature, whatever type they came with, and measured from their headers by `GifImage`
 * (logical screen), `PngImage` (IHDR, any case) and `JpgImage` (segments up to the baseline frame header) over
 * `ImplEx`. Other image types, and those headers that the readers reject, go to `Magick` over MagickWand
 * (`Image::Library` of `dynamic`, kept loaded once used), and only when libmagic names the bytes gif, png, jpeg,
 * webp, bmp, tiff or icon, so scripts, vector and document formats never reach ImageMagick's coders. MagickWand only
 * pings (reads attributes, no pixels), within process-wide bounds on its pixel cache and a second per read; every
 * measurement has its own wand.
 *
 * It links: dynamic, magic.
 */
#include <cstddef>
#include <cstdint>

namespace Norvander::Image
{

struct MagickWand;

/// One measuring strategy.
class Impl
{
public:
    virtual ~Impl() = default;
    virtual uint64_t width() const = 0;
    virtual uint64_t height() const = 0;
};

/// A strategy that measures once, in its constructor.
class ImplEx : public Impl
{
public:
    uint64_t width() const override { return _width; }
    uint64_t height() const override { return _height; }

protected:
    uint64_t _width = 0;
    uint64_t _height = 0;
};

/// The logical screen size; throws "gif buffer is too small" or "not a gif image".
class GifImage : public ImplEx
{
public:
    GifImage(const void *data, size_t size);
};

/// The IHDR size; throws "png buffer is too small", "not a png image" or "png header chunk missing".
class PngImage : public ImplEx
{
public:
    PngImage(const void *data, size_t size);
};

/// The size of the baseline frame header; throws the JPEG texts ("Incomplete JPEG image", ...).
class JpgImage : public ImplEx
{
public:
    JpgImage(const void *data, size_t size);

private:
    void need(size_t bytes) const;
    uint16_t read16();
    void skip(size_t bytes);

    const unsigned char *_cursor;
    size_t _left;
};

/// A MagickWand ping of the bytes; throws when the library is missing or libmagic names no raster type it may read.
class Magick : public Impl
{
public:
    Magick(const void *data, size_t size);
    Magick(const Magick &) = delete;
    Magick &operator=(const Magick &) = delete;
    ~Magick() override;

    uint64_t width() const override;
    uint64_t height() const override;

    /// Whether libmagic's type (type/subtype) is one that MagickWand is given.
    static bool admitted(const char *type);

private:
    MagickWand *_wand = nullptr;
};

/// A measured size; a plain value.
class Image
{
public:
    explicit Image(const Impl &impl) { assign(impl); }
    /// GIF, PNG and JPEG by their signature, whatever the type; anything else only when the type is image/...
    Image(const void *data, size_t size, const char *type);
    /// Unknown type: each reader in turn, then MagickWand.
    Image(const void *data, size_t size);
    /// The first 512 bytes of a file, as data of unknown type.
    explicit Image(const char *path);
    virtual ~Image() = default;

    void assign(const Impl &impl)
    {
        _width = impl.width();
        _height = impl.height();
    }
    uint64_t width() const { return _width; }
    uint64_t height() const { return _height; }

private:
    void measure(const void *data, size_t size);
    /// Whether one of the header readers took the data.
    bool headers(const void *data, size_t size);
    void magick(const void *data, size_t size);

    uint64_t _width = 0;
    uint64_t _height = 0;
};

} // namespace Norvander::Image
