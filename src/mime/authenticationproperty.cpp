/*
 * Reads, classifies and writes one "ptype.property=value" item. Apart from the default one, the
 * constructors end in parse(), which tries local@domain, then a domain, then plain text, and
 * records the outcome in kind. Encoding chooses the stored parts by that kind, and the line-length
 * and word-wrap forms both lead to the one for Filter::Result.
 */
#include "mime/authenticationproperty.h"

#include "foundation/filter/escape.h"
#include "foundation/filter/wordwrap.h"
#include "mime/authenticationdomainpart.h"
#include "mime/authenticationkeyword.h"
#include "mime/authenticationtext.h"
#include "mime/authenticationvalue.h"
#include "mime/capabilities.h"
#include "mime/localpart.h"
#include "mime/require.h"
#include "mime/whitespace.h"

#include <cctype>
#include <stdexcept>

namespace Norvander::Mime
{

AuthenticationProperty::AuthenticationProperty(const char *data, size_t size)
{
    size_t position = 0;
    auto skip = [&] { position += Whitespace(data + position, size - position, true).size; };
    skip();
    position += AuthenticationKeyword(ptype, data + position, size - position).size;
    skip();
    position += Require(data + position, size - position, '.').size;
    skip();
    position += AuthenticationKeyword(property, data + position, size - position).size;
    skip();
    position += Require(data + position, size - position, '=').size;
    skip();
    // parse() adds to size, so the length of the prefix goes in first: for "header.d=example.org"
    // that is 9, and the 11 bytes of the domain make it 20.
    this->size = position;
    parse(data + position, size - position, false);
}

AuthenticationProperty::AuthenticationProperty(std::string ptype, std::string property, const std::string &value)
    : ptype(std::move(ptype)), property(std::move(property))
{
    parse(value.data(), value.size(), true);
}

AuthenticationProperty::AuthenticationProperty(const char *ptype, const char *property, const char *value)
    : AuthenticationProperty(std::string(ptype), std::string(property), std::string(value == nullptr ? "" : value))
{
}

void AuthenticationProperty::parse(const char *data, size_t size, bool strict)
{
    try
    {
        LocalPart part(data, size);
        size_t position = part.size;
        position += Require(data + position, size - position, '@').size;
        AuthenticationDomainPart host(data + position, size - position);
        position += host.size;
        if (strict && position < size) throw std::runtime_error("trailing bytes");
        // The members change only after every check of this form has passed, so a failed attempt
        // leaves nothing for the next one to undo.
        kind = 2;
        local = std::move(part.text);
        domain = std::move(host.text);
        text = AuthenticationText(local).str() + "@" + domain;
        this->size += position;
        return;
    }
    catch (const std::runtime_error &)
    {
        // not an address: try a domain
    }
    // A leading '@' is stepped over here and counted again through start when size is advanced.
    size_t start = size > 0 && data[0] == '@' ? 1 : 0;
    try
    {
        AuthenticationDomainPart host(data + start, size - start);
        if (strict && start + host.size < size) throw std::runtime_error("trailing bytes");
        kind = start == 1 ? 3 : 4;
        domain = std::move(host.text);
        text = (start == 1 ? "@" : "") + domain;
        this->size += start + host.size;
        return;
    }
    catch (const std::runtime_error &)
    {
        // neither: a plain value
    }
    text.clear();
    kind = 1;
    if (strict)
    {
        value.assign(data, size);
        this->size += size;
    }
    else
    {
        size_t position = start + AuthenticationValue(value, data + start, size - start).size;
        // A folded header puts CR LF or a tab behind a value, and a comment may follow it directly.
        if (position < size && data[position] != ';' && data[position] != '(' &&
            !isspace(static_cast<unsigned char>(data[position])))
            throw std::runtime_error("not parsable as value");
        this->size += position;
    }
    text = value;
}

uint64_t AuthenticationProperty::encode(const Capabilities &, Filter::Result *result, bool persistent) const
{
    // AuthenticationResult::encode makes the same test before it writes the separating space, so
    // the two must stay in step.
    if (kind == 0 || text.empty()) return 0;
    uint64_t total = result->append(ptype.data(), ptype.size(), persistent);
    // Literals live as long as the program and can be passed as persistent; the member strings
    // live only as long as this object and follow the caller's flag.
    total += result->append(".", 1, true);
    total += result->append(property.data(), property.size(), persistent);
    total += result->append("=", 1, true);
    switch (kind)
    {
    case 1:
        return total + AuthenticationText(value).write(result, persistent);
    case 2:
        total += AuthenticationText(local).write(result, persistent);
        total += result->append("@", 1, true);
        return total + result->append(domain.data(), domain.size(), persistent);
    case 3:
        // Kind 3 is an '@' followed by exactly what kind 4 writes, hence the fall through.
        total += result->append("@", 1, true);
        [[fallthrough]];
    default:
        return total + result->append(domain.data(), domain.size(), persistent);
    }
}

uint64_t AuthenticationProperty::encode(const Capabilities &capabilities, Filter::LineLength *result,
                                        bool persistent) const
{
    Filter::WordWrap wrap(result, capabilities.lengths);
    uint64_t total = encode(capabilities, static_cast<Filter::Result *>(&wrap), persistent);
    // The wrapper is local, so whatever it still holds must go out before it is destroyed.
    wrap.flush();
    return total;
}

uint64_t AuthenticationProperty::encode(const Capabilities &capabilities, Filter::WordWrap *result,
                                        bool persistent) const
{
    // The cast selects the Filter::Result overload; without it this function would call itself
    // without end.
    return encode(capabilities, static_cast<Filter::Result *>(result), persistent);
}

} // namespace Norvander::Mime
