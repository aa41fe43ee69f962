#include "mime/canonicalizedbody.h"

#include "foundation/filter/string.h"
#include "mime/algorithm.h"
#include "mime/body.h"
#include "mime/capabilities.h"
#include "openssl/base64.h"
#include "openssl/openssl.h"

#include <stdexcept>

namespace Norvander::Mime
{

size_t CanonicalizeBody::LineEnd::process(const char *data, size_t size, bool stable)
{
    size_t total = 0;
    size_t begin = 0;
    for (size_t i = 0; i < size; ++i)
    {
        char c = data[i];
        if (c == ' ')
        {
            total += next->append(data + begin, i - begin, stable);
            // a held blank before this one cannot happen: Merge writes one per run
            _pending = true;
            begin = i + 1;
            continue;
        }
        if (_pending && c != '\r' && c != '\n') total += next->append(" ", 1, true);
        _pending = false;
    }
    return total + next->append(data + begin, size - begin, stable);
}

CanonicalizeBody::CanonicalizeBody(Filter::Result *target, bool simple)
    : Filter(simple ? static_cast<Result *>(&_rtrim) : &_merge), _append(target, "\r\n", 2),
      _newlines(&_append, "\r\n", 2, 0), _rtrim(&_newlines, "\r\n"), _lineend(&_rtrim), _merge(&_lineend, " \t", " ")
{
}

CanonicalizedBody::CanonicalizedBody(const Capabilities &capabilities, const Body &body, bool simple)
{
    // one growing block: a piece list of many small copies costs more than the hashing
    _text.reserve(body.size + 2);
    {
        Filter::String sink(&_text);
        CanonicalizeBody chain(&sink, simple);
        body.encode(capabilities, &chain, true);
    }
    // A relaxed body with nothing left is empty, not one empty line (RFC 6376 errata 3133)
    if (!simple && _text == "\r\n") _text.clear();
}

BodyHash::BodyHash(const CanonicalizedBody &body, const Algorithm &algorithm, size_t length)
{
    const std::string &text = body.text();
    // a length beyond the body cannot be honoured: no text matches the empty hash
    if (length > text.size()) return;
    size_t size = length == 0 ? text.size() : length;
    auto data = reinterpret_cast<const unsigned char *>(text.data());
    unsigned char digest[64];
    size_t digested = 0;
    switch (algorithm.digest)
    {
    case Algorithm::sha1:
        OpenSSL::SHA1(data, size, digest), digested = 20;
        break;
    case Algorithm::sha256:
        OpenSSL::SHA256(data, size, digest), digested = 32;
        break;
    case Algorithm::sha512:
        OpenSSL::SHA512(data, size, digest), digested = 64;
        break;
    default:
        throw std::runtime_error("invalid body hash canonicalization algorithm");
    }
    _text = OpenSSL::Base64::encode(reinterpret_cast<const char *>(digest), digested, false);
}

} // namespace Norvander::Mime
