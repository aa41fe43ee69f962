#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

/**
 * The EHLO reply for what the session offers: its first line names the server as the greeting does (clients take
 * that line for the greeting and read keywords only from the lines behind it), the last keyword ends it.
 */
class FeaturesMessage
{
public:
    FeaturesMessage(const std::string &host, uint64_t maxsize, bool dsn, bool auth, bool starttls);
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

/**
 * The reply to an accepted message: the queued line, then one line per recipient with its identifier in RCPT TO
 * order, kept within what common clients read of a reply (a client that finds it too long keeps the message and
 * sends it again). Once the lines would pass the bound, a last line tells how many recipients more the message was
 * queued for, each with an identifier of its own as well; a recipient whose line could not stay one line of at most
 * 512 octets counts among those too.
 */
class QueuedMessage
{
public:
    /// The whole reply, CR LF included.
    static constexpr size_t bound = 2048;
    /// A reply line, CR LF included.
    static constexpr size_t lineBound = 512;

    /// Each recipient as its identifier and the address its record names.
    explicit QueuedMessage(const std::vector<std::pair<std::string_view, std::string_view>> &recipients);
    /// Each a write of its own.
    std::vector<std::string> lines;
};

} // namespace Smtp
