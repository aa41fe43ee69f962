#pragma once
#include "mime/string.h"

#include <cstdint>

namespace Norvander::Filter
{
class Result;
}

namespace Norvander::Mime
{

class Separator;

/// One delimiter line of a multipart body exactly as it stood in the parsed text, LF included.
class Boundary : public String
{
public:
    using String::String;

    /// The line ends in CR LF and, without it, its padding and a closing "--", is the separator's delimiter.
    bool operator==(const Separator &separator) const;
    bool closing() const;
    /// Writes the line, turned into the closing or the non-closing form when it is the other.
    uint64_t encode(Filter::Result *result, bool closing, bool persistent) const;

private:
    /// The delimiter text without "--", padding and line end; `tail` is where the padding starts.
    size_t head(size_t *tail, bool *closing) const;
};

} // namespace Norvander::Mime
