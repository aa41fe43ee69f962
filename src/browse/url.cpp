#include "browse/url.h"

#include "browse/encode.h"
#include "httpd/decoded.h"

#include <strings.h>

#include <algorithm>
#include <stdexcept>

namespace Norvander::Browse
{

namespace
{

const char *findAny(const char *from, const char *end, const char *set)
{
    for (const char *p = from; p < end; ++p)
        if (strchr(set, *p) != nullptr) return p;
    return nullptr;
}

const char *findText(const char *from, const char *end, const char *needle)
{
    size_t length = strlen(needle);
    for (const char *p = from; p + length <= end; ++p)
        if (memcmp(p, needle, length) == 0) return p;
    return nullptr;
}

std::string invalid(const char *text, size_t size)
{
    return "Invalid URL " + std::string(text, size);
}

/// Compares by the common prefix, then the shorter first.
int compareText(const char *a, size_t la, const char *b, size_t lb, bool nocase)
{
    size_t common = std::min(la, lb);
    int result = nocase ? strncasecmp(a, b, common) : memcmp(a, b, common);
    if (result != 0) return result < 0 ? -1 : 1;
    return la < lb ? -1 : la > lb ? 1 : 0;
}

} // namespace

Url::Pointers::Pointers(const char *text, size_t size)
{
    if (!reset(text, size)) throw std::runtime_error(invalid(text, size));
}

bool Url::Pointers::reset(const char *text, size_t length)
{
    start = text;
    size = length;
    user = password = host = port = path = query = nullptr;
    const char *end = text + length;
    const char *scheme = findText(text, end, "://");
    if (scheme == nullptr) return false;
    host = scheme + 3;
    const char *p = findAny(host, end, ":@/?");
    if (p != nullptr && *p == ':')
    {
        const char *next = findAny(p + 1, end, "@/?");
        if (next == nullptr || *next != '@')
        {
            port = p + 1;
            p = next;
        }
        else
            p = next;
    }
    if (p != nullptr && *p == '@')
    {
        user = host;
        const char *colon = findAny(user, p, ":");
        password = colon == nullptr ? nullptr : colon + 1;
        host = p + 1;
        p = findAny(host, end, ":/?");
        if (p != nullptr && *p == ':')
        {
            port = p + 1;
            p = findAny(port, end, "/?");
        }
    }
    if (p == nullptr) return true;
    if (*p == '/')
    {
        path = p;
        const char *mark = findAny(p, end, "?");
        query = mark == nullptr ? nullptr : mark + 1;
    }
    else
        query = p + 1;
    return true;
}

const char *Url::Pointers::hostEnd() const
{
    if (port != nullptr) return port - 1;
    if (path != nullptr) return path;
    if (query != nullptr) return query - 1;
    return end();
}

Url::Url(std::string &&text, bool strict) : _text(std::move(text)), _pointers(_text.data(), _text.size())
{
    // the text goes into the request line: a line break there would start header lines of its own
    if (_text.find_first_of("\r\n") != std::string::npos) throw std::runtime_error(invalid(_text.data(), _text.size()));
    // a port past 16 bits would wrap onto another service of the host
    unsigned long port = 0;
    for (const char *p = _pointers.port; p != nullptr && p < _pointers.end() && *p >= '0' && *p <= '9'; ++p)
        if ((port = port * 10 + static_cast<unsigned long>(*p - '0')) > 65535)
            throw std::runtime_error(invalid(_text.data(), _text.size()));
    std::string name(_pointers.host, _pointers.hostEnd());
    _hostname = Dns::Hostname(name.c_str(), strict);
}

static std::string withoutFragment(const char *text, size_t size)
{
    const char *hash = static_cast<const char *>(memchr(text, '#', size));
    return std::string(text, hash == nullptr ? size : static_cast<size_t>(hash - text));
}

Url::Url(const char *text, size_t size) : Url(withoutFragment(text, size), true) {}

static std::string resolved(const Url &base, const char *relative)
{
    const Url::Pointers &pointers = base.pointers();
    const std::string &text = base.text();
    size_t keep = text.size();
    if (pointers.path != nullptr)
    {
        if (relative[0] == '/')
            keep = static_cast<size_t>(pointers.path - pointers.start);
        else if (strncmp(relative, "://", 3) == 0)
            keep = text.find("://");
        else
        {
            const char *pathEnd = pointers.query != nullptr ? pointers.query - 1 : pointers.end();
            const char *slash = pathEnd;
            while (slash > pointers.path && slash[-1] != '/')
                --slash;
            keep = static_cast<size_t>(slash - pointers.start);
        }
    }
    else if (strncmp(relative, "://", 3) == 0)
        keep = text.find("://");
    else
    {
        // appended to the whole base the reference would run into its host name, port or query
        const char *authorityEnd = pointers.query != nullptr ? pointers.query - 1 : pointers.end();
        std::string result(pointers.start, authorityEnd);
        if (relative[0] != '/') result.push_back('/');
        result.append(relative);
        return withoutFragment(result.data(), result.size());
    }
    std::string result = text.substr(0, keep) + relative;
    return withoutFragment(result.data(), result.size());
}

Url::Url(const Url &base, const char *relative) : Url(resolved(base, relative), false) {}

Url::Url(const Url &other) : _text(other._text), _pointers(_text.data(), _text.size()), _hostname(other._hostname) {}

Url &Url::operator=(const Url &other)
{
    if (this == &other) return *this;
    _text = other._text;
    _hostname = other._hostname;
    relocate();
    return *this;
}

void Url::relocate()
{
    if (!_pointers.reset(_text.data(), _text.size())) throw std::runtime_error(invalid(_text.data(), _text.size()));
}

std::string Url::scheme() const
{
    return _text.substr(0, _text.find("://"));
}

std::string Url::user() const
{
    if (_pointers.user == nullptr) return {};
    const char *end = _pointers.password != nullptr ? _pointers.password - 1 : _pointers.host - 1;
    return std::string(_pointers.user, end);
}

std::string Url::password() const
{
    if (_pointers.password == nullptr) return {};
    return std::string(_pointers.password, _pointers.host - 1);
}

std::string Url::host() const
{
    return std::string(_pointers.host, _pointers.hostEnd());
}

std::string Url::path() const
{
    if (_pointers.path == nullptr) return {};
    return std::string(_pointers.path, _pointers.end());
}

std::string Url::query() const
{
    if (_pointers.query == nullptr) return {};
    return std::string(_pointers.query, _pointers.end());
}

uint16_t Url::port() const
{
    if (_pointers.port == nullptr) return 0;
    unsigned value = 0;
    for (const char *p = _pointers.port; p < _pointers.end() && *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<unsigned>(*p - '0');
    return static_cast<uint16_t>(value);
}

uint16_t Url::effectiveport() const
{
    if (_pointers.port != nullptr) return port();
    if (strncasecmp(_text.c_str(), "https://", 8) == 0) return 443;
    if (strncasecmp(_text.c_str(), "http://", 7) == 0) return 80;
    return 0;
}

namespace
{

/// The parts that equality and order look at, in their order.
struct Parts
{
    explicit Parts(const Url &url)
    {
        const Url::Pointers &p = url.pointers();
        const char *text = p.start;
        scheme = text;
        schemeLength = url.text().find("://");
        if (p.user != nullptr)
        {
            user = p.user;
            userLength = static_cast<size_t>((p.password != nullptr ? p.password - 1 : p.host - 1) - p.user);
        }
        if (p.password != nullptr)
        {
            password = p.password;
            passwordLength = static_cast<size_t>(p.host - 1 - p.password);
        }
        host = url.hostname().ascii() == nullptr ? "" : url.hostname().ascii();
        port = url.port();
        if (p.path != nullptr)
            rest = p.path;
        else if (p.query != nullptr)
            rest = p.query - 1;
        else
            rest = p.end();
        restLength = static_cast<size_t>(p.end() - rest);
    }

    int compare(const Parts &o) const
    {
        if (int r = compareText(scheme, schemeLength, o.scheme, o.schemeLength, true)) return r;
        if (int r = compareText(user, userLength, o.user, o.userLength, false)) return r;
        if (int r = compareText(password, passwordLength, o.password, o.passwordLength, false)) return r;
        if (int r = compareText(host, strlen(host), o.host, strlen(o.host), true)) return r;
        if (port != o.port) return port < o.port ? -1 : 1;
        return compareText(rest, restLength, o.rest, o.restLength, false);
    }

    const char *scheme;
    size_t schemeLength;
    const char *user = "";
    size_t userLength = 0;
    const char *password = "";
    size_t passwordLength = 0;
    const char *host;
    uint16_t port;
    const char *rest;
    size_t restLength;
};

} // namespace

bool Url::operator==(const Url &other) const
{
    return Parts(*this).compare(Parts(other)) == 0;
}

bool Url::operator<(const Url &other) const
{
    return Parts(*this).compare(Parts(other)) < 0;
}

void Url::path(const char *text, size_t size)
{
    std::string before;
    if (_pointers.path != nullptr)
        before.assign(_pointers.start, _pointers.path);
    else if (_pointers.query != nullptr)
        before.assign(_pointers.start, _pointers.query - 1);
    else
        before = _text;
    std::string oldQuery = query();
    if (size > 0 && text[0] != '/') before.push_back('/');
    before.append(text, size);
    if (!oldQuery.empty()) before.append("?").append(oldQuery);
    _text = std::move(before);
    relocate();
}

void Url::encode(const char *text, size_t size)
{
    Browse::encode(text, size, _text);
}

void Url::add(const char *name, const char *value)
{
    if (_pointers.path == nullptr && _pointers.query == nullptr)
        _text.append("/?");
    else if (_pointers.query == nullptr || _pointers.query == _pointers.end())
    {
        if (_text.back() != '?') _text.push_back('?');
    }
    else if (_text.back() != '&' && _text.back() != '?')
        _text.push_back('&');
    encode(name, strlen(name));
    _text.push_back('=');
    encode(value, strlen(value));
    relocate();
}

void Url::traverse(const std::function<bool(const Param &)> &function) const
{
    if (_pointers.query == nullptr) return;
    const char *p = _pointers.query;
    const char *end = _pointers.end();
    while (p < end)
    {
        const char *amp = findAny(p, end, "&");
        const char *stop = amp == nullptr ? end : amp;
        Param param;
        param.raw = p;
        param.rawLength = static_cast<size_t>(stop - p);
        const char *equals = findAny(p, stop, "=");
        if (equals != nullptr)
        {
            param.name = Httpd::Decoded::decode(p, static_cast<size_t>(equals - p));
            param.value = Httpd::Decoded::decode(equals + 1, static_cast<size_t>(stop - equals - 1));
        }
        else
            param.name = Httpd::Decoded::decode(p, param.rawLength);
        if (!function(param)) return;
        if (amp == nullptr) return;
        p = amp + 1;
    }
}

std::string Url::get(const char *name) const
{
    std::string result;
    traverse(
        [&](const Param &param)
        {
            if (param.name != name) return true;
            result = param.value;
            return false;
        });
    return result;
}

bool Url::contains(const char *name) const
{
    bool found = false;
    traverse(
        [&](const Param &param)
        {
            found = param.name == name;
            return !found;
        });
    return found;
}

void Url::remove(const char *name)
{
    if (_pointers.query == nullptr || _pointers.query == _pointers.end()) return;
    std::string kept;
    traverse(
        [&](const Param &param)
        {
            if (param.name == name) return true;
            if (!kept.empty()) kept.push_back('&');
            kept.append(param.raw, param.rawLength);
            return true;
        });
    size_t queryStart = static_cast<size_t>(_pointers.query - _pointers.start);
    if (kept.empty())
        _text.erase(queryStart - 1);
    else
        _text = _text.substr(0, queryStart) + kept;
    relocate();
}

} // namespace Norvander::Browse
