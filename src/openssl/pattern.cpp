#include "openssl/pattern.h"

#include "dns/hostname.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstring>
#include <stdexcept>

namespace Norvander::OpenSSL
{

bool addressText(const char *text)
{
    unsigned char address[16];
    return inet_pton(AF_INET, text, address) == 1 || inet_pton(AF_INET6, text, address) == 1;
}

Pattern::Pattern(const char *name)
{
    const Dns::Hostname hostname(name, false);
    const std::string text = hostname.utf8() == nullptr ? "" : hostname.utf8();
    // an address is named by an address entry of its own, never as text where a host name stands
    if (addressText(text.c_str())) throw std::runtime_error("an address is no host name");
    const size_t star = text.find('*');
    if (star == std::string::npos)
    {
        _domain = text;
        return;
    }
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot < star || text.find('*', star + 1) != std::string::npos)
        throw std::invalid_argument("invalid pattern");
    // Only a first label that is the star alone stands for a label: "f*.example.net" names nothing.
    if (dot != 1) throw std::runtime_error("invalid pattern");
    _domain = text.substr(dot + 1);
    // Under a single label the star would cover a whole top-level domain. Without a list of public suffixes
    // that is the one such case that can be told; a name under any suffix, known or not, is judged alike.
    const size_t inner = _domain.find('.');
    if (inner == std::string::npos || inner == 0 || inner + 1 >= _domain.size())
        throw std::runtime_error("wildcard over a top-level domain");
    _wildcard = true;
}

bool Pattern::match(const Dns::Hostname &hostname) const
{
    const char *text = hostname.utf8();
    if (text == nullptr || *text == '\0') return false;
    if (_domain.empty()) return false;
    if (!_wildcard) return strcasecmp(_domain.c_str(), text) == 0;
    // The star stands for exactly one whole, non-empty label.
    const char *dot = strchr(text, '.');
    return dot != nullptr && dot != text && strcasecmp(dot + 1, _domain.c_str()) == 0;
}

std::string Pattern::str() const
{
    return _wildcard ? "*." + _domain : _domain;
}

} // namespace Norvander::OpenSSL
