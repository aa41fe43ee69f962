#pragma once
/*
 * Parsed SPF policies (the text behind "v=spf1") and their evaluation
 * (namespace Norvander::Dns::Spf2).
 *
 * `Record::Terms` owns a copy of the policy text and cuts it into terms: every
 * mechanism, modifier, domain-spec and macro points into that copy and copies
 * nothing, so the terms live exactly as long as their `Terms`. Parsing throws a
 * std::runtime_error with a fixed text; the evaluation (lookup.h) turns every
 * such error into permerror, so the texts never reach a user. Parsed objects
 * are read-only and used on one thread.
 */
#include "dns/spf2/mechanism.h"
#include "dns/spf2/modifier.h"

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace Norvander::Dns::Spf2
{

class Context;
class Procedure;

namespace Record
{

class Term
{
public:
    enum Kind
    {
        a,
        mx,
        ptr,
        ip4,
        ip6,
        exists,
        include,
        all,
        redirect,
        exp,
        unknown
    };

    /// One NUL-terminated token.
    explicit Term(const char *token);
    virtual ~Term() = default;

    bool mechanism() const { return kind <= all; }
    void evaluate(Context &context, const std::string &domain, Procedure &procedure) const;

    int kind = unknown;
    std::variant<std::monostate, Mechanism::A, Mechanism::Mx, Mechanism::Ptr, Mechanism::Ip<Cidr::Ip4, 4>,
                 Mechanism::Ip<Cidr::Ip6, 6>, Mechanism::Exists, Mechanism::Include, Mechanism::All, Modifier::Redirect,
                 Modifier::Exp, Modifier::Unknown>
        value;
};

/// The terms of one policy: the mechanisms in record order, then the modifiers in record order.
class Terms
{
public:
    Terms(const char *text, size_t length);
    Terms(const Terms &) = delete;
    Terms &operator=(const Terms &) = delete;
    virtual ~Terms() = default;

    /// The first redirect among the modifiers, or null.
    const Term *redirect() const;

    std::vector<char> text;
    std::vector<Term> terms;
    size_t mechanisms = 0;
};

} // namespace Record
} // namespace Norvander::Dns::Spf2
