/*
 * Sorts the embedded list into exact rules and rules with a "*", then answers in three layers:
 * match() picks the deciding rule, suffix() turns it into the text of the public suffix, and
 * organization() finds the label in front of that text. The sets hold pointers, not text, so the
 * embedded block and the strings in _converted must stay where they are for the life of the
 * instance. A suffix may point into the list or into the caller's name, an organisational domain
 * only into the name.
 */
#include "dns/publicsuffixes.h"

#include "dynamic/idn.h"

#include <fnmatch.h>
#include <idna.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace Norvander::Dns
{

// In the source generated from the list at build time.
extern const unsigned char publicSuffixList[];
extern const size_t publicSuffixListSize;

namespace
{
bool international(const char *text)
{
    // The cast matters where plain char is signed: a UTF-8 byte would be negative there and never
    // reach 0x80.
    for (; *text != '\0'; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return true;
    return false;
}
} // namespace

SplittedDomain::SplittedDomain(const char *name)
{
    // "mail.example.com" gives itself, "example.com" and "com". Each entry runs to the end of the
    // name, so a trailing dot stays part of it.
    _positions.push_back(name);
    for (const char *c = name; *c != '\0'; ++c)
    {
        if (*c != '.') continue;
        if (c[1] == '.' || c[1] == '\0') break;
        _positions.push_back(c + 1);
    }
}

PublicSuffixes::Suffix::Suffix(const char *line) : _exception(line[0] == '!')
{
    _name = _exception ? line + 1 : line;
    _size = strlen(_name);
}

bool PublicSuffixes::Order::operator()(const Suffix &a, const Suffix &b) const
{
    // Length comes first, so the text comparison sees equal lengths and a reverse walk meets the
    // longest rules first. The exception mark is not compared: of two rules with the same name,
    // the set keeps the one added first.
    if (a.size() != b.size()) return a.size() < b.size();
    return strncasecmp(a.name(), b.name(), a.size()) < 0;
}

const PublicSuffixes &PublicSuffixes::instance()
{
    static const PublicSuffixes object(reinterpret_cast<const char *>(publicSuffixList), publicSuffixListSize);
    return object;
}

PublicSuffixes::PublicSuffixes(const char *block, size_t size)
{
    // The lines are zero-terminated, so strlen + 1 leads to the next one.
    for (const char *line = block, *end = block + size; line < end; line += strlen(line) + 1)
    {
        if (line[0] == '\0' || line[0] == '/') continue;
        add(line);
        if (const char *ascii = aLabels(line)) add(ascii);
    }
}

const char *PublicSuffixes::aLabels(const char *line)
{
    // Without libidn no host name can be built at all; a rule that it cannot convert has no A-label form.
    if (!international(line) || !LibIDN::valid()) return nullptr;
    const bool exception = line[0] == '!';
    char *converted = nullptr;
    // The "!" is not part of the name, so it is left out of the conversion and put back in front
    // afterwards.
    if (LibIDN::idna_to_ascii_8z(line + (exception ? 1 : 0), &converted, IDNA_ALLOW_UNASSIGNED) != IDNA_SUCCESS)
    {
        free(converted);
        return nullptr;
    }
    std::string rule = exception ? "!" : "";
    rule.append(converted);
    // A deque does not move its elements on push_back, so the c_str() pointers held by earlier
    // rules stay valid.
    _converted.push_back(std::move(rule));
    free(converted);
    return _converted.back().c_str();
}

void PublicSuffixes::add(const char *line)
{
    if (strchr(line, '*') != nullptr)
        _wildcards.emplace(line);
    else
        _exact.emplace(line);
}

const PublicSuffixes::Suffix *PublicSuffixes::match(const char *name) const
{
    const Suffix *found = nullptr;
    const SplittedDomain split(name);
    for (const char *candidate : split.positions())
    {
        auto exact = _exact.find(Suffix(candidate, strlen(candidate)));
        if (exact != _exact.end())
        {
            if (exact->exception()) return &*exact;
            if (found == nullptr) found = &*exact;
            continue;
        }
        // The first rule found stays; from then on the walk only looks for an exception.
        if (found != nullptr) continue;
        // Longest first: where wildcard rules nest (*.customer-oci.com, *.oci.customer-oci.com)
        // the one with more labels prevails, as for every rule of the list.
        for (auto wildcard = _wildcards.rbegin(); wildcard != _wildcards.rend(); ++wildcard)
        {
            if (fnmatch(wildcard->name(), candidate, FNM_NOESCAPE | FNM_PERIOD | FNM_CASEFOLD) != 0) continue;
            found = &*wildcard;
            break;
        }
    }
    return found;
}

const char *PublicSuffixes::suffix(const char *name) const
{
    const Suffix *rule = match(name);
    if (rule == nullptr) return nullptr;
    if (rule->exception())
    {
        // An exception's public suffix is the rule without its first label: "!city.kobe.jp" gives
        // "kobe.jp".
        const char *dot = strchr(rule->name(), '.');
        return dot == nullptr ? nullptr : dot + 1;
    }
    const char *star = strchr(rule->name(), '*');
    if (star == nullptr) return rule->name();

    // The label that "*" stood for, with the fixed part of the rule after it.
    const size_t fixed = strlen(star + 1), length = strlen(name);
    if (fixed > length || strcasecmp(name + length - fixed, star + 1) != 0) return nullptr;
    // fnmatch lets "*" span several labels, so only the last label before the fixed part is taken.
    // For "a.b.ck" under "*.ck" the fixed part is ".ck", and the result is "b.ck".
    const char *position = name + length - fixed, *label = name;
    for (const char *c = name; c < position; ++c)
        if (*c == '.') label = c + 1;
    return label;
}

const char *PublicSuffixes::organization(const char *name) const
{
    const char *suffix = this->suffix(name);
    if (suffix == nullptr) return nullptr;
    // A name given as a pattern keeps its "*" label in front of the organisational domain.
    if (strncmp(suffix, "*.", 2) == 0 && strchr(suffix + 2, '*') == nullptr) suffix += 2;

    const size_t length = strlen(name), size = strlen(suffix);
    if (size > length) return nullptr;
    // Only the suffix's length is used. For "mail.example.co.uk" and "co.uk" it is 18 - 5 = 13;
    // the dot before offset 13 ends the label at offset 5, so the result is "example.co.uk". A
    // name that is itself the suffix gives 0, which no dot leads to, hence null.
    const size_t position = length - size;
    const char *label = name;
    for (const char *dot = strchr(name, '.'); dot != nullptr; dot = strchr(dot + 1, '.'))
    {
        if (dot == label) return nullptr;
        const auto next = static_cast<size_t>(dot + 1 - name);
        if (next == position) return label;
        // The position was passed without meeting a label start, so the suffix does not begin at a
        // label.
        if (next > position) return nullptr;
        label = dot + 1;
    }
    return nullptr;
}

} // namespace Norvander::Dns
