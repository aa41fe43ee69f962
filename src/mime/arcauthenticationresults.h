#pragma once
#include "mime/arcauthenticationinstance.h"
#include "mime/authenticationresults.h"

#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/// An ARC-Authentication-Results value (RFC 8617): the instance prefix, then strict Authentication-Results.
class ArcAuthenticationResults : public ArcAuthenticationInstance, public AuthenticationResults
{
public:
    /// Throws what the prefix and the strict results throw.
    ArcAuthenticationResults(const char *data, size_t size);
    /// The field of a new set: a copy of the results under the instance.
    ArcAuthenticationResults(int32_t instance, const AuthenticationResults &results)
        : ArcAuthenticationInstance(instance), AuthenticationResults(results)
    {
    }

    using AuthenticationResults::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const override;

private:
    uint64_t write(Filter::Result *result, bool persistent) const;
};

} // namespace Norvander::Mime
