#include "web/console/admission.h"

#include "httpd/cookies.h"
#include "httpd/header.h"
#include "httpd/variables.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace Web
{

namespace
{

/// A host and port as an origin or a "host" header writes them; the port is the scheme's default when not given.
struct Authority
{
    std::string host;
    unsigned long port = 0;
};

/// Reads "host[:port]" or "[v6]:port"; false for anything else (a path, an empty host, a port that is no number).
bool authority(std::string_view text, unsigned long fallback, Authority &result)
{
    std::string_view port;
    if (!text.empty() && text.front() == '[')
    {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        result.host = text.substr(0, close + 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return false;
        if (!rest.empty()) port = rest.substr(1);
        if (!rest.empty() && port.empty()) return false;
    }
    else
    {
        const size_t colon = text.rfind(':');
        result.host = text.substr(0, colon);
        if (colon != std::string_view::npos)
        {
            port = text.substr(colon + 1);
            if (port.empty()) return false;
        }
    }
    if (result.host.empty() || result.host.find_first_of("/?#@ \t") != std::string::npos) return false;
    for (char &c : result.host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (port.empty())
    {
        result.port = fallback;
        return true;
    }
    if (port.size() > 5) return false;
    result.port = 0;
    for (char c : port)
    {
        if (c < '0' || c > '9') return false;
        result.port = result.port * 10 + static_cast<unsigned long>(c - '0');
    }
    return true;
}

} // namespace

bool whole(const Norvander::Httpd::Decoded &pairs)
{
    for (const auto &[name, value] : pairs.map())
        if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) return false;
    return true;
}

bool whole(const Norvander::Httpd::Header &header)
{
    const auto query = header.resource().variables();
    // a NUL is one sent raw or an escape decoded: a query with neither needs no decoding here
    if (query.size == 0 ||
        (std::memchr(query.data, '%', query.size) == nullptr && std::memchr(query.data, '\0', query.size) == nullptr))
        return true;
    return whole(Norvander::Httpd::Variables(query.data, query.size));
}

bool whole(const char *json, size_t size)
{
    if (std::memchr(json, '\0', size) != nullptr) return false;
    // Backslashes appear only inside strings and names, where each one starts an escape of its own.
    for (size_t at = 0; at < size; ++at)
    {
        if (json[at] != '\\') continue;
        if (at + 5 < size && json[at + 1] == 'u' && std::memcmp(json + at + 2, "0000", 4) == 0) return false;
        ++at;
    }
    return true;
}

bool same(const char *origin, const char *host, bool secure)
{
    if (origin == nullptr || host == nullptr) return false;
    const std::string_view scheme = secure ? "https://" : "http://";
    const std::string_view text(origin);
    if (text.size() <= scheme.size() || strncasecmp(origin, scheme.data(), scheme.size()) != 0) return false;
    const unsigned long fallback = secure ? 443 : 80;
    Authority from, to;
    if (!authority(text.substr(scheme.size()), fallback, from) || !authority(host, fallback, to)) return false;
    return from.host == to.host && from.port == to.port;
}

bool foreign(const Norvander::Httpd::Header &header, bool secure)
{
    const char *origin = header.get("origin");
    if (origin == nullptr) return false;
    const Norvander::Httpd::Cookies cookies(header);
    const auto session = cookies.map().find("session");
    if (session == cookies.map().end() || session->second.empty()) return false;
    return !same(origin, header.get("host"), secure);
}

} // namespace Web
