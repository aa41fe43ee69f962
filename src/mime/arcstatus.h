#pragma once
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
