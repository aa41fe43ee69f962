#pragma once
#include "mime/fieldtypes.h"

#include <memory>

namespace Norvander::Mime
{

/// An ARC signature field (ArcMessageSignature or ArcSealSignature) as header lines parse and write it again:
/// strict, written by the DKIM line-length encoder.
template <class Signature> class ArcSignatureType : public FieldType
{
public:
    static std::shared_ptr<const FieldType> instance()
    {
        static const auto type = std::make_shared<const ArcSignatureType>();
        return type;
    }

    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, const char *data, size_t size,
                    bool) const override
    {
        // the parsed values are copies that end with this call
        return Signature(data, size, true).encode(capabilities, result, false);
    }
    void validate(const char *data, size_t size) const override { Signature(data, size, true); }
};

} // namespace Norvander::Mime
