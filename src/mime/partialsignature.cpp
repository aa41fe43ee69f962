/*
 * Signs the data with the key, using the hash its algorithm names, and keeps the signature as
 * base64 cut into pieces.
 */
#include "mime/partialsignature.h"

#include "mime/algorithm.h"
#include "mime/dkimkey.h"
#include "openssl/base64.h"

namespace Norvander::Mime
{

PartialSignature::PartialSignature(const DkimKey &key, const std::string &data, size_t first)
{
    Algorithm algorithm(key.algorithm().c_str());
    OpenSSL::Signature signature(key, data.data(), data.size(), algorithm.name());
    _text = pieces(OpenSSL::Base64::encode(signature.bytes(), false), first);
}

std::string PartialSignature::pieces(const std::string &base64, size_t first)
{
    std::string text;
    // Adds room for the blanks: 344 characters with `first` 60 give pieces of 60, 74, 74, 74 and
    // 62, so 4 blanks.
    text.reserve(base64.size() + base64.size() / 74 + 1);
    size_t position = 0;
    size_t length = first;
    while (position < base64.size())
    {
        // Testing the position, not a piece count, means that a `first` of 0 yields no leading
        // blank.
        if (position > 0) text.push_back(' ');
        text.append(base64, position, length);
        position += length;
        length = 74;
    }
    return text;
}

} // namespace Norvander::Mime
