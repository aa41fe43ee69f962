#include "browse/file.h"

#include "browse/blockingfile.h"
#include "browse/postdata.h"
#include "browse/url.h"
#include "mime/contentdisposition.h"
#include "mime/contenttype.h"

#include <cstring>
#include <stdexcept>

namespace Norvander::Browse
{

namespace
{

/// The cached text without the empty line that ends its head.
std::string withoutEmptyLine(const char *text, size_t size)
{
    const char *end = static_cast<const char *>(memmem(text, size, "\r\n\r\n", 4));
    if (end == nullptr) return std::string(text, size);
    size_t head = static_cast<size_t>(end - text) + 2;
    return std::string(text, head) + std::string(text + head + 2, size - head - 2);
}

/// The head as received: the status line, then each field with its original spacing.
std::string headText(const Header &header)
{
    std::string result;
    const char *text = header.text();
    const auto &lines = header.lines();
    size_t status = lines.empty() ? header.size() : static_cast<size_t>(lines.front().name - text);
    result.append(text, status);
    for (const Line &line : lines)
    {
        const char *colon = line.name + line.nameLength;
        result.append(line.name, line.nameLength).append(":");
        result.append(colon + 1, static_cast<size_t>(line.value + line.valueLength - colon - 1)).append("\r\n");
    }
    return result;
}

} // namespace

File::Members::Members(const Url &url, const char *text, size_t size, bool secure, bool copy)
    : data(withoutEmptyLine(text, size)), header(text, size, secure, true)
{
    // the cached text is not ours to write into: the head is always parsed from a copy
    (void)copy;
    describe(url);
}

File::Members::Members(const Url &url, const Header &source, bool rebuild) : header(source)
{
    (void)rebuild;
    data = headText(header);
    describe(url);
}

void File::Members::describe(const Url &url)
{
    if (const char *value = header.get("content-disposition"))
    {
        try
        {
            Mime::ContentDisposition disposition(value, strlen(value));
            name = disposition.params.get("filename");
        }
        catch (const std::exception &)
        {
            // the name comes from the next source
        }
    }
    if (const char *value = header.get("content-type"))
    {
        try
        {
            Mime::ContentType type(value, strlen(value), true);
            if (name.empty()) name = type.params.get("name");
            contentType.assign(type.type.start, type.type.length);
        }
        catch (const std::exception &)
        {
            // neither the name nor the type changes
        }
    }
    if (name.empty() && url.pointers().path != nullptr)
    {
        const char *path = url.pointers().path;
        const char *end = url.pointers().query != nullptr ? url.pointers().query - 1 : url.pointers().end();
        const char *slash = end;
        while (slash > path && slash[-1] != '/')
            --slash;
        name.assign(slash, end);
    }
}

File::File(const Url &url)
{
    BlockingFile file(url);
    _members = file._members;
}

File::File(const Url &url, PostData &&data)
{
    BlockingFile file(url, std::move(data));
    _members = file._members;
}

} // namespace Norvander::Browse
