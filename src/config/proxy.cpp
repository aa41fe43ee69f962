/*
 * Looks up option texts and converts them by rules that the configuration sections share. Each
 * typed reader first gets the text or its fallback and then parses it, so a fallback goes through
 * the same conversion as a configured value. Numbers are read leniently, while booleans and cipher
 * lists throw on text they cannot accept.
 */
#include "config/proxy.h"

#include "foundation/toolbox/datasize.h"
#include "foundation/toolbox/options.h"
#include "openssl/sslcontext.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace Config
{

const std::string &Proxy::get(const char *name) const
{
    return _options.get(name);
}

std::string Proxy::get(const char *name, const std::string &fallback) const
{
    return _options.get(name, fallback);
}

bool Proxy::contains(const char *name) const
{
    return _options.contains(name);
}

// Being given decides, not having a value: an earlier name given with an empty text wins over a
// later one with content.
std::string Proxy::first(std::initializer_list<const char *> names, const std::string &fallback) const
{
    for (const char *name : names)
        if (_options.contains(name)) return _options.get(name);
    return fallback;
}

long integer(const std::string &text)
{
    // strtol saturates at LONG_MIN/LONG_MAX, which every section's clamps then bound
    return strtol(text.c_str(), nullptr, 10);
}

long Proxy::integer(const char *name, const char *fallback) const
{
    return Config::integer(get(name, fallback));
}

double Proxy::number(const char *name, const char *fallback) const
{
    return strtod(get(name, fallback).c_str(), nullptr);
}

uint64_t Proxy::size(const char *name, const char *fallback) const
{
    // The sign is tested on the leading number alone, so "-1MB" ends as 0 before the unit is
    // looked at.
    std::string text = get(name, fallback);
    // a negative number in front of a unit would wrap to a huge count
    if (strtod(text.c_str(), nullptr) < 0) return 0;
    return Norvander::Toolbox::DataSize(text).bytes();
}

bool boolean(const char *name, const std::string &text)
{
    for (const char *yes : {"1", "yes", "true", "on"})
        if (strcasecmp(text.c_str(), yes) == 0) return true;
    for (const char *no : {"0", "no", "false", "off", ""})
        if (strcasecmp(text.c_str(), no) == 0) return false;
    // Only a text that is a number to its last character counts: "2" is true, "00" is false, "2x"
    // throws. errno is cleared first because strtoll sets it on failure but does not reset it.
    char *end = nullptr;
    errno = 0;
    long long number = strtoll(text.c_str(), &end, 10);
    // A number out of range is certainly not zero, so it is true.
    if (end != text.c_str() && *end == '\0') return errno == ERANGE || number != 0;
    throw std::runtime_error(std::string(name) + " needs a boolean value (yes/no, true/false, on/off, 1/0)");
}

bool Proxy::boolean(const char *name, const char *fallback) const
{
    return Config::boolean(name, get(name, fallback));
}

size_t Proxy::argc() const
{
    return _options.argc();
}

const std::string &Proxy::arg(unsigned int index) const
{
    return _options.arg(index);
}

// An unset key returns early as empty, without asking OpenSSL. Otherwise the list is returned
// unchanged once no element of it is refused.
std::string ciphers(const Proxy &proxy, const char *name)
{
    std::string text = proxy.get(name);
    if (text.empty()) return text;
    // OpenSSL passes over a name it does not know as long as another one selects something: the operator meant
    // every name of the list
    const std::string refused = Norvander::OpenSSL::SslContext::refusedCiphers(text.c_str());
    if (!refused.empty())
        throw std::runtime_error(std::string(name) + ": OpenSSL selects no cipher by \"" + refused + "\"");
    return text;
}

} // namespace Config
