#pragma once
#include "dns/resolver/ip.h"
#include "dns/spf2/cidr.h"
#include "dns/spf2/domain.h"

#include <optional>
#include <string>

namespace Norvander::Dns::Spf2
{

class Context;
class Procedure;

namespace Mechanism
{

/// What every mechanism has: its qualifier, 0 when none was written, else one of "+-?~".
class Base
{
public:
    explicit Base(char qualifier) : qualifier(qualifier) {}
    virtual ~Base() = default;

    /// The result word of a match.
    const char *result() const;

    char qualifier;
};

class A : public Base
{
public:
    /// text: behind the keyword (NUL, ":" or "/").
    A(char qualifier, const char *text, const char *name);

    void evaluate(Context &context, const std::string &domain, Procedure &procedure) const;

    std::optional<Domain::Spec> spec;
    std::optional<Cidr::Dual> prefix;
};

class Mx : public Base
{
public:
    Mx(char qualifier, const char *text);

    void evaluate(Context &context, const std::string &domain, Procedure &procedure) const;

    /// The address lookups of the exchangers of one mx evaluation.
    class Nested;

    std::optional<Domain::Spec> spec;
    std::optional<Cidr::Dual> prefix;
};

class Ptr : public Base
{
public:
    Ptr(char qualifier, const char *text);

    void evaluate(Context &context, const std::string &domain, Procedure &procedure) const;

    std::optional<Domain::Spec> spec;
};

/// ip4 (with Cidr::Ip4, version 4) and ip6 (with Cidr::Ip6, version 6).
template <typename Prefix, unsigned Version> class Ip : public Base
{
public:
    /// text: behind the keyword.
    Ip(char qualifier, const char *text);

    void evaluate(Context &context, const std::string &domain, Procedure &procedure) const;

    DNS::Ip network;
    std::optional<Prefix> prefix;
};

class Exists : public Base
{
public:
    Exists(char qualifier, const char *text);

    void evaluate(Context &context, const std::string &domain, Procedure &procedure) const;

    Domain::Spec spec;
};

class Include : public Base
{
public:
    Include(char qualifier, const char *text);

    void evaluate(Context &context, const std::string &domain, Procedure &procedure) const;

    Domain::Spec spec;
};

class All : public Base
{
public:
    using Base::Base;

    void evaluate(Context &context, const std::string &domain, Procedure &procedure) const;
};

} // namespace Mechanism
} // namespace Norvander::Dns::Spf2
