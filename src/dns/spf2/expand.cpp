// The expansion of domain-specs and their macros for one check.
#include "dns/resolver/ip.h"
#include "dns/spf2/context.h"
#include "dns/spf2/domain.h"
#include "dns/spf2/macro.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace Norvander::Dns::Spf2
{

namespace Macro
{

// Writes each of the 16 bytes as two hex digits, high half first, with dots between all digits: a
// first byte of 0x20 starts the text with "2.0". That makes 32 digits and 31 dots, the 63
// characters reserved.
Ipv6::Ipv6(const DNS::Ip &address)
{
    static const char hex[] = "0123456789abcdef";
    _text.reserve(63);
    for (size_t index = 0; index < 16; ++index)
    {
        if (index > 0) _text += '.';
        _text += hex[address.data()[index] >> 4];
        _text += '.';
        _text += hex[address.data()[index] & 15];
    }
}

// Inserts one expanded value into the literal text, in whatever order the values arrive. Only
// later positions shift, as earlier ones lie in front of the insertion. For "%{l}.%{d}" the text
// starts as "." with positions 0 and 1; filling index 0 with "bob" moves the second position to 4.
// The last fill deletes the object.
void Result::fill(size_t index, const std::string &value)
{
    text.insert(positions[index], value);
    for (size_t later = index + 1; later < positions.size(); ++later)
        positions[later] += value.size();
    if (--pending == 0) delete this;
}

// The raw text of a letter, before parts are selected or characters escaped. The letter p and the
// fixed escapes are handled in `evaluate` and do not come through here.
std::string Expand::value(Context &context, const std::string &domain) const
{
    const std::string &sender = context.sender();
    size_t at = sender.find('@');
    switch (letter)
    {
    case 's':
        return sender;
    case 'l':
        // a sender without "@" (possible only in a blocking check) is all domain
        return at == std::string::npos || at == 0 ? "postmaster" : sender.substr(0, at);
    case 'o':
        return at == std::string::npos ? sender : sender.substr(at + 1);
    case 'd':
        return domain;
    case 'i':
        return context.client().version() == 6 ? Ipv6(context.client()).text()
                                               : std::string(DNS::Printable(context.client()).data());
    case 'h':
        return context.helo();
    case 'v':
        return context.client().version() == 6 ? "ip6" : "in-addr";
    case 'c':
        return DNS::Printable(context.client()).data();
    case 'r':
        return context.receiver();
    case 't':
        return std::to_string(time(nullptr));
    default:
        return {};
    }
}

// Hands the result to the continuation in a later loop step, even for the fixed texts, so a caller
// can start several expansions before the first one reports. The steps capture `this`, so the
// parsed term must outlive them. The fixed texts bypass `transform`.
void Expand::evaluate(Context &context, const std::string &domain, Continuation continuation) const
{
    switch (letter)
    {
    case '%':
        return context.tick([continuation]() { continuation("%"); });
    case '_':
        return context.tick([continuation]() { continuation(" "); });
    case '-':
        return context.tick([continuation]() { continuation("%20"); });
    case 'p':
        return context.domains([this, domain, continuation](const ValidatedDomains &domains)
                               { transform(domains.choose(domain), continuation); });
    default:
        return context.tick([this, &context, domain, continuation]()
                            { transform(value(context, domain), continuation); });
    }
}

void Expand::transform(std::string &&value, const Continuation &continuation) const
{
    // Without digits, "r" or delimiters the value stays as it is; otherwise it is split and joined
    // again with dots, whatever the separators were.
    if (digits != 0 || reverse || delimiters != 0)
    {
        // The delimiters stand directly before the closing brace: in "%{l1r-}", 7 characters long,
        // the one delimiter is at 7 - 1 - 1 = 5.
        std::string_view separators =
            delimiters == 0 ? std::string_view(".") : std::string_view(data + length - 1 - delimiters, delimiters);
        std::vector<std::string_view> parts;
        std::string_view rest(value);
        for (;;)
        {
            size_t end = rest.find_first_of(separators);
            parts.push_back(rest.substr(0, end));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        if (reverse) std::reverse(parts.begin(), parts.end());
        // Digits count from the right, after any reversal: "a.b.c" with 2 starts at part 3 - 2 = 1
        // and gives "b.c", reversed "b.a". A number not below the count of parts keeps them all.
        size_t first = digits != 0 && digits < parts.size() ? parts.size() - digits : 0;
        std::string joined;
        for (size_t index = first; index < parts.size(); ++index)
        {
            if (index > first) joined += '.';
            joined += parts[index];
        }
        while (!joined.empty() && joined.back() == '.')
            joined.pop_back();
        // Replaced only now, because the parts are views into the old value.
        value = std::move(joined);
    }
    if (upper)
    {
        // upper-case letters expand as the lower-case ones, then URL-escaped
        std::string escaped;
        for (unsigned char c : value)
        {
            if (isalnum(c) != 0 || strchr("-._~", c) != nullptr)
                escaped += static_cast<char>(c);
            else
            {
                // Room for "%", two hex digits and the terminator; "@" becomes "%40".
                char code[4];
                snprintf(code, sizeof code, "%%%02X", c);
                escaped += code;
            }
        }
        value = std::move(escaped);
    }
    continuation(std::move(value));
}

} // namespace Macro

namespace Domain
{

// Inserts at the front, so the order of arrival does not matter. Deleting the object is what
// delivers the name, as its destructor calls the continuation.
void Result::prepend(const std::string &part)
{
    text.insert(0, part);
    if (--pending == 0) delete this;
}

void Result::append(const std::string &part)
{
    text += part;
    if (--pending == 0) delete this;
}

namespace
{
/// Drops labels from the left until a name fits the 253 characters of a domain name.
std::string fitted(std::string &&name)
{
    // A name of 260 characters with a first label of 9 loses 10 with the dot and ends at 250. An
    // overlong name without a dot is left as it is.
    while (name.size() > 253)
    {
        size_t dot = name.find('.');
        if (dot == std::string::npos) break;
        name.erase(0, dot + 1);
    }
    return std::move(name);
}
} // namespace

void Spec::evaluate(Context &context, const std::string &domain, Macro::Continuation continuation) const
{
    auto *result = new Result([continuation = std::move(continuation)](std::string &&name)
                              { continuation(fitted(std::move(name))); });
    if (string.expands.empty())
    {
        std::string literal(string.data, string.length);
        context.tick([result, literal]() { result->prepend(literal); });
    }
    else
    {
        auto *macro = new Macro::Result([result](std::string &&text) { result->prepend(text); });
        const char *position = string.data;
        // The count, the literal text and all positions must be complete before a value is filled
        // in; otherwise the object could delete itself early or insert at a wrong place.
        macro->pending = string.expands.size();
        for (const Macro::Expand &expand : string.expands)
        {
            macro->text.append(position, expand.data);
            macro->positions.push_back(macro->text.size());
            position = expand.data + expand.length;
        }
        macro->text.append(position, string.data + string.length);
        for (size_t index = 0; index < string.expands.size(); ++index)
            string.expands[index].evaluate(context, domain,
                                           [macro, index](std::string &&value) { macro->fill(index, value); });
    }
    if (auto *expand = std::get_if<Macro::Expand>(&end.value))
        expand->evaluate(context, domain, [result](std::string &&value) { result->append(value); });
    else
    {
        // The label carries its own leading dot, so the halves join without a separator.
        std::string label(end.start, end.size());
        context.tick([result, label]() { result->append(label); });
    }
}

} // namespace Domain
} // namespace Norvander::Dns::Spf2
