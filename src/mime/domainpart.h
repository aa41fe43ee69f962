#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::Mime
{

/// The part of an address after the at sign: a dot-atom host name or a bracketed address literal.
class DomainPart
{
public:
    /// Throws std::runtime_error (see the texts in domainpart.cpp) or the numeric address parser's error.
    DomainPart(const char *data, size_t size);
    DomainPart(const DomainPart &) = default;
    DomainPart(DomainPart &&) = default;
    DomainPart &operator=(const DomainPart &) = default;
    DomainPart &operator=(DomainPart &&) = default;
    virtual ~DomainPart() = default;

    bool literal() const { return !text.empty() && text.front() == '['; }

    std::string text;
    /// Bytes taken, white space and comments before and after included.
    uint64_t size = 0;
};

} // namespace Norvander::Mime
