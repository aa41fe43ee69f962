/*
 * Cuts an address text into its parts from left to right: scheme, user-info, host, path and query.
 * One helper decides where the user-info ends, and both the parser and the password-removing
 * function use it, so they agree on what is a password. Errors are thrown through that same
 * removal.
 */
#include "nosql/address.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Norvander::NoSql::Detail
{

namespace
{

/// Where the user-info of the text ends (its "@"), npos when it has none.
size_t userinfoEnd(const std::string &text, size_t start)
{
    size_t query = text.find('?', start);
    size_t at = text.rfind('@', query == std::string::npos ? std::string::npos : query);
    if (at == std::string::npos || at < start) return std::string::npos;
    return at;
}

} // namespace

Address::Address(const std::string &text)
{
    size_t separator = text.find("://");
    if (separator == std::string::npos || separator == 0) invalid(text);
    scheme = text.substr(0, separator);
    // Schemes can then be compared in lower case; the unsigned char matters because tolower is
    // undefined for negative values.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t start = separator + 3;
    size_t at = userinfoEnd(text, start);
    if (at != std::string::npos)
    {
        userinfo = true;
        std::string info = text.substr(start, at - start);
        size_t colon = info.find(':');
        // Without a colon, npos makes the whole text the user. "a:b:c" gives user "a" and password
        // "b:c".
        user = info.substr(0, colon);
        if (colon != std::string::npos) password = info.substr(colon + 1);
        start = at + 1;
    }
    size_t questionMark = text.find('?', start);
    std::string rest = text.substr(start, questionMark == std::string::npos ? std::string::npos : questionMark - start);
    size_t slash = rest.find('/');
    host = rest.substr(0, slash);
    if (slash != std::string::npos) path = rest.substr(slash);
    if (questionMark == std::string::npos) return;
    rawQuery = text.substr(questionMark + 1);
    size_t position = 0;
    // The position may equal the size after a trailing "&"; the last pair is then empty and is
    // skipped.
    while (position <= rawQuery.size())
    {
        size_t amp = rawQuery.find('&', position);
        std::string pair = rawQuery.substr(position, amp == std::string::npos ? std::string::npos : amp - position);
        if (!pair.empty())
        {
            size_t equals = pair.find('=');
            // "a" and "a=" both give an empty value, and "a=b=c" gives "b=c".
            query.emplace_back(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
        }
        if (amp == std::string::npos) break;
        position = amp + 1;
    }
}

std::string Address::safe(const std::string &text)
{
    size_t separator = text.find("://");
    if (separator == std::string::npos) return text;
    size_t start = separator + 3;
    size_t at = userinfoEnd(text, start);
    if (at == std::string::npos) return text;
    size_t colon = text.find(':', start);
    if (colon == std::string::npos || colon > at) return text;
    return text.substr(0, colon) + text.substr(at);
}

void Address::invalid(const std::string &text)
{
    throw std::runtime_error("invalid nosql address: " + safe(text));
}

} // namespace Norvander::NoSql::Detail
