/*
 * Looks up the DKIM key records for the newest message signature and for every seal of a chain.
 * The constructor first gathers the distinct keys in pending, then works through them one by one.
 * A lookup ends with the key moved to records or errors, and a failure is stored there instead of
 * being thrown to the caller.
 */
#include "mime/arcpublickeys.h"

#include "dns/context.h"
#include "dns/exception.h"
#include "dns/hostname.h"
#include "mime/arcsignatures.h"

namespace Norvander::Mime
{

ArcPublicKeys::ArcPublicKeys(const Dns::Context &context, const ArcSignatures &signatures)
{
    // The set merges duplicates, so a signature and a seal with the same domain and selector cost
    // one query. Names that differ only in case stay separate keys.
    pending.insert({signatures.signature.domain(), signatures.signature.selector()});
    for (const ArcSealSignature &seal : signatures.seals)
        pending.insert({seal.domain(), seal.selector()});
    while (!pending.empty())
    {
        // A copy, since the entry is erased from pending while the key is still in use.
        Key key = *pending.begin();
        // An unnamed key is dropped without a record or an error, which is also how a message
        // without a chain ends up with empty tables.
        if (key.domain.empty() || key.selector.empty())
        {
            pending.erase(pending.begin());
            continue;
        }
        try
        {
            Dns::Hostname domain(key.domain.c_str(), false);
            std::string name = key.selector + "._domainkey." + domain.ascii();
            Dns::DkimRecords found;
            context.query(name.c_str(), ns_t_txt, &found);
            // A timeout is tested first, then the response code, then an empty answer. All three
            // are thrown as Dns exceptions so that the handler below sorts them into temporary and
            // permanent.
            if (found.timedout()) throw Dns::TimeoutException();
            if (found.rcode() > 0) throw Dns::RcodeException(found.rcode());
            if (found.empty()) throw Dns::Exception(Dns::Error::NoData);
            records.emplace(key, std::move(found));
            pending.erase(key);
        }
        catch (const Dns::Exception &failure)
        {
            if (failure.temporary())
                error(key.domain.c_str(), key.selector.c_str(), "Temporary exception fetching DNS", true);
            else
                error(key.domain.c_str(), key.selector.c_str(), "Permanent error fetching DNS", false);
        }
        catch (const std::exception &)
        {
            error(key.domain.c_str(), key.selector.c_str(), "Error fetching DNS records", false);
        }
    }
}

void ArcPublicKeys::error(const char *domain, const char *selector, const char *message, bool temporary)
{
    Key key{domain, selector};
    // try_emplace keeps the first error of a key; a later call for the same key changes nothing in
    // errors.
    errors.try_emplace(key, Error{message, temporary});
    pending.erase(key);
}

} // namespace Norvander::Mime
