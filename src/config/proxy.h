#pragma once
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace Norvander::Toolbox
{
class Options;
}

namespace Config
{

/**
 * The read view over the filled option reader from which every section is
 * built, with the value rules shared by all sections. Errors name the key,
 * never the value: values may hold passwords.
 */
class Proxy
{
public:
    explicit Proxy(const Norvander::Toolbox::Options &options) : _options(options) {}
    virtual ~Proxy() = default;

    /// The text, empty when not given.
    const std::string &get(const char *name) const;
    /// The text when given (even empty), else the fallback.
    std::string get(const char *name, const std::string &fallback) const;
    /// Whether any source gave the key (a switch: whether it is set).
    bool contains(const char *name) const;

    /// The first of several names for one setting that was given, else the fallback.
    std::string first(std::initializer_list<const char *> names, const std::string &fallback) const;

    /// Base 10 from the start of the text (leading blanks skipped); 0 when it holds no number, saturated at the limits.
    long integer(const char *name, const char *fallback) const;
    /// A decimal number from the start of the text; 0 when it holds none.
    double number(const char *name, const char *fallback) const;
    /// A data size ("1MB", "1.5 gb"); negative sizes are 0.
    uint64_t size(const char *name, const char *fallback) const;
    /// "1", "yes", "true", "on" (any case) or a non-zero number; "0", "no", "false", "off" or empty; else refused.
    bool boolean(const char *name, const char *fallback) const;
    /// Strict address parsing is on exactly when the value is "strict", the default.
    bool strict(const char *name) const { return get(name, "strict") == "strict"; }

    /// The positional arguments of the command line (without the program name).
    size_t argc() const;
    const std::string &arg(unsigned int index) const;

    const Norvander::Toolbox::Options &options() const { return _options; }

private:
    const Norvander::Toolbox::Options &_options;
};

/// Runs parse, and puts the key in front of the text of what it throws (the value stays out: it may be secret).
template <typename Parse> auto named(const char *name, Parse &&parse)
{
    try
    {
        return parse();
    }
    catch (const std::exception &error)
    {
        throw std::runtime_error(std::string(name) + ": " + error.what());
    }
}

/// The OpenSSL cipher string of a key ("smtp-ciphers", "www-ciphers"), empty when not set; throws naming the key
/// when an element of it selects no cipher.
std::string ciphers(const Proxy &proxy, const char *name);

/// Reads a text by the rules of Proxy::integer.
long integer(const std::string &text);
/// Reads a text by the rules of Proxy::boolean; throws naming the key.
bool boolean(const char *name, const std::string &text);

} // namespace Config
