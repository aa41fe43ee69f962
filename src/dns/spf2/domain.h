#pragma once
#include "dns/spf2/macro.h"

#include <cstddef>
#include <string>
#include <variant>

namespace Norvander::Dns::Spf2
{

class Context;

namespace Domain
{

/// The last label of a domain-spec: its dot, the label, and a trailing dot when written.
class TopLabel
{
public:
    explicit TopLabel(size_t length) : length(length) {}
    virtual ~TopLabel() = default;

    size_t length;
};

/// The domain-end: a top label or a macro-expand.
class End
{
public:
    End() = default;
    virtual ~End() = default;

    size_t size() const;

    const char *start = nullptr;
    std::variant<std::monostate, TopLabel, Macro::Expand> value;
};

/// domain-spec = macro-string domain-end; it ends where its domain-end ends.
class Spec
{
public:
    /// Throws "no end-marker for domain" and the errors of the macro-string.
    explicit Spec(const char *text);
    virtual ~Spec() = default;

    /// Characters of the term text it took.
    size_t size() const { return string.length + end.size(); }

    /**
     * The expanded name for the record of domain, in a later loop step. A name
     * longer than 253 characters loses labels from the left until it fits.
     */
    void evaluate(Context &context, const std::string &domain, Macro::Continuation continuation) const;

    End end;
    Macro::String string;
};

/// Joins the two halves of an expanded domain-spec, in whatever order they come; deletes itself at the second.
class Result
{
public:
    explicit Result(Macro::Continuation continuation) : continuation(std::move(continuation)) {}
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    virtual ~Result() { continuation(std::move(text)); }

    void prepend(const std::string &part);
    void append(const std::string &part);

    std::string text;
    int pending = 2;
    Macro::Continuation continuation;
};

} // namespace Domain
} // namespace Norvander::Dns::Spf2
