/*
 * Reduces a name or libmagic's answer to a bare type. Where a name is given it is looked up first,
 * and the cookie is queried only when that finds nothing.
 */
#include "magic/mimetype.h"

#include "magic/cookie.h"

#include <cstring>

namespace Norvander::Magic
{

MimeType::MimeType(Cookie &cookie, const char *path)
{
    const char *known = filename2type(path);
    assign(known ? known : cookie.file(path));
}

MimeType::MimeType(Cookie &cookie, int fd)
{
    assign(cookie.descriptor(fd));
}

MimeType::MimeType(Cookie &cookie, const char *data, size_t size)
{
    assign(cookie.buffer(data, size));
}

MimeType::MimeType(Cookie &cookie, const char *name, const void *data, size_t size)
{
    const char *known = filename2type(name);
    assign(known ? known : cookie.buffer(data, size));
}

const std::string &MimeType::assign(const char *text)
{
    // Cuts at the first semicolon: "text/plain; charset=us-ascii" is kept as "text/plain".
    if (!text)
        _type = "application/octet-stream";
    else if (const char *semicolon = strchr(text, ';'))
        _type.assign(text, static_cast<size_t>(semicolon - text));
    else
        _type = text;
    return _type;
}

} // namespace Norvander::Magic
