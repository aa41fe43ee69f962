/*
 * Reaches the verdict on a message's chain within one constructor, which begins at cvfail so that
 * every early return with a reason is already a failure. A parse error and an absent chain are
 * settled first, then the newest message signature, then the seals. A key found in neither table
 * only sets a flag, and the throw for it waits until the end, so a definite failure further down
 * the chain still decides the verdict.
 */
#include "mime/arcstatus.h"

#include "mime/arcpublickeys.h"
#include "mime/arcsealstatus.h"
#include "mime/arcsignatures.h"
#include "mime/status.h"

#include <stdexcept>

namespace Norvander::Mime
{

namespace
{
// std::string must not be built from a null pointer, so a check that gives no reason yields empty
// text.
std::string text(const char *reason)
{
    return reason == nullptr ? std::string() : std::string(reason);
}
} // namespace

ArcStatus::ArcStatus(const Object &message, const ArcSignatures &signatures, const ArcPublicKeys &keys)
    : signatures(&signatures), status(cvfail)
{
    if (!signatures.error.empty())
    {
        reason = signatures.error;
        return;
    }
    if (!signatures.order || signatures.order->results.empty())
    {
        status = cvnone;
        return;
    }
    bool missing = false;
    ArcPublicKeys::Key top{signatures.signature.domain(), signatures.signature.selector()};
    if (auto found = keys.records.find(top); found != keys.records.end())
    {
        ArcMessageStatus check(&signatures.signature);
        if (check.initialize(message, signatures.signature, found->second) != Status::pass)
        {
            reason = "Top AMS invalid: " + text(check.reason);
            return;
        }
    }
    else if (auto failed = keys.errors.find(top); failed != keys.errors.end())
    {
        reason = failed->second.message;
        temporary = failed->second.temporary;
        return;
    }
    else
        missing = true;

    // The test reads p before the decrement, so the unsigned index ends at 0 without wrapping
    // inside the body. With three seals the body sees p = 2, 1, 0 and names hop[3], hop[2],
    // hop[1].
    for (size_t p = signatures.seals.size(); p-- > 0;)
    {
        const ArcSealSignature &seal = signatures.seals[p];
        std::string hop = "Invalid arc-seal hop[" + std::to_string(p + 1) + "]: ";
        ArcPublicKeys::Key key{seal.domain(), seal.selector()};
        if (auto found = keys.records.find(key); found != keys.records.end())
        {
            ArcSealStatus check(&seal, signatures.order.get());
            if (check.initialize(message, seal, found->second) != Status::pass)
            {
                reason = hop + text(check.reason);
                return;
            }
        }
        else if (auto failed = keys.errors.find(key); failed != keys.errors.end())
        {
            reason = hop + failed->second.message;
            temporary = failed->second.temporary;
            return;
        }
        else
            missing = true;
    }
    if (missing) throw std::runtime_error("not enough public keys to determine validity");
    status = cvpass;
}

} // namespace Norvander::Mime
