#pragma once
#include "mime/signaturestatus.h"

namespace Norvander::Mime
{

class ArcSealOrder;

/// The check of the newest ARC-Message-Signature: the DKIM check under the field's own name and required tags,
/// after the rules of ARC: no rsa-sha1 (RFC 8301) and no ARC-Seal among the signed fields (RFC 8617).
class ArcMessageStatus : public SignatureStatus
{
public:
    using SignatureStatus::initialize;
    using SignatureStatus::SignatureStatus;

    const char *initialize(const Object &message, const DkimSignature &signature, const OpenSSL::PublicKey &key,
                           bool strict) override;
    /// Without c= relaxed/relaxed, as the message signatures are made and as the ARC verifiers read them.
    Canonicalization canonicalization(const DkimSignature &signature) const override;
};

/// The check of one ARC-Seal over the sets up to its own, found through the chain's order (not owned).
class ArcSealStatus : public SignatureStatus
{
public:
    using SignatureStatus::initialize;

    ArcSealStatus(const DkimSignature *seal, const ArcSealOrder *order) : SignatureStatus(seal), order(order) {}

    /// Status::pass or Status::permerror with a reason; the bool is not used. Never throws.
    const char *initialize(const Object &message, const DkimSignature &seal, const OpenSSL::PublicKey &key,
                           bool) override;

    const ArcSealOrder *order;
};

} // namespace Norvander::Mime
