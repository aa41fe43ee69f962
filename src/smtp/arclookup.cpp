#include "smtp/arclookup.h"

#include "dns/dkimrecords.h"
#include "dns/hostname.h"
#include "dns/resolver.h"
#include "mime/arcstatus.h"

#include <stdexcept>
#include <string>

namespace Smtp
{

namespace Mime = Norvander::Mime;
namespace Dns = Norvander::Dns;

ArcLookup::ArcLookup(Dns::Resolver *resolver, ArcHandler *handler, const Mime::Object &message)
    : _resolver(resolver), _handler(handler), _message(message), _signatures(message)
{
}

void ArcLookup::start()
{
    if (!_signatures.error.empty() || !_signatures.order || _signatures.order->seals.empty()) return finalize();
    _outstanding.insert({_signatures.signature.domain(), _signatures.signature.selector()});
    for (const Mime::ArcSealSignature &seal : _signatures.seals)
        _outstanding.insert({seal.domain(), seal.selector()});

    // Lookups answer only later, from the loop, so nothing but this walk changes the set meanwhile.
    for (auto key = _outstanding.begin(); key != _outstanding.end();)
    {
        std::string domain;
        try
        {
            Dns::Hostname name(key->domain.c_str(), false);
            domain = name.ascii() == nullptr ? "" : name.ascii();
        }
        catch (const std::exception &failure)
        {
            // a domain that is no host name has no key anywhere
            _keys.errors.try_emplace(*key, Mime::ArcPublicKeys::Error{failure.what(), false});
            key = _outstanding.erase(key);
            continue;
        }
        auto &lookup = _lookups[*key] = std::make_unique<KeyLookup>(this, *key);
        _resolver->dkimrecords(domain.c_str(), key->selector.c_str(), {}, lookup.get());
        ++key;
    }
    if (_outstanding.empty()) finalize();
}

void ArcLookup::found(const Key &key, Dns::DkimRecords &&records)
{
    _keys.records.emplace(key, std::move(records));
    done(key);
}

void ArcLookup::failed(const Key &key, const char *message, bool temporary)
{
    _keys.errors.try_emplace(key, Mime::ArcPublicKeys::Error{message, temporary});
    done(key);
}

void ArcLookup::done(const Key &key)
{
    if (_outstanding.erase(key) == 1 && _outstanding.empty()) finalize();
}

void ArcLookup::finalize()
{
    std::unique_ptr<Mime::ArcStatus> status;
    try
    {
        status = std::make_unique<Mime::ArcStatus>(_message, _signatures, _keys);
    }
    catch (const std::runtime_error &failure)
    {
        // the chain passed wherever a key was had, but a key it needs was not: that is no pass
        status = std::make_unique<Mime::ArcStatus>(_signatures, Mime::cvfail, failure.what());
    }
    _handler->onResolved(*status);
    status.reset();
    delete this;
}

void ArcLookup::KeyLookup::onResolved(const char *, const char *, Dns::DkimRecords &&records)
{
    _owner->found(_key, std::move(records));
}

void ArcLookup::KeyLookup::onError(const char *, const char *, Dns::Error kind, const char *message)
{
    int code = static_cast<int>(kind);
    _owner->failed(_key, message, code >= 1 && code <= 3);
}

} // namespace Smtp
