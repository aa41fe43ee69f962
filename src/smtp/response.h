#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Smtp
{

/**
 * The reply that plugins wrote themselves during the current hook. While any
 * byte of it went out, the session's own reply is held back: the plugin's
 * stands in its place.
 */
class Response
{
public:
    void clear()
    {
        count = 0;
        line.clear();
        total = 0;
    }
    /// The reply's first code character, or 0 when none was captured.
    char first() const { return count > 0 ? code[0] : 0; }

    char code[4] = {};
    size_t count = 0;
    std::string line;
    uint64_t total = 0;
};

/// The greeting.
class WelcomeMessage
{
public:
    explicit WelcomeMessage(const char *host) : text(std::string("220 ") + host + " Kestrom ESMTP\r\n") {}
    std::string text;
};

/// The EHLO reply for what the session offers.
class FeaturesMessage
{
public:
    FeaturesMessage(uint64_t maxsize, bool dsn, bool auth, bool starttls);
    std::string text;
};

/// The reply to a verb that is no command; the verb's bytes that a reply line cannot carry show as "?".
class UnknownCommandMessage
{
public:
    explicit UnknownCommandMessage(const char *verb);
    std::string text;
};

/// One line of the queued reply.
class IdentifierMessage
{
public:
    IdentifierMessage(bool last, const std::string &identifier, const std::string &recipient)
        : text(std::string(last ? "250 2.0.0 " : "250-2.0.0 ") + identifier + " for " + recipient + "\r\n")
    {
    }
    std::string text;
};

} // namespace Smtp
