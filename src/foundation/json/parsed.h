#pragma once
#include "foundation/json/value.h"

#include <cstddef>
#include <string>

namespace Norvander::JSON
{

/**
 * Strict parsing of one whole document. Throws std::runtime_error
 * ("extraneous characters at offset N", or the library's error text) when the
 * text holds anything but one document; empty, blank or cut-short text gives null.
 */
class Parsed
{
public:
    /// `size` 0 means up to the NUL.
    Parsed(const char *text, size_t size);
    explicit Parsed(const char *text) : Parsed(text, 0) {}
    explicit Parsed(const std::string &text);
    virtual ~Parsed() = default;

    /// Shares the parsed object.
    const Value &value() const { return _value; }
    operator const Value &() const { return _value; }

private:
    Value _value;
};

} // namespace Norvander::JSON
