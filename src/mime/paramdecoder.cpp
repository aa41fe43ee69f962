/*
 * Splits an extended value at its first two single quotes, and wires the chain that takes the rest
 * from percent-decoding through charset conversion into a string.
 */
#include "mime/paramdecoder.h"

#include "mime/paramcharset.h"

#include <cstring>
#include <stdexcept>

namespace Norvander::Mime
{

ParamCharset::ParamCharset(const char *data, size_t size)
{
    const auto *first = static_cast<const char *>(memchr(data, '\'', size));
    if (first == nullptr) throw std::runtime_error("no charset found");
    charset.assign(data, first);
    // For "utf-8''abc", 10 bytes, the first quote is at 5, leaving 4 bytes to search; text then
    // holds 3.
    size_t rest = size - static_cast<size_t>(first + 1 - data);
    const auto *second = static_cast<const char *>(memchr(first + 1, '\'', rest));
    if (second == nullptr) throw std::runtime_error("no language found");
    text = second + 1;
    this->size = size - static_cast<size_t>(text - data);
}

ParamDecoder::ParamDecoder(const char *charset)
    : _string(&output), _charset(charset, "utf-8", &_string), _hex(&_charset)
{
}

} // namespace Norvander::Mime
