#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DNS
{
class Ip;
}

namespace Norvander::Dns::Spf2
{

class Context;

namespace Macro
{

using Continuation = std::function<void(std::string &&)>;

/**
 * One macro-expand: "%%", "%_", "%-", or "%{" letter digits "r" delimiters "}".
 * Points into the term text, which must outlive it.
 */
class Expand
{
public:
    /**
     * Parses the expand at text (a "%"). With explanation the letters c, r and t
     * are allowed too. Upper-case letters are values that get URL-escaped.
     * Throws the syntax errors of macros.
     */
    Expand(const char *text, bool explanation);
    virtual ~Expand() = default;

    /// Its value for the record of domain, handed to continuation in a later loop step.
    void evaluate(Context &context, const std::string &domain, Continuation continuation) const;
    /// The digit, reverse and delimiter transformers (and the escaping of an upper-case letter), at once.
    void transform(std::string &&value, const Continuation &continuation) const;

    const char *data = nullptr;
    size_t length = 0;
    /// The lower-case letter; '%', '_' or '-' for the two-character escapes.
    char letter = 0;
    bool upper = false;
    uint32_t digits = 0;
    bool reverse = false;
    size_t delimiters = 0;

private:
    std::string value(Context &context, const std::string &domain) const;
};

/// The characters of a domain-spec in front of its domain-end, with the expands among them.
class String
{
public:
    /// Validates length characters at data; throws "non-printable character in macro" and the errors of Expand.
    String(const char *data, size_t length);
    String() = default;
    virtual ~String() = default;

    const char *data = nullptr;
    size_t length = 0;
    std::vector<Expand> expands;
};

/// Collects the values of a macro-string's expands; delivers the text when the last one arrived, then deletes itself.
class Result
{
public:
    Result(Continuation continuation) : continuation(std::move(continuation)) {}
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    virtual ~Result() { continuation(std::move(text)); }

    /// Must be called once per position; the last call deletes the object.
    void fill(size_t index, const std::string &value);

    std::string text;
    std::vector<size_t> positions;
    size_t pending = 0;
    Continuation continuation;
};

/// The dot-nibble form of an IPv6 address (macro letter i).
class Ipv6
{
public:
    explicit Ipv6(const DNS::Ip &address);
    virtual ~Ipv6() = default;

    const std::string &text() const { return _text; }

private:
    std::string _text;
};

} // namespace Macro
} // namespace Norvander::Dns::Spf2
