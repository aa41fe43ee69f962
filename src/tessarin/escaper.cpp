/*
 * Keeps the table of escapers by name and the built-in ones in it. Constructing an Escaper with a
 * name enters it in the table, and get() first makes sure the built-ins exist, then searches. The
 * table holds plain pointers and destruction removes none, so a registered escaper must outlive
 * the lookups.
 */
#include "tessarin/escaper.h"

#include "tessarin/openssl.h"

#include <functional>
#include <map>

namespace Tessarin::Internal
{

namespace
{

// Kept apart from escapers(), because the constructors run there write to this map while that
// function's own static is still being initialised.
std::map<std::string, const Escaper *, std::less<>> &registry()
{
    static std::map<std::string, const Escaper *, std::less<>> escapers;
    return escapers;
}

struct Escapers
{
    NullEscaper null{"null"};
    HtmlEscaper html{"html"};
    JsonEscaper json{"json"};
    UrlEscaper url{"url"};
    Base64Escaper base64{OpenSSL::instance().available() ? "base64" : nullptr};
};

// Built on first use, so a static initialiser elsewhere may already look escapers up.
const Escapers &escapers()
{
    static const Escapers escapers;
    return escapers;
}

[[maybe_unused]] const Escapers &atStart = escapers();

} // namespace

Escaper::Escaper(const char *name)
{
    if (name != nullptr) registry()[name] = this;
}

int Escaper::hexadecimal(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const Escaper *Escaper::get(std::string_view name)
{
    const Escapers &builtin = escapers();
    const auto &known = registry();
    const auto found = known.find(name);
    return found == known.end() ? &builtin.null : found->second;
}

} // namespace Tessarin::Internal
