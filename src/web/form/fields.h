#pragma once
/*
 * Posted variables as the console's settings forms read them into the JSON they
 * store: a text that may be absent, and a decimal number.
 */
#include "foundation/json/value.h"

#include <cstdint>
#include <initializer_list>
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

/**
 * A decimal number as strtol reads it (leading blanks and a sign, up to the first
 * other byte; no number and no variable are 0), held to the 32-bit range so that
 * a long text never wraps into another number.
 */
int32_t number(const char *text);
int32_t number(const Norvander::Httpd::Variables &variables, const char *name);
/// A wider number held to the 32-bit range: the nearest end for one beyond it, never a wrapped one.
int32_t held(int64_t value);

/// Whether a pause's end is one the "paused" table holds: 0 (none) up to the last second of 32 bits.
bool expiry(int64_t seconds);

} // namespace Web
