#include "dynamic/image.h"
#include "image/image.h"
#include "magic/cookie.h"
#include "magic/mimetype.h"

#include <dlfcn.h>

#include <chrono>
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

/// The longest a read may hold its thread; the coders ask the progress monitor as they go.
constexpr std::chrono::milliseconds readTime{1000};

/**
 * Bounds on MagickCore's pixel cache, set once for the process: a coder that decodes despite the ping must fail
 * rather than put gigabytes in memory or in the temporary directory (a 150-byte TIFF may claim 65535 by 65535).
 * MagickCore's own time limit is not among them: it counts from the process's first pixel cache and ends the whole
 * process when it runs out; readTime bounds each read instead.
 */
void bound(const Library &library)
{
    // the limits are set up by the genesis and must be lowered after it
    if (library.MagickWandGenesis.valid())
        library.MagickWandGenesis();
    else
        library.DestroyMagickWand(library.NewMagickWand());
    size_t version = 0;
    if (library.MagickGetVersion.valid()) library.MagickGetVersion(&version);
    // ResourceType of MagickCore 6; other majors number it differently and are left to their policy
    if (!library.MagickSetResourceLimit.valid() || (version >> 8) != 6) return;
    enum : ResourceType
    {
        area = 1,
        disk = 2,
        map = 4,
        memory = 5,
        width = 9,
        height = 10
    };
    constexpr MagickSizeType mebibyte = 1 << 20;
    const struct
    {
        ResourceType type;
        MagickSizeType limit;
    } limits[] = {{memory, 32 * mebibyte}, {map, 32 * mebibyte}, {disk, 0},
                  {area, 4 << 20},         {width, 16384},       {height, 16384}};
    for (const auto &limit : limits)
        library.MagickSetResourceLimit(limit.type, limit.limit);
}

MagickBooleanType inTime(const char *, MagickOffsetType, MagickSizeType, void *data)
{
    return std::chrono::steady_clock::now() < *static_cast<const std::chrono::steady_clock::time_point *>(data);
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
    static const bool bounded = (bound(library), true);
    (void)bounded;
    _wand = library.NewMagickWand();
    if (_wand == nullptr) throw std::runtime_error("no wand");
    // only the read reports progress: measuring the wand later never reaches the monitor and its stale deadline
    auto deadline = std::chrono::steady_clock::now() + readTime;
    if (library.MagickSetProgressMonitor.valid()) library.MagickSetProgressMonitor(_wand, inTime, &deadline);
    // a ping reads the attributes and leaves the pixels alone
    if (library.MagickPingImageBlob.valid())
        library.MagickPingImageBlob(_wand, data, size);
    else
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
