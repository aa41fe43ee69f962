#pragma once
/*
 * One command line of an incoming SMTP session, split into its verb, its
 * arguments, the address it names (in angle brackets after the colon of
 * "FROM:" or "TO:") and its ESMTP parameters. Parsing edits the line in place
 * (the blanks after the verb become NUL bytes, so the line's start reads as
 * the verb) and never fails: what names no address leaves none, and an
 * address that does not parse marks the command invalid. The command points
 * into the session's input buffer and lives only while its line is handled.
 */
#include "email/address.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace Smtp
{

class Command
{
public:
    /// `line` is NUL-terminated after its last character; `strict` picks the strict address parser.
    Command(char *line, size_t size, bool strict);
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;
    virtual ~Command() = default;

    /// The verb, NUL-terminated.
    const char *verb() const { return line; }
    /// The value of the parameter with exactly this name (names are case-sensitive), or null.
    const char *operator[](const char *name) const;

    /// Whether the text is xtext: printable ASCII without "=", every "+" followed by two upper-case hex digits.
    static bool xtextValid(const char *text);
    /// An xtext value decoded in one pass; an escape cut off by the end gives nothing.
    static std::string xtext(const char *text, size_t size);

    char *line;
    /// The first character after the blanks that follow the verb; null without arguments.
    const char *arguments = nullptr;
    size_t size;
    std::shared_ptr<Email::Address> address;
    bool invalid = false;
    /// The address was "postmaster" without a domain, which leaves no address: the receiving host's own is meant.
    bool postmaster = false;
    std::map<std::string, std::string> parameters;

private:
    /// The address from this text; one that the parser refuses makes the command invalid and leaves none.
    void email(const char *text, size_t size, bool strict);
    void split(const char *text, const char *end);
};

} // namespace Smtp
