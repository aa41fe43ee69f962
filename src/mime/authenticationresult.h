#pragma once
#include "mime/authenticationproperty.h"
#include "mime/encodable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvander::Mime
{

/// One entry of Authentication-Results: "; method[/version]=result [reason=...] properties".
class AuthenticationResult : public Encodable
{
public:
    /**
     * Parses one entry from its semicolon on and throws std::runtime_error when its head does not parse. Properties
     * that cannot be read are skipped word by word, unless `strict`, which throws "malformed authentication result".
     */
    AuthenticationResult(const char *data, size_t size, bool strict);
    /// Version 1, no reason, no properties.
    AuthenticationResult(const char *method, const char *result);

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const override;

    /// The written value of the first property named "ptype.property" (any case); empty when there is none.
    std::string operator[](const char *name) const;

    /// From the white space before the semicolon through the last property.
    uint64_t size = 0;
    std::string method;
    int32_t version = 1;
    std::string result;
    std::string reason;
    std::vector<AuthenticationProperty> properties;
};

} // namespace Norvander::Mime
