/*
 * Reads one value from the start of the input, trying a quoted string first and a plain token
 * next, and reports the input bytes used.
 */
#include "mime/authenticationvalue.h"

#include "mime/quotedstring.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace Norvander::Mime
{

namespace
{
bool tokenByte(char c)
{
    auto byte = static_cast<unsigned char>(c);
    if (isspace(byte) || iscntrl(byte)) return false;
    return strchr("()<>[]:;@\\\"/?= ", c) == nullptr;
}
} // namespace

AuthenticationValue::AuthenticationValue(std::string &out, const char *data, size_t size)
{
    QuotedString quoted(data, size);
    if (quoted.size > 0)
    {
        out = std::move(quoted.value);
        this->size = quoted.size;
        return;
    }
    // For "example.org; spf=pass" this stops at the semicolon with a size of 11.
    while (this->size < size && tokenByte(data[this->size]))
        ++this->size;
    if (this->size == 0) throw std::runtime_error("Value requires at least one valid character");
    out.assign(data, this->size);
}

} // namespace Norvander::Mime
