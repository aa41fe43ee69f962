/*
 * Takes the value text behind the "=", either a quoted string or a bare run up to whitespace or
 * ";", and decodes it when the key is extended and not split into sections.
 */
#include "mime/paramvalue.h"

#include "mime/paramcharset.h"
#include "mime/paramdecoder.h"
#include "mime/paramkey.h"
#include "mime/quotedstring.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace Norvander::Mime
{

ParamValue::ParamValue(const ParamKey &key, const char *data, size_t size, bool strict)
{
    if (size == 0) return;
    if (data[0] == '"')
    {
        QuotedString quoted(data, size);
        value = std::move(quoted.value);
        consumed = quoted.size;
    }
    else
    {
        size_t i = 0;
        for (; i < size; ++i)
        {
            auto byte = static_cast<unsigned char>(data[i]);
            if (isspace(byte) || byte == ';') break;
            if (!strict) continue;
            if (byte >= 0x80) throw std::runtime_error("non-ascii character in parameter value");
            if (iscntrl(byte) || byte == 0) throw std::runtime_error("control character in parameter value");
            if (strchr("()<>@,:\\\"/[]?=", static_cast<char>(byte)) != nullptr)
                throw std::runtime_error("invalid character in parameter value");
        }
        value.assign(data, i);
        // Counts source bytes, so it stays as it is when decoding shortens the value:
        // "utf-8''a%20b" takes 12 bytes and yields 3.
        consumed = i;
    }
    // A section stays encoded here: the charset stands only in section 0, so PartialParams decodes
    // the sections together.
    if (!key.extended || key.partial) return;
    ParamCharset head(value.data(), value.size());
    ParamDecoder decoder(head.charset.c_str());
    decoder.decode(head.text, head.size);
    value = std::move(decoder.output);
}

} // namespace Norvander::Mime
