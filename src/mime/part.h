#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

class Separator;

/**
 * Finds the delimiter line that ends one part of a multipart body. The CR LF
 * before the delimiter belongs to the part; the delimiter may stand anywhere, not
 * only at the start of a line, as long as the line ends after it (spaces and tabs
 * of transport padding allowed). Throws ParseError "Didn't find a next boundary"
 * when no delimiter is left.
 */
class Part
{
public:
    Part(const Separator &separator, const char *data, size_t size, uint32_t depth = 0);
    virtual ~Part() = default;

    const char *data;
    /// Bytes before the delimiter.
    uint64_t size = 0;
    /// Bytes through the end of the delimiter line.
    uint64_t consumed = 0;
    /// The delimiter was the closing one.
    bool last = false;
    /// How deep the object made from this part is nested below the message.
    uint32_t depth;
    /// The separator that found the part, with those around it: only valid while the enclosing body parses.
    const Separator *enclosing;
};

} // namespace Norvander::Mime
