#pragma once
#include "mime/canonicalization.h"
#include "mime/status.h"

namespace Norvander::Dns
{
class Context;
class DkimRecord;
class DkimRecords;
} // namespace Norvander::Dns

namespace Norvander::OpenSSL
{
class PublicKey;
}

namespace Norvander::Mime
{

class DkimSignature;
class Object;
class VerificationCache;

/// The outcome of verifying one signature; points at the signature, which must outlive it. Never throws.
class SignatureStatus : public Status
{
public:
    SignatureStatus(const DkimSignature *signature) : signature(signature) {}
    SignatureStatus(const DkimSignature *signature, const char *status, const char *reason)
        : status(status), reason(reason), signature(signature)
    {
    }

    /// Looks the key records up (blocking) and verifies.
    const char *initialize(const Dns::Context &context, const Object &object, const DkimSignature &signature);
    /// The first record that passes wins; otherwise the last record's outcome stands.
    const char *initialize(const Object &object, const DkimSignature &signature, const Dns::DkimRecords &records);
    const char *initialize(const Object &object, const DkimSignature &signature, const Dns::DkimRecord &record);
    /// Verifies with the key; `strict` (t=s) asks for an AUID domain equal to d=.
    virtual const char *initialize(const Object &object, const DkimSignature &signature, const OpenSSL::PublicKey &key,
                                   bool strict);
    virtual ~SignatureStatus() = default;

    /// The canonicalisations that the signature's c= names; DKIM's default for an absent one is simple/simple.
    virtual Canonicalization canonicalization(const DkimSignature &signature) const;

    const char *status = permerror;
    const char *reason = nullptr;
    const DkimSignature *signature;
    /// Shared by the signatures of one message (not owned); without one each check indexes the header itself.
    VerificationCache *cache = nullptr;
};

/// A DKIM outcome: the AUID check, then verification.
class DkimStatus : public SignatureStatus
{
public:
    using SignatureStatus::initialize;

    DkimStatus(const Dns::Context &context, const Object &object, const DkimSignature &signature)
        : SignatureStatus(&signature)
    {
        status = initialize(context, object, signature);
    }
    DkimStatus(const Object &object, const DkimSignature &signature, const Dns::DkimRecords &records)
        : SignatureStatus(&signature)
    {
        status = initialize(object, signature, records);
    }
    DkimStatus(const Object &object, const DkimSignature &signature, const Dns::DkimRecord &record)
        : SignatureStatus(&signature)
    {
        status = initialize(object, signature, record);
    }
    /// With the records of its key, sharing what the message's other signatures made (the cache's object).
    DkimStatus(VerificationCache &cache, const DkimSignature &signature, const Dns::DkimRecords &records);
    /// For a caller whose own key lookup failed.
    DkimStatus(const DkimSignature &signature, const char *status, const char *reason)
        : SignatureStatus(&signature, status, reason)
    {
    }

    const char *initialize(const Object &object, const DkimSignature &signature, const OpenSSL::PublicKey &key,
                           bool strict) override;
};

} // namespace Norvander::Mime
