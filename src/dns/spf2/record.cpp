/*
 * Turns the text of a policy into terms and rejects what does not follow the syntax. Terms copies
 * the text, cuts it at the spaces and builds one Term from each token; Term picks the mechanism or
 * modifier by its keyword and hands it the rest of the token. The constructors read on from there
 * and throw when characters are left over, so a Terms object that exists was parsed completely.
 * Because the parsed parts point into the copied text, it must not be changed or reallocated once
 * the first term is built.
 */
#include "dns/spf2/record.h"

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace Norvander::Dns::Spf2
{

namespace
{

[[noreturn]] void error(const char *text)
{
    throw std::runtime_error(text);
}

/// The domain-spec behind ":" or "=" at text, which must use every remaining character.
Domain::Spec whole(const char *text, const char *trailing)
{
    Domain::Spec spec(text);
    // size is the number of characters the spec used, so the next one must be the end of the
    // token.
    if (text[spec.size()] != '\0') error(trailing);
    return spec;
}

/// The domain-spec of a term that needs one.
Domain::Spec required(const char *text, const char *missing, const char *trailing)
{
    // Testing for NUL first keeps text + 1 from pointing past the end of the token.
    if (*text == '\0') error(missing);
    return whole(text + 1, trailing);
}

} // namespace

namespace Mechanism
{

// Both arguments are optional, but their order is fixed: ":" with a domain-spec, then "/" with a
// prefix.
A::A(char qualifier, const char *text, const char *trailing) : Base(qualifier)
{
    if (*text == '\0') return;
    if (*text == ':')
    {
        spec.emplace(text + 1);
        // Steps over the colon and the spec: for ":example.org/24" a spec of 11 characters moves
        // text by 12, onto the slash.
        text += 1 + spec->size();
        if (*text == '\0') return;
    }
    prefix.emplace(text);
    if (text[prefix->consumed] != '\0') error(trailing);
}

Mx::Mx(char qualifier, const char *text) : Base(qualifier)
{
    // The arguments of mx have the same syntax as those of a, so a temporary A parses them and
    // gives them away.
    A arguments(qualifier, text, "trailing bytes in mechanism mx");
    spec = std::move(arguments.spec);
    prefix = std::move(arguments.prefix);
}

Ptr::Ptr(char qualifier, const char *text) : Base(qualifier)
{
    // Term lets only NUL or ":" through to here; without a spec the evaluation uses the current
    // domain.
    if (*text == ':') spec.emplace(whole(text + 1, "trailing bytes in mechanism ptr"));
}

Exists::Exists(char qualifier, const char *text)
    : Base(qualifier), spec(required(text, "value missing for mechanism exists", "trailing bytes in mechanism exists"))
{
}

Include::Include(char qualifier, const char *text)
    : Base(qualifier),
      spec(required(text, "value missing for mechanism include", "trailing bytes in mechanism include"))
{
}

} // namespace Mechanism

namespace Modifier
{

Redirect::Redirect(const char *text)
    : spec(required(text, "value missing for modifier redirect", "trailing bytes in modifier redirect"))
{
}

Exp::Exp(const char *text) : spec(required(text, "value missing for modifier exp", "trailing bytes in modifier exp")) {}

Unknown::Unknown(const char *token)
{
    const char *equals = strchr(token, '=');
    // An "=" in first place would mean an empty name.
    if (equals == nullptr || equals == token) error("missing '=' for unknown modifier");
    if (isalpha(static_cast<unsigned char>(*token)) == 0) error("unknown-modifier does not start with alpha");
    for (const char *position = token + 1; position < equals; ++position)
    {
        // The character functions need a value in the range of unsigned char; a plain char above
        // 0x7f could be negative.
        auto c = static_cast<unsigned char>(*position);
        if (isalnum(c) == 0 && strchr("_-.", c) == nullptr) error("syntax error in modifier name");
    }
    // Built for its checks alone: a bad macro in the value throws, and the object is then dropped.
    Macro::String value(equals + 1, strlen(equals + 1));
}

} // namespace Modifier

namespace Record
{

Term::Term(const char *token)
{
    char qualifier = 0;
    // strchr also finds the terminating NUL, so an empty token has to be excluded first.
    if (*token != '\0' && strchr("+-?~", *token) != nullptr) qualifier = *token++;
    // the keyword matches when the character behind it is NUL or one of the allowed ones
    auto keyword = [token](const char *name, const char *allowed) -> const char *
    {
        size_t length = strlen(name);
        if (strncasecmp(token, name, length) != 0) return nullptr;
        char next = token[length];
        // Looking at the next character keeps "a" from taking "all": the "l" is not allowed there.
        // A name such as "a=x" fails the test too and ends up as an unknown modifier.
        return next == '\0' || strchr(allowed, next) != nullptr ? token + length : nullptr;
    };
    if (const char *rest = keyword("a", ":/"))
        value.emplace<Mechanism::A>(qualifier, rest, "trailing bytes in mechanism a"), kind = a;
    else if ((rest = keyword("mx", ":/")))
        value.emplace<Mechanism::Mx>(qualifier, rest), kind = mx;
    else if ((rest = keyword("ptr", ":")))
        value.emplace<Mechanism::Ptr>(qualifier, rest), kind = ptr;
    else if ((rest = keyword("ip4", ":")))
        value.emplace<Mechanism::Ip<Cidr::Ip4, 4>>(qualifier, rest), kind = ip4;
    else if ((rest = keyword("ip6", ":")))
        value.emplace<Mechanism::Ip<Cidr::Ip6, 6>>(qualifier, rest), kind = ip6;
    else if ((rest = keyword("exists", ":")))
        value.emplace<Mechanism::Exists>(qualifier, rest), kind = exists;
    else if ((rest = keyword("include", ":")))
        value.emplace<Mechanism::Include>(qualifier, rest), kind = include;
    else if ((rest = keyword("all", ":")))
    {
        // The colon is allowed for all just to give this error; otherwise "all:x" would be tried
        // as a modifier.
        if (*rest == ':') error("mechanism all cannot have parameters");
        value.emplace<Mechanism::All>(qualifier), kind = all;
    }
    else if (qualifier != 0)
        error("modifiers with a qualifier are not allowed");
    else if ((rest = keyword("redirect", "=")))
        value.emplace<Modifier::Redirect>(rest), kind = redirect;
    else if ((rest = keyword("exp", "=")))
        value.emplace<Modifier::Exp>(rest), kind = exp;
    else
        value.emplace<Modifier::Unknown>(token), kind = unknown;
}

Terms::Terms(const char *policy, size_t length) : text(policy, policy + length)
{
    // a NUL would end the tokens early and hide what follows it
    if (memchr(policy, '\0', length) != nullptr) error("non-printable character in record");
    // strtok_r needs a terminated string. The NUL is added before the first token is cut, as
    // growing the vector later could move the text away from under the terms.
    text.push_back('\0');
    std::vector<Term> modifiers;
    bool redirected = false, explained = false;
    char *state = nullptr;
    // strtok_r writes a NUL behind each token and skips runs of spaces, so double spaces make no
    // empty term.
    for (char *token = strtok_r(text.data(), " ", &state); token != nullptr; token = strtok_r(nullptr, " ", &state))
    {
        Term term(token);
        // exchange returns the old flag: false for the first redirect, true for the second.
        if (term.kind == Term::redirect && std::exchange(redirected, true)) error("more than one redirect");
        if (term.kind == Term::exp && std::exchange(explained, true)) error("more than one exp");
        if (term.mechanism())
            terms.push_back(std::move(term));
        else
            modifiers.push_back(std::move(term));
    }
    // Taken before the modifiers are appended, this is also the index of the first modifier.
    mechanisms = terms.size();
    for (Term &modifier : modifiers)
        terms.push_back(std::move(modifier));
}

const Term *Terms::redirect() const
{
    // The constructor rejects a second redirect, so the first one found is the only one.
    for (size_t index = mechanisms; index < terms.size(); ++index)
        if (terms[index].kind == Term::redirect) return &terms[index];
    return nullptr;
}

} // namespace Record
} // namespace Norvander::Dns::Spf2
