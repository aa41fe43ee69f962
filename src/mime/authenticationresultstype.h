#pragma once
#include "mime/fieldtypes.h"

#include <memory>

namespace Norvander::Mime
{

/// Authentication-Results or ARC-Authentication-Results as header lines parse and write them again: strict.
class AuthenticationResultsType : public FieldType
{
public:
    static std::shared_ptr<const FieldType> instance(bool arc);

    explicit AuthenticationResultsType(bool arc) : _arc(arc) {}

    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, const char *data, size_t size,
                    bool persistent) const override;
    void validate(const char *data, size_t size) const override;

private:
    bool _arc;
};

} // namespace Norvander::Mime
