#pragma once
/*
 * Values that the console's form handlers make from posted fields or hand back: a
 * point in time, a new REST token, and the answer of a row that was created or taken
 * over. Plain values, usable on any thread.
 */
#include "foundation/json/value.h"
#include "sql/statement.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::Httpd
{
class Variables;
}

namespace Web
{

/**
 * A UNIX time in seconds from the form: the field `name` as a decimal when posted;
 * else "<name>_date" and "<name>_time" read together as UTC ("2024-01-02" and
 * "03:04:05"), 0 when either is missing or both exceed 60 characters, now when they
 * cannot be read. It is filled into statements with all 64 bits.
 */
class DateTime
{
public:
    DateTime(const Norvander::Httpd::Variables &variables, const char *name);
    virtual ~DateTime() = default;

    int64_t value() const { return _value; }
    operator Norvander::Sql::BigInteger() const { return Norvander::Sql::BigInteger(_value); }

private:
    int64_t _value;
};

/// Fills `size` characters of digits and ASCII letters from OpenSSL's generator; throws
/// `Norvander::OpenSSL::Exception` with its reason when that fails.
void randomToken(char *token, size_t size);

/// A new random token of `Length` digits and ASCII letters.
template <size_t Length> class RandomToken
{
public:
    RandomToken() { randomToken(_text, Length); }
    virtual ~RandomToken() = default;

    const char *c_str() const { return _text; }
    std::string str() const { return std::string(_text, Length); }

private:
    char _text[Length + 1] = {};
};

/// {"id": id, "result": "created"}, or {"id": id, "result": "stolen", "from": former owner}.
class ResultData : public Norvander::JSON::Value
{
public:
    explicit ResultData(uint64_t id);
    ResultData(uint64_t id, uint64_t from);
};

} // namespace Web
