#pragma once
/*
 * Magic: content-type detection over libmagic, opened at run time.
 *
 * A Cookie is one libmagic handle (none when libmagic is absent); it loads the
 * default database on its first query. MimeType gives type/subtype of a file,
 * descriptor or buffer, with the ".js", ".html" and ".css" names known without
 * libmagic and "application/octet-stream" when nothing is known. A cookie is
 * used by one thread at a time: each user owns its own or serialises it.
 *
 * Content-type detection (namespace `Norvander::Magic`): `Cookie` over one libmagic handle opened through `dynamic`
 * (database loaded on the first query), `MimeType` (type/subtype only, "application/octet-stream" when unknown) and
 * `filename2type` for ".js", ".html" and ".css"; one thread per cookie.
 *
 * It links: dynamic.
 */
#include <cstddef>

namespace Norvander::Magic
{

struct magic_set;

class Cookie
{
public:
    /// 0x410 asks for the MIME type and its encoding.
    explicit Cookie(int flags = 0x410);
    Cookie(const Cookie &) = delete;
    Cookie &operator=(const Cookie &) = delete;
    virtual ~Cookie();

    void initialize();
    /// libmagic's text (owned by libmagic, valid until the next query), or null.
    const char *file(const char *path);
    const char *descriptor(int fd);
    const char *buffer(const void *data, size_t size);
    bool valid() const { return _handle != nullptr; }
    bool loaded() const { return _loaded; }

private:
    magic_set *_handle = nullptr;
    bool _loaded = false;
};

/// The fixed type of a name's last extension, or null.
const char *filename2type(const char *name);

} // namespace Norvander::Magic
