#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::Mime
{

/// A double-quoted string with its quoting undone; size 0 when the text does not start with a double quote.
class QuotedString
{
public:
    /// Throws std::runtime_error for an unfinished string or a final backslash.
    QuotedString(const char *data, size_t size);
    virtual ~QuotedString() = default;

    std::string value;
    uint64_t size = 0;
    bool eightbit = false;
};

} // namespace Norvander::Mime
