/*
 * Takes an http or https URL apart and writes it back as text. The constructor cuts off the
 * fragment, then reads protocol, user and password, port, host and path, and last hands the query
 * piece by piece to Vars::add, which decodes it. Vars keeps its variables in a list and an index
 * of iterators into that list, so insert and erase must change both together. str() joins the
 * pieces and encodes only the variables again.
 */
#include "html/url.h"

#include "foundation/filter/string.h"
#include "foundation/filter/urldecode.h"
#include "foundation/filter/urlencode.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Norvander::Html
{

namespace
{

std::string decoded(const char *data, size_t size)
{
    std::string out;
    Filter::String sink(&out);
    Filter::UrlDecode(&sink).process(data, size, false);
    return out;
}

void encode(const std::string &text, Filter::Result *sink)
{
    Filter::UrlEncode(sink).process(text);
}

std::string lowercase(const char *begin, const char *end)
{
    std::string out(begin, end);
    for (char &c : out)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

Url::Vars::Vars(const Vars &other) : _list(other._list)
{
    // the index points into this list, not the other's
    for (auto it = _list.begin(); it != _list.end(); ++it)
        _index.emplace(it->name, it);
}

Url::Vars &Url::Vars::operator=(const Vars &other)
{
    // The temporary is built first, so a failed copy leaves this object as it was. Moving a list
    // keeps its iterators valid, so the index can move along unchanged.
    if (this != &other) *this = Vars(other);
    return *this;
}

void Url::Vars::insert(std::string name, std::string value)
{
    _list.emplace_back(std::move(name), std::move(value));
    try
    {
        // The index needs an iterator to the stored element, so the list goes first; if this
        // throws, the element is taken out again and both still agree.
        _index.emplace(_list.back().name, std::prev(_list.end()));
    }
    catch (...)
    {
        _list.pop_back();
        throw;
    }
}

bool Url::Vars::add(const std::string &pair)
{
    try
    {
        size_t equals = pair.find('=');
        if (equals == std::string::npos) throw std::runtime_error("invalid var");
        // Splitting comes before decoding, so an encoded %3D is not taken for the separator. The
        // first "=" splits: "a=b=c" gives name "a" and value "b=c".
        insert(decoded(pair.data(), equals), decoded(pair.data() + equals + 1, pair.size() - equals - 1));
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

bool Url::Vars::add(const std::string &name, const std::string &value)
{
    try
    {
        insert(decoded(name.data(), name.size()), decoded(value.data(), value.size()));
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

Url::Vars::Index::iterator Url::Vars::find(const std::string &name)
{
    // equal names keep their order of insertion in the index, so the lower bound is the first
    auto entry = _index.lower_bound(name);
    return entry != _index.end() && entry->first == name ? entry : _index.end();
}

Url::Vars::Index::iterator Url::Vars::erase(Index::iterator entry)
{
    // The iterator to the element is lost with the index entry, so the list goes first. The entry
    // must be a real one, not index().end().
    _list.erase(entry->second);
    return _index.erase(entry);
}

Url::Url(const char *data, size_t size)
{
    if (size == 0) throw std::runtime_error("Empty url supplied");
    // The fragment goes first, so that a ":", "@", "/" or "?" inside it is not taken for a
    // delimiter below.
    const char *hash = static_cast<const char *>(memchr(data, '#', size));
    if (hash != nullptr)
    {
        fragment.assign(hash + 1, data + size);
        size = static_cast<size_t>(hash - data);
    }
    // a NUL ends the text
    std::string copy(data, size);
    const char *text = copy.c_str();
    const char *end = text + strlen(text);

    const char *colon = strchr(text, ':');
    if (colon == nullptr) throw std::runtime_error("No protocol is set");
    protocol = lowercase(text, colon);
    if (protocol != "http" && protocol != "https") throw std::runtime_error("Unknown protocol");
    if (colon[1] != '/' || colon[2] != '/') throw std::runtime_error("Invalid protocol separator");

    const char *authority = colon + 3;
    const char *stop = authority + strcspn(authority, "@/?");
    if (*stop == '@')
    {
        const char *separator = std::find(authority, stop, ':');
        user.assign(authority, separator);
        if (separator != stop) password.assign(separator + 1, stop);
        authority = stop + 1;
        stop = authority + strcspn(authority, "/?");
    }

    // an IPv6 literal holds colons of its own: the port's colon follows the bracket
    const char *portColon = std::find(*authority == '[' ? std::find(authority, stop, ']') : authority, stop, ':');
    if (portColon != stop)
    {
        std::string digits(portColon + 1, stop);
        // strtol sets errno on overflow but does not clear it on success.
        errno = 0;
        long number = strtol(digits.c_str(), nullptr, 10);
        if (errno == ERANGE || number < 0 || number > 65535) throw std::runtime_error("Invalid port");
        port = static_cast<uint16_t>(number);
    }
    // The brackets stay in the host: "[::1]:8080" gives host "[::1]" and port 8080.
    host = lowercase(authority, portColon);

    const char *query = nullptr;
    if (*stop == '/')
    {
        const char *question = strchr(stop + 1, '?');
        const char *pathEnd = question != nullptr ? question : end;
        for (const char *p = stop + 1; p < pathEnd; ++p)
        {
            if (*p == ' ')
                path += "%20";
            else
                path += *p;
        }
        if (question != nullptr) query = question + 1;
    }
    else if (*stop == '?')
        query = stop + 1;

    // pieces without "=" (empty ones included) are skipped, not errors
    while (query != nullptr)
    {
        const char *amp = strchr(query, '&');
        vars.add(std::string(query, amp != nullptr ? amp : end));
        query = amp != nullptr ? amp + 1 : nullptr;
    }
}

std::string Url::str() const
{
    std::string out = protocol + "://";
    if (!user.empty())
    {
        out += user;
        if (!password.empty()) out.append(":").append(password);
        out += '@';
    }
    out += host;
    if (port != 0) out.append(":").append(std::to_string(port));
    if (path.empty() && vars.empty() && fragment.empty()) return out;
    out += '/';
    out += path;
    Filter::String sink(&out);
    char separator = '?';
    for (const Var &var : vars)
    {
        out += separator;
        separator = '&';
        encode(var.name, &sink);
        out += '=';
        encode(var.value, &sink);
    }
    if (!fragment.empty()) out += "#" + fragment;
    return out;
}

} // namespace Norvander::Html
