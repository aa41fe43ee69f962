#pragma once
#include <cstdint>
#include <stdexcept>

namespace Norvander::Mime
{

/// A header line without a valid name; `position` is where parsing may resume.
class ParseError : public std::runtime_error
{
public:
    ParseError(const char *message, uint64_t position) : std::runtime_error(message), position(position) {}

    uint64_t position;
};

} // namespace Norvander::Mime
