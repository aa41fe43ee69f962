#pragma once
#include <string>

namespace Norvander::Mime
{

/// The header and body canonicalisations of one signature (simple or relaxed each).
class Canonicalization
{
public:
    /// "simple", "relaxed" or "header/body" of those, any case; null or empty is simple/simple. Throws
    /// "unsupported canonicalization algorithm" otherwise.
    explicit Canonicalization(const char *name);
    Canonicalization(bool header, bool body) : header(header), body(body) {}
    virtual ~Canonicalization() = default;

    /// As written in c=: header then body.
    std::string name() const;

    /// true: simple, false: relaxed
    bool header = true;
    bool body = true;
};

} // namespace Norvander::Mime
