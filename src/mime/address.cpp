#include "mime/address.h"

#include "foundation/filter/encodedmimeword.h"
#include "mime/capabilities.h"
#include "mime/formatting.h"
#include "mime/require.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <strings.h>

namespace Norvander::Mime
{

namespace
{
Dns::Hostname host(const DomainPart &domain)
{
    // A literal is no host name: only the strict rules would refuse its brackets.
    return Dns::Hostname(domain.text.c_str(), !domain.literal());
}

bool differ(const Dns::Hostname &hostname)
{
    const char *utf8 = hostname.utf8(), *ascii = hostname.ascii();
    return strcasecmp(utf8 == nullptr ? "" : utf8, ascii == nullptr ? "" : ascii) != 0;
}

/// A quoted pair for every byte that is no qtext, so that each byte reads back as itself (a blank not as white space).
std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text)
    {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"' || byte < 0x20 || byte == 0x7f) out += '\\';
        out += c;
    }
    return out + '"';
}

const char *skip(const char *data, size_t size, const LocalPart &local)
{
    [[maybe_unused]] Require at(data + local.size, size - local.size, '@');
    return data + local.size + 1;
}
} // namespace

Address::Address(const char *data, size_t size, bool strict)
    : local(data, size), domain(skip(data, size, local), size - local.size - 1), hostname(host(domain))
{
    international = differ(hostname);
    if (strict && consumed() < size)
        throw std::runtime_error("trailing bytes after email address: " +
                                 std::string(data + consumed(), size - consumed()));
    forms();
}

Address::Address(LocalPart local, DomainPart domain)
    : local(std::move(local)), domain(std::move(domain)), hostname(host(this->domain))
{
    international = differ(hostname);
    forms();
}

Address::Address(LocalPart local, Dns::Hostname hostname)
    : local(std::move(local)), domain(hostname.utf8() == nullptr ? "" : hostname.utf8(),
                                      hostname.utf8() == nullptr ? 0 : strlen(hostname.utf8())),
      hostname(std::move(hostname))
{
    international = differ(this->hostname);
    forms();
}

void Address::forms()
{
    Formatting formatting(local.text.data(), local.text.size());
    // only bytes outside ASCII need a UTF-8 peer: a control byte is written as a quoted pair
    const bool eightbit =
        std::any_of(local.text.begin(), local.text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (eightbit) international = true;
    std::string written = formatting.dottedatom() ? local.text : quoted(local.text);
    utf8 = written + '@' + (hostname.utf8() == nullptr ? "" : hostname.utf8());
    if (!international) return;
    // The ASCII form is for peers only: no reader of addresses decodes it again.
    if (eightbit)
        written = Filter::EncodedMimeWord(local.text.data(), local.text.size(), INT_MAX, Filter::MimeHeaderEncoding(2))
                      .text();
    ascii = written + '@' + (hostname.ascii() == nullptr ? "" : hostname.ascii());
}

bool Address::operator==(const Address &other) const
{
    const char *mine = hostname.ascii(), *theirs = other.hostname.ascii();
    return strcasecmp(local.text.c_str(), other.local.text.c_str()) == 0 &&
           strcasecmp(mine == nullptr ? "" : mine, theirs == nullptr ? "" : theirs) == 0;
}

uint64_t Address::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    const std::string &form = (international && capabilities.eightbit) || ascii.empty() ? utf8 : ascii;
    return result->append(form.data(), form.size(), persistent);
}

bool Address::encodable(const Capabilities &capabilities) const
{
    return capabilities.eightbit || !local.eightbit;
}

} // namespace Norvander::Mime
