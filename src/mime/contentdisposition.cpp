#include "mime/contentdisposition.h"

#include "mime/capabilities.h"

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace Norvander::Mime
{

ContentDisposition::Setting::Setting(const char *text, size_t size)
{
    size_t i = 0;
    while (i < size && isspace(static_cast<unsigned char>(text[i])))
        ++i;
    start = text + i;
    consumed = size;
    for (; i < size; ++i)
    {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == ';')
        {
            consumed = i + 1;
            break;
        }
        if (byte >= 0x80 || (!isalnum(byte) && byte != '-')) throw std::runtime_error("invalid content-disposition");
        ++length;
    }
    if (length == 0) throw std::runtime_error("no content-disposition value");
}

bool ContentDisposition::Setting::equals(const char *name) const
{
    return strlen(name) == length && strncasecmp(start, name, length) == 0;
}

ContentDisposition::ContentDisposition(const char *text, size_t size)
    : setting(text, size), params(text + setting.consumed, size - setting.consumed, true)
{
}

uint64_t ContentDisposition::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    return params.encodeAfter(setting.start, setting.length, capabilities, result, persistent);
}

uint64_t ContentDisposition::encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const
{
    return params.encodeAfter(setting.start, setting.length, capabilities, result, persistent);
}

} // namespace Norvander::Mime
