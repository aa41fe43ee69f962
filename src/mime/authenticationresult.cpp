/*
 * Parses one entry of an Authentication-Results value, writes it back and looks up its properties
 * by name. The constructor moves a cursor over the bytes, each token parser reporting how far to
 * advance, while the member size follows behind and marks what has been accepted. After the
 * method, version, result and reason, a loop collects properties until the entry ends. Encoding
 * keeps the same order, so an entry begins with the ';' that parsing requires.
 */
#include "mime/authenticationresult.h"

#include "foundation/filter/wordwrap.h"
#include "mime/authenticationkeyword.h"
#include "mime/authenticationtext.h"
#include "mime/authenticationvalue.h"
#include "mime/capabilities.h"
#include "mime/digit.h"
#include "mime/mess.h"
#include "mime/require.h"
#include "mime/whitespace.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <strings.h>

namespace Norvander::Mime
{

AuthenticationResult::AuthenticationResult(const char *data, size_t size, bool strict)
{
    size_t position = 0;
    auto skip = [&] { position += Whitespace(data + position, size - position, true).size; };
    auto keyword = [&](std::string &out)
    { position += AuthenticationKeyword(out, data + position, size - position).size; };
    auto require = [&](char c) { position += Require(data + position, size - position, c).size; };

    skip();
    require(';');
    skip();
    keyword(method);
    skip();
    if (position < size && data[position] == '/')
    {
        ++position;
        skip();
        Digit digits(data + position, size - position);
        if (digits.size == 0) throw std::runtime_error("No method version number provided, while a '/' is present.");
        version = digits.value;
        position += digits.size;
    }
    skip();
    require('=');
    skip();
    keyword(result);
    skip();

    // Seven bytes are the six letters plus at least one more, as an '=' has to follow.
    if (size - position >= 7 && memcmp(data + position, "reason", 6) == 0)
    {
        position += 6;
        skip();
        require('=');
        skip();
        size_t start = position;
        position += AuthenticationValue(reason, data + position, size - position).size;
        // Looking for the '=' means skipping white space first, so both ends of the value are
        // remembered: start to read it again as a property, end to leave the white space
        // uncounted.
        size_t end = position;
        skip();
        if (position < size && data[position] == '=')
        {
            // "reason" began a property after all ("reason= header.d=..." has no reason value)
            reason.clear();
            position = start;
        }
        else
            position = end;
    }

    // `size` stops after the last property: white space behind it belongs to whatever follows
    this->size = position;
    while (position < size)
    {
        try
        {
            skip();
        }
        catch (const std::runtime_error &)
        {
            // an unfinished comment: the value parser decides what becomes of the rest
            break;
        }
        if (position >= size) break;
        try
        {
            // The property is a local and the cursor moves only once it is complete, so a failed
            // parse leaves both the list and the position as they were.
            AuthenticationProperty property(data + position, size - position);
            position += property.size;
            properties.push_back(std::move(property));
            this->size = position;
            continue;
        }
        catch (const std::runtime_error &)
        {
            // A ';' here opens the next entry, which is a normal end even in strict mode.
            if (data[position] == ';') break;
        }
        uint64_t word = Mess(data + position, size - position, " ").size;
        // Strict refuses a word that is no property; otherwise the word is stepped over and
        // counted in size, so properties behind it are still found.
        if (strict && word > 0) throw std::runtime_error("malformed authentication result");
        // When the ';' comes before the end of the word, the entry ends inside it. The loop then
        // stops without counting that piece.
        if (Mess(data + position, size - position, ";").size < word) break;
        position += word;
        this->size = position;
    }
}

AuthenticationResult::AuthenticationResult(const char *method, const char *result) : method(method), result(result) {}

uint64_t AuthenticationResult::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    uint64_t total = result->append("; ", 2, true);
    total += result->append(method.data(), method.size(), persistent);
    // Version 1 is implied and left out: "dkim=pass", but "dkim/2=pass" for version 2.
    if (version != 1)
    {
        total += result->append("/", 1, true);
        // The number's text is a temporary that is gone after this statement, so it must not be
        // passed as persistent.
        total += result->append(std::to_string(version));
    }
    total += result->append("=", 1, true);
    total += result->append(this->result.data(), this->result.size(), persistent);
    if (!reason.empty())
    {
        total += result->append(" reason=", 8, true);
        total += AuthenticationText(reason).write(result, persistent);
    }
    for (const AuthenticationProperty &property : properties)
    {
        // The test stands before the space, or a property that writes nothing would still leave
        // one behind.
        if (property.kind == 0 || property.text.empty()) continue;
        total += result->append(" ", 1, true);
        total += property.encode(capabilities, result, persistent);
    }
    return total;
}

uint64_t AuthenticationResult::encode(const Capabilities &capabilities, Filter::LineLength *result,
                                      bool persistent) const
{
    Filter::WordWrap wrap(result, capabilities.lengths);
    uint64_t total = encode(capabilities, static_cast<Filter::Result *>(&wrap), persistent);
    // Flushing has to follow the last append and precede the return, because the wrapper ends with
    // this function.
    wrap.flush();
    return total;
}

uint64_t AuthenticationResult::encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const
{
    return encode(capabilities, static_cast<Filter::Result *>(result), persistent);
}

// Finds a property by its full name without regard to case, so "Header.D" matches ptype "header"
// and property "d". The first match wins when there are duplicates. An empty string means no match
// or a property with empty text; name must not be null.
std::string AuthenticationResult::operator[](const char *name) const
{
    size_t length = strlen(name);
    for (const AuthenticationProperty &property : properties)
    {
        // For "header.d" the sum is 6 + 1 + 1 = 8. Equal lengths keep the index and the offset
        // into name below within the string, and rule out a match on a mere prefix.
        if (property.ptype.size() + 1 + property.property.size() != length) continue;
        if (strncasecmp(name, property.ptype.data(), property.ptype.size()) != 0) continue;
        if (name[property.ptype.size()] != '.') continue;
        if (strncasecmp(name + property.ptype.size() + 1, property.property.data(), property.property.size()) == 0)
            return property.text;
    }
    return {};
}

} // namespace Norvander::Mime
