#pragma once
#include "mime/encodable.h"
#include "mime/param.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Norvander::Mime
{

/// The parameters after the first ";" of a Content-Type or Content-Disposition value, RFC 2231 forms included.
class Params : public Encodable
{
public:
    Params() = default;
    /// Never throws: a bad parameter is skipped up to the next ";".
    Params(const char *data, size_t size, bool strict);

    /// The first parameter of that name (any case), or null.
    std::shared_ptr<Param> parameter(const char *name) const;
    /// Its value, or a shared empty string.
    const std::string &get(const char *name) const;
    /// Replaces the value or appends the parameter; false when `name` is not a valid key.
    bool set(const char *name, const char *value);
    bool set(const char *name, const std::string &value);

    size_t size() const { return _params.size(); }
    const std::vector<std::shared_ptr<Param>> &list() const { return _params; }

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;

    /// A field value made of a head (a type as parsed) and these parameters; the line-length form word-wraps both.
    uint64_t encodeAfter(const char *head, size_t size, const Capabilities &capabilities, Filter::Result *result,
                         bool persistent) const;
    uint64_t encodeAfter(const char *head, size_t size, const Capabilities &capabilities, Filter::LineLength *result,
                         bool persistent) const;

private:
    friend class PartialParams;

    template <class Output> uint64_t encodeAll(const Capabilities &capabilities, Output *result, bool persistent) const;

    std::vector<std::shared_ptr<Param>> _params;
};

} // namespace Norvander::Mime
