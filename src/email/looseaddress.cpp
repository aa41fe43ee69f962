#include "email/looseaddress.h"

#include "foundation/filter/encodedmimeword.h"
#include "foundation/toolbox/utf8.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <strings.h>

namespace Email
{

namespace
{
bool plain(const char *data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80) return false;
    return true;
}

bool wellformed(const char *data, size_t size)
{
    return plain(data, size) || Norvander::Toolbox::utf8Step(std::string_view(data, size)).invalid.empty();
}
} // namespace

LooseAddress::LooseAddress(const char *data, size_t size)
{
    size_t at = size;
    for (size_t i = size; i > 0; --i)
        if (data[i - 1] == '@')
        {
            at = i - 1;
            break;
        }
    if (at == size) throw std::runtime_error("address must contain '@' character");
    if (at == 0) throw std::runtime_error("missing local part");

    // Bytes that are no UTF-8 have no form that a peer could read back as this mailbox (RFC 6531).
    if (!wellformed(data, at)) throw std::runtime_error("invalid local part");
    _at = static_cast<uint32_t>(at);
    // The host ends where the caller's length does; a NUL inside it would end it early, naming another host.
    std::string host(data + at + 1, size - at - 1);
    if (!wellformed(host.data(), host.size()) || host.find('\0') != std::string::npos)
        throw std::runtime_error("invalid or empty hostname");
    _domain = Norvander::Dns::Hostname(host.c_str(), false);
    const char *utf8 = _domain.utf8(), *asciiForm = _domain.ascii();
    if (utf8 == nullptr || *utf8 == '\0') throw std::runtime_error("invalid or empty hostname");

    _international = strcasecmp(utf8, asciiForm == nullptr ? "" : asciiForm) != 0 || !plain(data, size);
    const size_t length = strlen(utf8);
    _utf8.reserve(at + 1 + length);
    _utf8.append(data, at).append(1, '@').append(utf8, length);
    if (!_international) return;

    // Plain-text mode: besides 8-bit bytes only "_", "?" and "=" need escaping in a local part. The form is for peers
    // only: no reader of addresses decodes it again.
    std::string local =
        plain(data, at)
            ? std::string(data, at)
            : Norvander::Filter::EncodedMimeWord(data, at, SIZE_MAX, Norvander::Filter::MimeHeaderEncoding(0)).text();
    rare().ascii = local + '@' + (asciiForm == nullptr ? "" : asciiForm);
}

} // namespace Email
