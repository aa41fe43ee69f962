#pragma once
/*
 * ARC (RFC 8617) on the thread that handles the message: the fields `ArcMessageSignature` and `ArcSealSignature`
 * (DKIM tag lists in ARC mode, registered as field types of header lines; every parse failure of a crafted field,
 * instance numbers included, is a `std::runtime_error`); `ArcSealOrder` (the sets by instance, 1 to 1024, complete
 * and unique) and `ArcSignatures` (the parsed chain with its `error`); keys in `ArcPublicKeys` (blocking
 * `Dns::Context` lookups, or tables the caller fills); validation `ArcStatus` (`cvpass`, `cvfail`, `cvnone`, the
 * newest message signature through `ArcMessageStatus`, every seal through `ArcSealStatus`; rsa-sha1 and message
 * signatures over ARC-Seal fail) and its entry `AuthenticationResults::add(ArcStatus)`; sealing with `ArcSignData`
 * through `Mime::resign` (chain and keys given, or fetched through a DNS context; by service identifier, which
 * without a context seals only a message that has no chain yet) and `Mime::unresign` (the newest sets of given
 * services).
 *
 * It links: as above, dns, openssl.
 */
#include <string>
#include <utility>

namespace Norvander::Mime
{

class ArcPublicKeys;
class ArcSignatures;
class Object;

/// The outcomes of a chain, the same texts (and pointers) as Status::pass, Status::fail and Status::none.
extern const char *const cvpass;
extern const char *const cvfail;
extern const char *const cvnone;

/// The validation of a message's ARC chain: the newest message signature, then every seal from the newest down.
class ArcStatus
{
public:
    /// The chain and the keys are read during construction only, and the chain stays pointed at. Throws only
    /// std::runtime_error "not enough public keys to determine validity", when a key the verdict needs was
    /// neither found nor failed.
    ArcStatus(const Object &message, const ArcSignatures &signatures, const ArcPublicKeys &keys);
    /// A verdict reached without judging the chain, as when the constructor above threw.
    ArcStatus(const ArcSignatures &signatures, const char *status, std::string reason, bool temporary = false)
        : signatures(&signatures), status(status), reason(std::move(reason)), temporary(temporary)
    {
    }
    virtual ~ArcStatus() = default;

    const ArcSignatures *signatures;
    const char *status;
    std::string reason;
    /// The failure came from a DNS problem that may pass.
    bool temporary = false;
};

} // namespace Norvander::Mime
