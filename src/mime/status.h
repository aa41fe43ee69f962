#pragma once

namespace Norvander::Mime
{

/// The base of authentication outcomes: one of the shared texts below, compared by pointer.
class Status
{
public:
    virtual ~Status() = default;

    static const char *const fail;
    static const char *const temperror;
    static const char *const permerror;
    static const char *const pass;
    static const char *const none;
    /// A signature left unchecked by the verifier's own rule (RFC 8601 section 2.7.1), such as a bound on their number.
    static const char *const policy;
};

} // namespace Norvander::Mime
