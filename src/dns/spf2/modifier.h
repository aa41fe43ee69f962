#pragma once
#include "dns/spf2/domain.h"

#include <string>

namespace Norvander::Dns::Spf2
{

class Context;
class Procedure;

namespace Modifier
{

class Redirect
{
public:
    /// text: behind "redirect=".
    explicit Redirect(const char *text);
    virtual ~Redirect() = default;

    void evaluate(Context &context, const std::string &domain, Procedure &procedure) const;

    Domain::Spec spec;
};

/// Parsed and checked, never evaluated: no explanation text is fetched.
class Exp
{
public:
    explicit Exp(const char *text);
    virtual ~Exp() = default;

    Domain::Spec spec;
};

/// Any other name=value: validated, then ignored.
class Unknown
{
public:
    explicit Unknown(const char *token);
    virtual ~Unknown() = default;
};

} // namespace Modifier
} // namespace Norvander::Dns::Spf2
