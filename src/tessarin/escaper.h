#pragma once
#include <string>
#include <string_view>

namespace Tessarin::Internal
{

/**
 * Makes text safe inside one kind of output, and back. The escapers are
 * process-wide, stateless objects registered by name before main runs and
 * never destroyed before exit, so any number of renderings share them.
 */
class Escaper
{
public:
    /// Registers the new escaper under `name`, replacing an earlier one; a null name registers nothing.
    explicit Escaper(const char *name);
    Escaper(const Escaper &) = delete;
    Escaper &operator=(const Escaper &) = delete;
    virtual ~Escaper() = default;

    /// Rewrites `text` in place.
    virtual std::string &encode(std::string &text) const = 0;
    virtual std::string &decode(std::string &text) const = 0;

    /// The escaper of that name (case-sensitive); the null escaper for any other name, "raw" and "" included.
    static const Escaper *get(std::string_view name);

    /// The value of a hexadecimal digit of either case, or -1.
    static int hexadecimal(char c);
};

class NullEscaper : public Escaper
{
public:
    using Escaper::Escaper;
    std::string &encode(std::string &text) const override { return text; }
    std::string &decode(std::string &text) const override { return text; }
};

/// The five characters of markup as entities; decoding knows only those five.
class HtmlEscaper : public Escaper
{
public:
    using Escaper::Escaper;
    std::string &encode(std::string &text) const override;
    std::string &decode(std::string &text) const override;
};

/// The inside of a JSON string, without the quotes.
class JsonEscaper : public Escaper
{
public:
    using Escaper::Escaper;
    std::string &encode(std::string &text) const override;
    /// Stops at an escape it does not know, dropping the rest.
    std::string &decode(std::string &text) const override;
};

/// Form encoding: a space is a plus sign, all but letters, digits and "_-." are percent escapes.
class UrlEscaper : public Escaper
{
public:
    using Escaper::Escaper;
    std::string &encode(std::string &text) const override;
    std::string &decode(std::string &text) const override;
};

/// Base64 on one line, through the template language's OpenSSL.
class Base64Escaper : public Escaper
{
public:
    using Escaper::Escaper;
    std::string &encode(std::string &text) const override;
    /// Yields what could be read before input that is not base64.
    std::string &decode(std::string &text) const override;
};

} // namespace Tessarin::Internal
