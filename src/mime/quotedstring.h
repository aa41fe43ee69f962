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
    /**
     * Throws std::runtime_error for an unfinished string or a final backslash. A phrase or a parameter value may
     * have its blanks made spaces; with `exact` (a local part, which names a mailbox) every byte stays as it is, a
     * quoted pair gives its byte, only the line break of a fold goes, and a line break that is no fold throws.
     */
    QuotedString(const char *data, size_t size, bool exact = false);
    virtual ~QuotedString() = default;

    std::string value;
    uint64_t size = 0;
    bool eightbit = false;
};

} // namespace Norvander::Mime
