#pragma once
#include "mime/key.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Norvander::Filter
{
class LineLength;
}

namespace Norvander::Mime
{

class Capabilities;

/// The parser and writer of one structured header field, as a header line uses it when it must be written again.
class FieldType
{
public:
    virtual ~FieldType() = default;

    /// Parses the value and writes it for the peer; throws std::runtime_error, before writing anything, when it
    /// does not parse.
    virtual uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, const char *data, size_t size,
                            bool persistent) const = 0;
    /// Throws std::runtime_error when the value does not parse.
    virtual void validate(const char *data, size_t size) const = 0;
};

/**
 * Field types that live in libraries above this one (addresses, DKIM-Signature,
 * ARC fields, Authentication-Results) register here, so that the line writer uses
 * them without depending on those libraries. A name without a registered type is
 * written as the line writer would fall back for it: the signature and results
 * fields unchanged, the address fields word-wrapped. Register at start-up, before
 * any thread writes lines; lookups take a shared lock.
 */
class FieldTypes
{
public:
    /// Replaces an earlier registration of the same name (any case).
    static void add(const char *name, std::shared_ptr<const FieldType> type);
    static void remove(const char *name);
    static std::shared_ptr<const FieldType> find(const Key &name);
};

} // namespace Norvander::Mime
