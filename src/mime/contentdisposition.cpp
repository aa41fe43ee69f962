/*
 * Splits a Content-Disposition value into its leading word and its parameters, and writes both
 * back. Setting scans the head and reports how many bytes it consumed; the parameters are then
 * parsed from that offset, so `setting` has to be initialised before `params`. Both encoders hand
 * the head to the parameters, which write the whole value.
 */
#include "mime/contentdisposition.h"

#include "mime/capabilities.h"
#include "mime/fieldhead.h"

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace Norvander::Mime
{

ContentDisposition::Setting::Setting(const char *text, size_t size)
{
    scanHead(text, size, start, length, consumed,
             [](const char *at)
             {
                 auto byte = static_cast<unsigned char>(*at);
                 // High bytes are refused first, so a locale in which isalnum accepts them makes
                 // no difference.
                 if (byte >= 0x80 || (!isalnum(byte) && byte != '-'))
                     throw std::runtime_error("invalid content-disposition");
             });
    if (length == 0) throw std::runtime_error("no content-disposition value");
}

bool ContentDisposition::Setting::equals(const char *name) const
{
    // The head is not null-terminated, so the lengths must agree first; "inline" does not match
    // "inline-x".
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
