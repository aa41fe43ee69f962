#pragma once
#include <cstddef>
#include <string>

namespace Norvander::Magic
{

class Cookie;

/// A detected type/subtype, never with parameters.
class MimeType
{
public:
    MimeType(Cookie &cookie, const char *path);
    MimeType(Cookie &cookie, int fd);
    MimeType(Cookie &cookie, const char *data, size_t size);
    /// The name decides before the content does.
    MimeType(Cookie &cookie, const char *name, const void *data, size_t size);
    virtual ~MimeType() = default;

    const std::string &assign(const char *text);
    const std::string &str() const { return _type; }

private:
    std::string _type;
};

} // namespace Norvander::Magic
