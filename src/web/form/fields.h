#pragma once
/*
 * Posted variables as the console's settings forms read them into the JSON they
 * store: a text that may be absent, and a decimal number that is stored exactly or refused.
 */
#include "database/refused.h"
#include "foundation/json/value.h"

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace Norvander::Httpd
{
class Variables;
}

namespace Web
{

/// The variable's text as a JSON string, JSON null when the form does not carry it.
Norvander::JSON::Value text(const Norvander::Httpd::Variables &variables, const char *name);

/// The variable's text, the empty text when the form does not carry it.
std::string posted(const Norvander::Httpd::Variables &variables, const char *name);

/// An object of each named variable's text, or null when the form lacks it, in the order named.
Norvander::JSON::Value texts(const Norvander::Httpd::Variables &variables, std::initializer_list<const char *> names);

/// What a request is refused for: answered 400 with its text.
using Refused = Database::Refused;

/**
 * A decimal number, exactly: an optional sign and digits, and nothing else. No variable and an empty text are 0;
 * any other text, or a number beyond 32 bits (`wide`: 64), is refused (`Refused`, naming `name`) rather than cut
 * or held to a nearer number.
 */
int32_t number(const char *text, const char *name = "a number");
int64_t wide(const char *text, const char *name = "a number");
int32_t number(const Norvander::Httpd::Variables &variables, const char *name);
/// A wider number within 32 bits; refused (`Refused`, naming `name`) beyond them.
int32_t narrow(int64_t value, const char *name);

/// A number as the database holds it, read as the settings groups read numbers: the base-10 prefix, 0 without
/// digits, held to 32 bits. For showing stored rows, never for what a request asks to store.
int32_t stored(const char *text);

/// A number a view looks rows up by, read as stored() reads (no variable is 0): what it names is found or not,
/// and nothing is stored from it.
int32_t looked(const Norvander::Httpd::Variables &variables, const char *name);

/// What `make` reads from a request's field `name`; a field it cannot read (a runtime error) is refused with the
/// reason, as a fault of the request.
template <typename Make> auto readable(const char *name, Make &&make) -> decltype(make())
{
    try
    {
        return make();
    }
    catch (const std::runtime_error &error)
    {
        throw Refused{std::string(name) + ": " + error.what()};
    }
}

/// Whether a pause's end is one the "paused" table holds: 0 (none) up to the last second of 32 bits.
bool expiry(int64_t seconds);

} // namespace Web
