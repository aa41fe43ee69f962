/*
 * Reads the domain of an address in one pass, as a bracketed IP literal or as atoms joined by
 * dots. `text` gets the bare form, while `size` counts every byte consumed, so the two can differ.
 * Bad input throws from the constructor.
 */
#include "mime/domainpart.h"

#include "dns/ipaddress.h"
#include "foundation/toolbox/utf8.h"
#include "mime/atom.h"
#include "mime/whitespace.h"

#include <stdexcept>
#include <strings.h>

namespace Norvander::Mime
{

DomainPart::DomainPart(const char *data, size_t size)
{
    this->size = Whitespace(data, size, true).size;
    if (this->size == size) throw std::runtime_error("empty domain part");
    if (data[this->size] == '[')
    {
        text.assign(1, '[');
        for (++this->size;; ++this->size)
        {
            if (this->size == size) throw std::runtime_error("unfinished domain literal");
            char c = data[this->size];
            if (c == ']') break;
            // Bytes of 0x80 and above are refused whether char is signed or not: they are either
            // negative or above 0x7e.
            if (c < 0x20 || c > 0x7e || c == '[' || c == '\\')
                throw std::runtime_error("invalid character in email address");
            if (c != ' ') text.push_back(c);
        }
        ++this->size;
        this->size += Whitespace(data + this->size, size - this->size, true).size;
        if (text.size() > 5 && strncasecmp(text.c_str(), "[ipv6:", 6) == 0)
        {
            // The closing bracket is not in `text` yet, so the parser sees the address alone:
            // "[IPv6:::1]" is checked as "::1".
            if (Dns::IpAddress(text.c_str() + 6, false).version() != 6)
                throw std::runtime_error("not an ipv6 address, but ipv6: prefix used");
        }
        else if (Dns::IpAddress(text.c_str() + 1, false).version() != 4)
            throw std::runtime_error("not an ipv4 address");
        text.push_back(']');
        return;
    }
    while (this->size < size)
    {
        Atom atom(data + this->size, size - this->size, false);
        if (atom.size == 0) break;
        text.append(atom.begin(), atom.length());
        this->size += atom.size;
        // A final dot is kept: "example.com." leaves the loop with the dot in `text`.
        if (this->size == size || data[this->size] != '.') break;
        text.push_back('.');
        if (++this->size == size) break;
    }
    // a host name of bytes that are no UTF-8 has no form that names it again (RFC 6531)
    if (text.empty() || !Toolbox::utf8Step(text).invalid.empty()) throw std::runtime_error("invalid domain name");
    this->size += Whitespace(data + this->size, size - this->size, true).size;
}

} // namespace Norvander::Mime
