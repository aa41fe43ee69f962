#pragma once
#include <string>
#include <vector>

namespace Norvander::NoSql::Detail
{

/**
 * A store address cut into its parts: scheme "://" [user [":" password] "@"] host
 * path ["?" query]. The user-info ends at the last "@" before the query, so that a
 * password or secret key may hold "/", ":" and "@"; the user ends at its first ":".
 * Nothing is percent-decoded.
 */
class Address
{
public:
    /// Throws std::runtime_error "invalid nosql address: " + safe text without "://".
    explicit Address(const std::string &text);

    /// The text without the password of its user-info.
    static std::string safe(const std::string &text);
    /// The error of an address that has no known form.
    [[noreturn]] static void invalid(const std::string &text);

    std::string scheme;
    bool userinfo = false;
    std::string user;
    std::string password;
    /// With its port, if any.
    std::string host;
    std::string path;
    /// "name=value" pairs of the query, in order.
    std::vector<std::pair<std::string, std::string>> query;
    /// The query as it was written, without "?".
    std::string rawQuery;
};

} // namespace Norvander::NoSql::Detail
