#include "mime/arcmessagesignature.h"

#include "mime/arcauthenticationinstance.h"
#include "mime/header.h"

#include <stdexcept>

namespace Norvander::Mime
{

ArcMessageSignature::ArcMessageSignature(const char *data, size_t size, bool strict)
    : DkimSignature(data, size, strict, true), instance(instanceOf(*this))
{
    if (strict && !complete()) throw std::runtime_error("header is incomplete");
}

int32_t ArcMessageSignature::instanceOf(const DkimSignature &signature)
{
    auto found = signature.tags().find("i");
    if (found == signature.tags().end()) throw std::runtime_error("header is incomplete");
    return ArcAuthenticationInstance::number(found->second);
}

bool ArcMessageSignature::complete() const
{
    for (const char *name : {"i", "a", "b", "bh", "d", "s"})
        if (tags().count(name) == 0) return false;
    return !headers().names.empty();
}

Key ArcMessageSignature::key() const
{
    return Key("ARC-Message-Signature");
}

const Value &ArcMessageSignature::original(const Header &header) const
{
    static const Value empty;
    Key name = key();
    for (const Line &line : header.lines)
    {
        if (!(static_cast<const IString &>(line.key) == name)) continue;
        try
        {
            ArcMessageSignature other(line.value.data, line.value.size, true);
            if (other.tags() == tags()) return line.value;
        }
        catch (const std::exception &)
        {
            // a line that does not parse is not ours
        }
    }
    return empty;
}

} // namespace Norvander::Mime
