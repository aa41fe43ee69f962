#pragma once
#include "foundation/json/value.h"

#include <vector>

namespace DKIM
{

/**
 * The extra header names a key object asks to sign. The names point into the
 * kept JSON value (a string element's own text, another element's JSON text),
 * so they live exactly as long as this object.
 */
class JsonHeaders
{
public:
    /// Every element that is not null names one header; a value that is no array names none.
    explicit JsonHeaders(const Norvander::JSON::Value &headers);
    JsonHeaders(const JsonHeaders &) = delete;
    JsonHeaders &operator=(const JsonHeaders &) = delete;
    virtual ~JsonHeaders() = default;

    const std::vector<const char *> &names() const { return _names; }

private:
    Norvander::JSON::Value _headers;
    std::vector<const char *> _names;
};

} // namespace DKIM
