/*
 * Every query makes two checks in the same order: without a handle it returns null before the
 * library is touched, and without a database it runs initialize() first.
 */
#include "magic/cookie.h"

#include "dynamic/archives.h"

#include <strings.h>

#include <cstring>

namespace Norvander::Magic
{

Cookie::Cookie(int flags)
{
    const auto &lib = library();
    if (lib.library.valid() && lib.magic_open.valid()) _handle = lib.magic_open(flags);
}

Cookie::~Cookie()
{
    if (_handle) library().magic_close(_handle);
}

void Cookie::initialize()
{
    library().magic_load(_handle, nullptr);
    _loaded = true;
}

const char *Cookie::file(const char *path)
{
    if (!_handle) return nullptr;
    if (!_loaded) initialize();
    return library().magic_file(_handle, path);
}

const char *Cookie::descriptor(int fd)
{
    if (!_handle) return nullptr;
    if (!_loaded) initialize();
    return library().magic_descriptor(_handle, fd);
}

const char *Cookie::buffer(const void *data, size_t size)
{
    if (!_handle) return nullptr;
    if (!_loaded) initialize();
    return library().magic_buffer(_handle, data, size);
}

const char *filename2type(const char *name)
{
    // Only the last dot counts: "app.min.JS" leaves ".JS", which matches in any case, while
    // "/conf.d/readme" leaves ".d/readme" and matches nothing.
    const char *dot = name ? strrchr(name, '.') : nullptr;
    if (!dot) return nullptr;
    if (strcasecmp(dot, ".js") == 0) return "text/javascript";
    if (strcasecmp(dot, ".html") == 0) return "text/html";
    if (strcasecmp(dot, ".css") == 0) return "text/css";
    return nullptr;
}

} // namespace Norvander::Magic
