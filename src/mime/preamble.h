#pragma once
#include "mime/boundary.h"
#include "mime/encodable.h"
#include "mime/string.h"

namespace Norvander::Mime
{

/// The text before the first delimiter of a multipart body, and that delimiter line as it was parsed.
class Preamble : public String, public Encodable
{
public:
    Preamble() = default;
    Preamble(const char *data, size_t size, const Boundary &boundary = Boundary(), bool unclosed = false)
        : String(data, size), boundary(boundary), unclosed(unclosed)
    {
    }

    using Encodable::encode;
    /// Nothing for an empty text; otherwise the text, ending in CR LF.
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;

    /// Empty when a caller set the preamble.
    Boundary boundary;
    /// All the text of a multipart body that held no delimiter; it is written back without one while it has no parts.
    bool unclosed = false;
};

} // namespace Norvander::Mime
