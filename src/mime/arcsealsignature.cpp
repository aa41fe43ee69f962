#include "mime/arcsealsignature.h"

#include "mime/arcmessagesignature.h"

#include <stdexcept>

namespace Norvander::Mime
{

ArcSealSignature::ArcSealSignature(const char *data, size_t size, bool strict)
    : DkimSignature(data, size, strict, true), instance(ArcMessageSignature::instanceOf(*this))
{
    if (strict && !complete()) throw std::runtime_error("header is incomplete");
}

bool ArcSealSignature::complete() const
{
    for (const char *name : {"i", "a", "b", "cv", "d", "s", "t"})
        if (tags().count(name) == 0) return false;
    return true;
}

Key ArcSealSignature::key() const
{
    return Key("ARC-Seal");
}

} // namespace Norvander::Mime
