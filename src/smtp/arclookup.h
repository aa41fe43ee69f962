#pragma once
#include "dns/handler.h"
#include "mime/arcpublickeys.h"
#include "mime/arcsignatures.h"

#include <map>
#include <memory>
#include <set>

namespace Norvander::Dns
{
class Resolver;
}

namespace Norvander::Mime
{
class ArcStatus;
class Object;
} // namespace Norvander::Mime

namespace Smtp
{

/// The receiver of one ARC verdict; the transaction of a received message.
class ArcHandler
{
public:
    /// Exactly once per lookup. The status is valid during the call only.
    virtual void onResolved(const Norvander::Mime::ArcStatus &status) = 0;

protected:
    ~ArcHandler() = default;
};

/**
 * Judges the ARC chain of one message: reads its sets, fetches every distinct
 * (d=, s=) key of the newest message signature and of the seals concurrently
 * on the resolver's loop, then reports once and deletes itself. Made with new.
 * The message, the resolver and the handler must outlive it.
 *
 * Each key is fetched through a handler of its own that remembers the key, so an
 * answer is filed under the key as the chain wrote it, whatever name the
 * resolver reports (the ASCII form of an international d=, or only the first
 * label of a selector with dots).
 */
class ArcLookup
{
public:
    ArcLookup(Norvander::Dns::Resolver *resolver, ArcHandler *handler, const Norvander::Mime::Object &message);
    ArcLookup(const ArcLookup &) = delete;
    ArcLookup &operator=(const ArcLookup &) = delete;

    /**
     * Starts the key lookups. A message without ARC sets, or with sets that are
     * not well formed, needs no key: it is reported inside this call, and the
     * lookup is gone when the call returns. Otherwise the report comes from the
     * resolver's loop.
     */
    void start();

    /// Builds the verdict from what the lookups found, reports it and deletes the lookup.
    void finalize();

private:
    using Key = Norvander::Mime::ArcPublicKeys::Key;

    /// The lookup of one key.
    class KeyLookup : public Norvander::Dns::Handler
    {
    public:
        KeyLookup(ArcLookup *owner, Key key) : _owner(owner), _key(std::move(key)) {}

        void onResolved(const char *domain, const char *selector, Norvander::Dns::DkimRecords &&records) override;
        void onError(const char *domain, const char *selector, Norvander::Dns::Error kind,
                     const char *message) override;

    private:
        ArcLookup *_owner;
        Key _key;
    };

    ~ArcLookup() = default;

    void found(const Key &key, Norvander::Dns::DkimRecords &&records);
    void failed(const Key &key, const char *message, bool temporary);
    /// Takes the key off the outstanding set and finishes after the last one.
    void done(const Key &key);

    Norvander::Dns::Resolver *_resolver;
    ArcHandler *_handler;
    const Norvander::Mime::Object &_message;
    Norvander::Mime::ArcSignatures _signatures;
    Norvander::Mime::ArcPublicKeys _keys;
    std::set<Key> _outstanding;
    std::map<Key, std::unique_ptr<KeyLookup>> _lookups;
};

} // namespace Smtp
