/*
 * Turns one resolver answer into one DKIM verdict: start sends the key query with this object as
 * handler, and either onResolved or onError builds the status, passes it on and deletes the
 * object. Nothing may use the lookup after that.
 */
#include "smtp/dkimlookup.h"

#include "dns/dkimrecords.h"
#include "dns/hostname.h"
#include "dns/resolver.h"
#include "mime/dkimsignature.h"
#include "mime/signaturestatus.h"
#include "mime/verificationcache.h"

#include <string>

namespace Smtp
{

namespace Mime = Norvander::Mime;
namespace Dns = Norvander::Dns;

namespace
{
/// The ASCII form of a d= value; the text as it is when it is no host name, so that the resolver refuses it.
std::string ascii(const std::string &domain)
{
    try
    {
        Dns::Hostname name(domain.c_str(), false);
        // A name without an ASCII form gives empty text, whereas one the Hostname constructor
        // rejects comes back unchanged.
        return name.ascii() == nullptr ? std::string() : std::string(name.ascii());
    }
    catch (const std::exception &)
    {
        return domain;
    }
}
} // namespace

DkimLookup::DkimLookup(DkimHandler *handler, Mime::VerificationCache &message, const Mime::DkimSignature &signature)
    : _handler(handler), _message(message), _signature(signature)
{
}

void DkimLookup::start(Dns::Resolver *resolver)
{
    resolver->dkimrecords(ascii(_signature.domain()).c_str(), _signature.selector().c_str(), {}, this);
}

void DkimLookup::onResolved(const char *, const char *, Dns::DkimRecords &&records)
{
    {
        Mime::DkimStatus status(_message, _signature, records);
        _handler->onResolved(status);
    }
    delete this;
}

void DkimLookup::onError(const char *, const char *, Dns::Error kind, const char *message)
{
    int code = static_cast<int>(kind);
    // Kinds 1 to 3 become a temporary error and others a permanent one: 2 gives temperror, 4 gives
    // permerror.
    Mime::DkimStatus status(_signature, code >= 1 && code <= 3 ? Mime::Status::temperror : Mime::Status::permerror,
                            message);
    _handler->onResolved(status);
    delete this;
}

} // namespace Smtp
