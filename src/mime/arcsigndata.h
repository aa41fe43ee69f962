#pragma once
/*
 * ARC (RFC 8617): a hop that changed a message adds one set of three fields,
 * ARC-Authentication-Results (what it found), ARC-Message-Signature (the message
 * as it passes it on) and ARC-Seal (every set up to its own, with the verdict on
 * the chain it received in cv=). The parse side is ArcSealOrder and
 * ArcSignatures, validation ArcPublicKeys and ArcStatus, sealing the functions
 * below.
 *
 * Nothing here locks: one thread works on one message at a time, and the
 * lookups of the forms that take a DNS context block that thread. Sealing never
 * throws and changes the message only when the whole set could be built.
 *
 * Trust: sealing by service identifier copies the Authentication-Results fields
 * that carry our own identifier into the new set, where the next hop takes them
 * as our word. It does not check where that field came from, so the SMTP server
 * must strip every Authentication-Results field with our identifier from
 * incoming mail before it adds its own; without that a sender could have us seal
 * results of their choosing.
 */
#include "mime/arcstatus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvander::Dns
{
class Context;
}

namespace Norvander::Mime
{

class ArcPublicKeys;
class ArcSignatures;
class AuthenticationResults;
class Capabilities;
class DkimKey;
class Object;

/// What one sealing needs, built once and handed to both signers; points at what it was built from.
class ArcSignData
{
public:
    /// Validates the chain; throws "not enough public keys to determine validity" when keys are missing.
    ArcSignData(const Object &object, const ArcSignatures &signatures, const ArcPublicKeys &keys, const DkimKey &key);
    virtual ~ArcSignData() = default;

    const Object *object;
    const ArcSignatures *signatures;
    const ArcPublicKeys *keys;
    ArcStatus status;
    /// The instance of the new set: the sets of the chain plus 1.
    int32_t instance;
    /// cvpass, cvfail or cvnone.
    const char *cv;
    const DkimKey *key;
};

/**
 * Adds one set on top of the header, sealing with `key` a copy of `results`: true when the three fields were added,
 * false (and the message unchanged) when anything failed or the newest seal says cv=fail, which ends the chain.
 * `signatures` and `keys` must be those of this message as it stands; they no longer describe it afterwards. `expire`
 * is an absolute time (0: none), `capabilities` those of the peer the message goes to.
 */
bool resign(Object &object, const Capabilities &capabilities, const ArcSignatures &signatures,
            const ArcPublicKeys &keys, const DkimKey &key, const AuthenticationResults &results, long expire,
            bool oversign);
/// The same after parsing the chain and fetching its keys with blocking lookups.
bool resign(Object &object, const Dns::Context &context, const Capabilities &capabilities, const DkimKey &key,
            const AuthenticationResults &results, long expire, bool oversign);
/// Seals the Authentication-Results fields of the message whose service identifier is `authservid` (byte for byte),
/// merged into one in header order as they came, comments included; false when there is none. The chain the message
/// carries is validated with blocking lookups.
bool resign(Object &object, const Dns::Context &context, const Capabilities &capabilities, const DkimKey &key,
            const std::string &authservid, long expire, bool oversign);
/// Without a DNS context a chain cannot be validated, so only a message that carries no ARC field is sealed (as
/// instance 1, cv=none); one that carries a chain is refused: false, the message unchanged.
bool resign(Object &object, const Capabilities &capabilities, const DkimKey &key, const std::string &authservid,
            long expire, bool oversign);

/// Removes the sets from the newest down while their ARC-Authentication-Results name one of these services; stops at
/// the first that does not, and does nothing when the sets cannot be ordered. Plain Authentication-Results stay.
void unresign(Object &object, const std::vector<std::string> &authservids);

} // namespace Norvander::Mime
