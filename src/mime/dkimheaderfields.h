#pragma once
#include "mime/encodable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvander::Mime
{

/// The h= list of a DKIM signature: field names in order, as written (case kept).
class DkimHeaderFields : public Encodable
{
public:
    DkimHeaderFields() = default;
    /// Throws "field name requires at least one character" when no name is there; empty elements are skipped.
    DkimHeaderFields(const char *data, size_t size);

    using Encodable::encode;
    /// The names joined by ":", with a blank as a fold point where a name would pass column 74.
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;

    uint64_t size = 0;
    std::vector<std::string> names;
};

} // namespace Norvander::Mime
