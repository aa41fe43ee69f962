#pragma once
#include "mime/encodable.h"
#include "mime/paramkey.h"
#include "mime/paramvalue.h"

#include <cstddef>
#include <memory>
#include <string>

namespace Norvander::Mime
{

/// One name=value parameter of a Content-Type or Content-Disposition value.
class Param : public Encodable
{
public:
    /// Parses key, "=" and value; throws std::runtime_error.
    Param(const char *data, size_t size, bool strict);
    /// A parameter set by the program; throws std::runtime_error "invalid key" when `name` is not one whole key.
    Param(const char *name, const char *value, size_t size);
    Param(const char *name, std::string value);
    Param(const Param &) = delete;
    Param &operator=(const Param &) = delete;

    /// Bytes of parsed text taken: key, "=" and value.
    uint64_t consumed() const { return key.consumed + 1 + value.consumed; }

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;

    /// Writes within lines of `limit` characters, split into RFC 2231 sections when it does not fit.
    uint64_t encode(Filter::Result *result, size_t limit, bool persistent) const;

private:
    // A name given by the program is copied, so that the key never views a caller's temporary.
    std::unique_ptr<std::string> _name;

public:
    ParamKey key;
    ParamValue value;
};

} // namespace Norvander::Mime
