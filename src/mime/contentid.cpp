/*
 * Reads, generates and writes identifiers in angle brackets. Both constructors leave the brackets
 * in `_id`, which comparison and both encoders use directly, while cid() derives its text from it.
 * The LineLength encoder folds through a word wrapper; the Result encoder passes the bytes on as
 * they are.
 */
#include "mime/contentid.h"

#include "foundation/filter/base64encode.h"
#include "foundation/filter/string.h"
#include "foundation/filter/wordwrap.h"
#include "mime/capabilities.h"

#include <cctype>
#include <cstring>
#include <random>
#include <stdexcept>

namespace Norvander::Mime
{

std::pair<size_t, size_t> ContentID::locate(const char *text, size_t size)
{
    // Only white space may stand before the "<". "  <a@b> x" gives {2, 5}, and "x<a@b>" throws.
    size_t start = 0;
    while (start < size && isspace(static_cast<unsigned char>(text[start])))
        ++start;
    if (start < size && text[start] == '<')
    {
        const void *close = memchr(text + start + 1, '>', size - start - 1);
        if (close != nullptr) return {start, static_cast<const char *>(close) - (text + start) + 1};
    }
    throw std::runtime_error("Invalid content-id: " + std::string(text, size));
}

ContentID::ContentID(const char *text, size_t size)
{
    auto [start, length] = locate(text, size);
    _id.assign(text + start, length);
}

ContentID::ContentID(unsigned long seed)
{
    std::mt19937 engine(static_cast<uint32_t>(seed));
    unsigned char bytes[24];
    for (size_t i = 0; i < sizeof bytes; i += 4)
    {
        // mt19937's sequence is fixed by the standard and the shifts take the low byte first, so a
        // seed gives the same bytes whatever the machine's byte order.
        uint32_t output = engine();
        for (size_t j = 0; j < 4; ++j)
            bytes[i + j] = static_cast<unsigned char>(output >> (8 * j));
    }
    std::string encoded;
    {
        Filter::String sink(&encoded);
        Filter::Base64Encode base64(&sink);
        base64.append(reinterpret_cast<const char *>(bytes), sizeof bytes, false);
        base64.flush();
    }
    _id = "<" + encoded + ">";
    // 24 bytes give 32 base64 characters without padding. With "<" at index 0, the "@" replaces
    // the 19th of them, leaving 18 before it and 13 after.
    _id[19] = '@';
}

const std::string &ContentID::cid() const
{
    // A filled `_cid` holds at least "cid:", so empty can only mean not yet derived.
    if (_cid.empty())
    {
        if (_id.empty()) throw std::out_of_range("empty content-id");
        _cid = "cid:" + (_id.size() < 2 ? std::string() : _id.substr(1, _id.size() - 2));
    }
    return _cid;
}

uint64_t ContentID::encode(const Capabilities &, Filter::Result *result, bool persistent) const
{
    return result->append(_id.data(), _id.size(), persistent);
}

uint64_t ContentID::encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const
{
    Filter::WordWrap wrap(result, capabilities.lengths);
    uint64_t total = wrap.append(_id.data(), _id.size(), persistent);
    return total + wrap.flush();
}

} // namespace Norvander::Mime
