#include "openssl/pattern.h"

#include "dns/hostname.h"
#include "dns/organization.h"

#include <strings.h>

#include <cstring>
#include <stdexcept>

namespace Norvander::OpenSSL
{

Pattern::Pattern(const char *name)
{
    const Dns::Hostname hostname(name, false);
    const std::string text = hostname.utf8() == nullptr ? "" : hostname.utf8();
    try
    {
        const Dns::Organization organization(text.c_str());
        if (organization.utf8() != nullptr && strchr(organization.utf8(), '*') != nullptr)
            throw std::runtime_error("wildcard in organizational name");
    }
    catch (...)
    {
        // A single label has no registrable domain, yet names one host exactly.
        if (text.find_first_of("*.") != std::string::npos) throw;
        _domain = text;
        return;
    }

    const size_t star = text.find('*');
    if (star == std::string::npos)
    {
        _domain = text;
        return;
    }
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot < star || text.find('*', star + 1) != std::string::npos)
        throw std::invalid_argument("invalid pattern");
    _position = star;
    _wildcard = text.substr(0, dot);
    if (_wildcard.size() > 1) throw std::runtime_error("invalid pattern");
    _domain = text.substr(dot + 1);
}

bool Pattern::match(const Dns::Hostname &hostname) const
{
    const char *text = hostname.utf8();
    if (text == nullptr || *text == '\0') return false;
    if (_wildcard.empty()) return strcasecmp(_domain.c_str(), text) == 0;
    // The first label is whatever it is: the star stands for exactly one label.
    const char *dot = strchr(text, '.');
    return dot != nullptr && strcasecmp(dot + 1, _domain.c_str()) == 0;
}

std::string Pattern::str() const
{
    return _wildcard.empty() ? _domain : _wildcard + "." + _domain;
}

} // namespace Norvander::OpenSSL
