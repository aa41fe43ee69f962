/*
 * Maps transfer encodings between header text and enum values through one keyword table. parse is
 * strict and throws, while extract wraps it for stored headers and falls back to 7bit, so a
 * malformed field does not stop the constructors that read a header. encode writes the keyword of
 * the value back.
 */
#include "mime/contenttransferencoding.h"

#include "mime/header.h"
#include "mime/object.h"

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace Norvander::Mime
{

namespace
{
// In the order in which parse tries them; the index is the value.
const char *const keywords[] = {"quoted-printable", "base64", "8bit", "7bit", "binary"};
} // namespace

ContentTransferEncoding::ContentTransferEncoding(const Object &object) : value(extract(object.header)) {}

const char *ContentTransferEncoding::keyword(int32_t value)
{
    // Binary is the last index of the table, so this range check keeps an arbitrary integer from
    // reading outside it. A new encoding needs a table entry and a new upper bound here and in
    // parse.
    return value >= 0 && value <= Binary ? keywords[value] : "unknown";
}

bool ContentTransferEncoding::equals(const char *text, size_t size, const char *keyword, size_t keywordSize)
{
    // The size is checked first because the text need not be null-terminated. "7BIT \r\n" matches
    // "7bit"; "7bit; x" does not, because of the ";".
    if (size < keywordSize || strncasecmp(text, keyword, keywordSize) != 0) return false;
    for (size_t i = keywordSize; i < size; ++i)
        if (!isspace(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

ContentTransferEncoding::Encoding ContentTransferEncoding::parse(const char *text, size_t size)
{
    // equals tolerates white space only after the keyword, so leading white space has to go here.
    while (size > 0 && isspace(static_cast<unsigned char>(*text)))
    {
        ++text;
        --size;
    }
    for (int32_t value = 0; value <= Binary; ++value)
        if (equals(text, size, keywords[value], strlen(keywords[value]))) return static_cast<Encoding>(value);
    throw std::runtime_error("unknown transfer encoding");
}

ContentTransferEncoding::Encoding ContentTransferEncoding::extract(const Header &header)
{
    const Value &field = header.get("content-transfer-encoding");
    // most bodies name none; parse would throw for it, at a cost on every body written
    if (field.empty()) return SevenBit;
    try
    {
        return parse(field.data, field.size);
    }
    catch (const std::runtime_error &)
    {
        return SevenBit;
    }
}

uint64_t ContentTransferEncoding::encode(const Capabilities &, Filter::Result *result, bool persistent) const
{
    const char *text = keyword(value);
    return result->append(text, strlen(text), persistent);
}

} // namespace Norvander::Mime
