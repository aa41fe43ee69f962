#pragma once
#include "mime/fieldtypes.h"

#include <memory>

namespace Norvander::Mime
{

/// The DKIM-Signature field as header lines parse and write it again: strict, not ARC.
class DkimSignatureType : public FieldType
{
public:
    static std::shared_ptr<const FieldType> instance();

    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, const char *data, size_t size,
                    bool persistent) const override;
    void validate(const char *data, size_t size) const override;
};

} // namespace Norvander::Mime
