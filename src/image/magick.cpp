#include "dynamic/image.h"
#include "image/image.h"
#include "magic/cookie.h"
#include "magic/mimetype.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

namespace Norvander::Image
{

namespace
{

/// MAGIC_MIME_TYPE: the bare type/subtype.
constexpr int mimeType = 0x10;

/// A cookie serves one thread at a time, so each measuring thread keeps its own.
Magic::Cookie &cookie()
{
    thread_local Magic::Cookie object(mimeType);
    return object;
}

} // namespace

bool Magick::admitted(const char *type)
{
    static const char *const subtypes[] = {
        "gif", "png", "jpeg", "webp", "bmp", "x-ms-bmp", "tiff", "x-icon", "vnd.microsoft.icon"};
    if (type == nullptr || strncmp(type, "image/", 6) != 0) return false;
    for (const char *subtype : subtypes)
        if (strcmp(type + 6, subtype) == 0) return true;
    return false;
}

Magick::Magick(const void *data, size_t size)
{
    // ImageMagick picks its coder from the content; keep it to plain raster formats
    Magic::MimeType type(cookie(), static_cast<const char *>(data), size);
    if (!admitted(type.str().c_str())) throw std::runtime_error("not a raster image: " + type.str());
    const Library &library = Library::instance();
    // MagickCore builds process-wide registries on the first wand and keeps them until exit; unloading the library at
    // exit would leave them behind as leaks, so it stays mapped once it has been used
    static const bool pinned = library.library.share()->name != nullptr &&
                               dlopen(library.library.share()->name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    (void)pinned;
    _wand = library.NewMagickWand();
    if (_wand == nullptr) throw std::runtime_error("no wand");
    library.MagickReadImageBlob(_wand, data, size);
}

Magick::~Magick()
{
    if (_wand != nullptr) Library::instance().DestroyMagickWand(_wand);
}

uint64_t Magick::width() const
{
    return Library::instance().MagickGetImageWidth(_wand);
}

uint64_t Magick::height() const
{
    return Library::instance().MagickGetImageHeight(_wand);
}

} // namespace Norvander::Image
