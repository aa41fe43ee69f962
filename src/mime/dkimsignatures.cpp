/*
 * Collects the strictly readable signature fields of a message and reduces a verification to pass
 * or not pass.
 */
#include "mime/dkimsignatures.h"

#include "mime/object.h"
#include "mime/signaturestatus.h"

namespace Norvander::Mime
{

DkimSignatures::DkimSignatures(const Object &object)
{
    for (const Line &line : object.header.lines)
    {
        if (!(static_cast<const IString &>(line.key) == "dkim-signature")) continue;
        try
        {
            // The parse comes first: if it throws, neither list grows, so signatures and values
            // keep matching indexes.
            signatures.push_back(std::make_unique<DkimSignature>(line.value.data, line.value.size, true, false));
            values.emplace_back(line.value.data, line.value.size);
        }
        catch (const std::exception &)
        {
            // a field that does not parse is no signature
        }
    }
}

bool DkimSignature::valid(const Object &object, const Dns::DkimRecord &record) const
{
    return DkimStatus(object, *this, record).status == Status::pass;
}

bool DkimSignature::valid(const Object &object, const Dns::DkimRecords &records) const
{
    return DkimStatus(object, *this, records).status == Status::pass;
}

bool DkimSignature::valid(const Object &object, const OpenSSL::PublicKey &key, bool strict) const
{
    // permerror is only the starting state; the verdict is what initialize() returns, and a status
    // other than pass gives false.
    DkimStatus status(*this, Status::permerror, nullptr);
    return status.initialize(object, *this, key, strict) == Status::pass;
}

} // namespace Norvander::Mime
