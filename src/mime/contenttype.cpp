/*
 * Parses a Content-Type value into type/subtype and parameters, answers questions about the type
 * and writes the value back. Type scans the head, remembers where the subtype starts and reports
 * the bytes it consumed; the parameters are read from there on. main, sub and equals compare
 * slices of the original text without copying it, so that text has to outlive the object.
 */
#include "mime/contenttype.h"

#include "mime/capabilities.h"
#include "mime/fieldhead.h"

#include <cctype>
#include <stdexcept>
#include <strings.h>

namespace Norvander::Mime
{

namespace
{
// Equal lengths are required, so a prefix is no match: "text" differs from "tex" and from
// "text/html".
bool same(const char *data, size_t size, const char *name)
{
    return strlen(name) == size && strncasecmp(data, name, size) == 0;
}
} // namespace

ContentType::Type::Type(const char *text, size_t size)
{
    scanHead(text, size, start, length, consumed,
             [this](const char *at)
             {
                 auto byte = static_cast<unsigned char>(*at);
                 if (byte == '/')
                 {
                     if (slash != nullptr) throw std::runtime_error("only one slash can be used in a content-type");
                     // For "text/plain" `slash` ends up at the "p". main then covers slash - 1 -
                     // start = 4 bytes, and sub covers start + length - slash = 10 - 5 = 5.
                     slash = at + 1;
                 }
                 else if (byte >= 0x80 || isspace(byte) || iscntrl(byte))
                     throw std::runtime_error("invalid content-type");
             });
    if (length == 0) throw std::runtime_error("no maintype in content-type");
    // "text/" leaves `slash` at the end of the head, so a slash with nothing after it counts as a
    // missing subtype.
    if (slash == nullptr || slash == start + length) throw std::runtime_error("no subtype in content-type");
}

bool ContentType::Type::main(const char *name) const
{
    return same(start, static_cast<size_t>(slash - 1 - start), name);
}

bool ContentType::Type::sub(const char *name) const
{
    return same(slash, static_cast<size_t>(start + length - slash), name);
}

bool ContentType::Type::equals(const char *name) const
{
    return same(start, length, name);
}

// Members are initialised in declaration order, so `type` must stay declared before `params`,
// which needs `type.consumed`.
ContentType::ContentType(const char *text, size_t size, bool requireBoundary)
    : type(text, size), params(text + type.consumed, size - type.consumed, true)
{
    // Without `requireBoundary` a multipart type is accepted as it is, and the caller has to
    // handle a null boundary parameter.
    if (requireBoundary && type.main("multipart") && params.parameter("boundary") == nullptr)
        throw std::runtime_error("boundary missing for content-type: " + std::string(text, size));
}

const char *ContentType::defaultName() const
{
    struct Entry
    {
        const char *main, *sub, *name;
    };
    // The names are literals, so a returned pointer stays valid for the whole program. Both halves
    // must match, case ignored, and spellings may share a name, as image/jpg and image/jpeg do.
    static const Entry entries[] = {
        {"text", "html", "index.html"},
        {"text", "text", "index.txt"},
        {"image", "gif", "image.gif"},
        {"image", "jpg", "image.jpg"},
        {"image", "jpeg", "image.jpg"},
        {"image", "png", "image.png"},
        {"image", "svg+xml", "image.svg"},
        {"video", "avi", "video.avi"},
        {"video", "mp4", "video.mp4"},
        {"application", "x-zip-compressed", "compressed.zip"},
        {"application", "zip", "compressed.zip"},
        {"application", "gzip", "compressed.gz"},
    };
    for (const Entry &entry : entries)
        if (type.main(entry.main) && type.sub(entry.sub)) return entry.name;
    return nullptr;
}

uint64_t ContentType::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    return params.encodeAfter(type.start, type.length, capabilities, result, persistent);
}

uint64_t ContentType::encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const
{
    return params.encodeAfter(type.start, type.length, capabilities, result, persistent);
}

} // namespace Norvander::Mime
