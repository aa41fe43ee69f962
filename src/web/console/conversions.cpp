/*
 * Turns posted fields into a UNIX time, makes random token text and builds the small JSON answers
 * for a created or taken-over row. DateTime gets its value from readTime() once, at construction,
 * and RandomToken has randomToken() fill its own buffer. Nothing is shared between calls.
 */
#include "web/console/conversions.h"
#include "web/form/fields.h"

#include "foundation/toolbox/datetime.h"
#include "httpd/variables.h"
#include "openssl/exception.h"
#include "openssl/openssl.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Web
{

namespace
{

int64_t readTime(const Norvander::Httpd::Variables &variables, const char *name)
{
    // A posted plain field wins, and the _date and _time pair is then not looked at.
    if (const char *seconds = variables.get(name)) return wide(seconds, name);
    std::string prefix(name);
    const char *date = variables.get((prefix + "_date").c_str());
    const char *time = variables.get((prefix + "_time").c_str());
    if (date == nullptr || time == nullptr) return 0;
    // A combined length of 60 still passes; 61 gives 0. "2024-01-02" and "03:04:05" are 18
    // together and are joined with a space, which gives 1704164645.
    if (std::strlen(date) + std::strlen(time) > 60) return 0;
    // an unreadable text is the current time
    return static_cast<int64_t>(Norvander::Toolbox::DateTime((std::string(date) + " " + time).c_str()).time());
}

} // namespace

DateTime::DateTime(const Norvander::Httpd::Variables &variables, const char *name) : _value(readTime(variables, name))
{
}

// `token` must have room for size + 1 characters, because the terminator is written at
// token[size]; RandomToken reserves Length + 1.
void randomToken(char *token, size_t size)
{
    static constexpr char alphabet[] = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static_assert(sizeof alphabet - 1 == 62);
    std::vector<unsigned char> bytes(size);
    // The result is checked before any byte is used: on failure the exception leaves `token`
    // unwritten.
    if (Norvander::OpenSSL::RAND_bytes(bytes.data(), static_cast<int>(size)) != 1)
        throw Norvander::OpenSSL::Exception(Norvander::OpenSSL::ERR_get_error());
    // The remainder picks the character: byte 10 gives index 10, 'a', and byte 72 gives the same,
    // as 72 - 62 = 10.
    for (size_t i = 0; i < size; ++i)
        token[i] = alphabet[bytes[i] % 62];
    token[size] = '\0';
}

ResultData::ResultData(uint64_t id) : Value(fjson_type_object)
{
    set("id", Value(id));
    set("result", Value("created"));
}

// `from` is the id of the former owner, and `id` that of the row itself.
ResultData::ResultData(uint64_t id, uint64_t from) : Value(fjson_type_object)
{
    set("id", Value(id));
    set("result", Value("stolen"));
    set("from", Value(from));
}

} // namespace Web
