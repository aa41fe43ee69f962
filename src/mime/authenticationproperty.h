#pragma once
#include "mime/encodable.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::Mime
{

/// One property of an Authentication-Results entry: "ptype.property=value", the value classified by its form.
class AuthenticationProperty : public Encodable
{
public:
    AuthenticationProperty() = default;
    /// Parses type, dot, name, equals sign and a tolerant value; throws std::runtime_error when it cannot.
    AuthenticationProperty(const char *data, size_t size);
    /// Builds a property; the value is classified strictly and so is always taken, whole when no other form fits.
    AuthenticationProperty(std::string ptype, std::string property, const std::string &value);
    AuthenticationProperty(const char *ptype, const char *property, const char *value);

    /// Classifies a value text and adds the bytes taken to `size`; only a tolerant plain value can throw.
    void parse(const char *data, size_t size, bool strict);

    using Encodable::encode;
    /// Writes nothing for a property without a value.
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const override;

    std::string ptype;
    std::string property;
    /// Kind 1.
    std::string value;
    /// Kind 2.
    std::string local;
    /// Kinds 2, 3 and 4.
    std::string domain;
    /// The value as it is written.
    std::string text;
    uint64_t size = 0;
    /// 0 nothing parsed, 1 plain value, 2 local@domain, 3 @domain, 4 domain.
    int32_t kind = 0;
};

} // namespace Norvander::Mime
