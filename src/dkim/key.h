#pragma once
#include "database/hash.h"
#include "dkim/headers.h"
#include "dns/handler.h"
#include "mime/canonicalization.h"
#include "mime/dkimkey.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Norvander::Dns
{
class Context;
class Resolver;
} // namespace Norvander::Dns
namespace Norvander::Sql
{
class Connection;
class Row;
} // namespace Norvander::Sql

namespace DKIM
{

class Keys;

/**
 * The private key of one dkim_keys row: its cells are read where the row is, the key is parsed afterwards on any
 * thread. Parsing and checking an RSA key takes tens of milliseconds (the check tests both primes), so a load
 * parses the keys of its rows on several threads at once.
 */
class Material
{
public:
    /// Reads the cells; `algorithm` replaces the row's. A NULL selector becomes the failure `key` throws.
    explicit Material(const Norvander::Sql::Row &row, const char *algorithm = nullptr);
    virtual ~Material() = default;

    /// Builds and tests the key; a failure is kept for `key`.
    void parse();
    /// The parsed key (sharing its key material), or what made it fail thrown.
    const Norvander::Mime::DkimKey &key() const;

private:
    std::string _domain;
    std::string _selector;
    std::string _privatekey;
    std::string _algorithm;
    bool _report;
    std::optional<Norvander::Mime::DkimKey> _key;
    std::exception_ptr _failure;
};

/**
 * A signing key of the settings (one dkim_keys row) with how it signs. A key
 * that is not enforced may sign only once the public key that its selector
 * publishes matches its private key; until then, and after a failed check, it
 * is not usable. An unchanged row (same row hash) takes over the outcome of the
 * previous load's check instead of asking again.
 */
class Key : public Norvander::Mime::DkimKey, private Norvander::Dns::Handler
{
public:
    /**
     * The loader's form, over the row's parsed `material`: an unchecked key starts its check on the resolver.
     * Throws on a row that makes no key.
     */
    Key(Norvander::Dns::Resolver *resolver, const Norvander::Sql::Row &row, const Material &material,
        const Keys *previous);
    /**
     * The console's form, which checks every key and waits for the answer: a DNS error leaves
     * the key not usable, records that do not confirm it throw with the reason.
     */
    Key(Norvander::Dns::Context &context, const Norvander::Sql::Row &row);
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    ~Key() override = default;

    /// Whether the check is still waiting for its answer.
    bool pending() const { return _pending; }

    uint64_t id;
    Headers headers;
    int64_t expire;
    bool dkim;
    bool arc;
    int32_t priority;
    bool oversign;
    Norvander::Mime::Canonicalization canonicalization;
    bool usable;
    Database::Hash hash;

private:
    void onResolved(const char *domain, const char *selector, Norvander::Dns::DkimRecords &&records) override;
    void onError(const char *domain, const char *selector, Norvander::Dns::Error kind, const char *message) override;
    /// Throws with the reason when no record publishes this key.
    void confirm(const Norvander::Dns::DkimRecords &records);

    /// Where the check settled on another algorithm than the row's: the same key with that one.
    std::shared_ptr<const Norvander::Mime::DkimKey> _signing;
    bool _pending = false;

public:
    /// What signatures are made with: this key, or the same key with the algorithm the check chose.
    const Norvander::Mime::DkimKey &signing() const { return _signing ? *_signing : *this; }
};

/// The keys of one load by id; a key never moves once it is in.
class Keys
{
public:
    Keys() = default;
    Keys(const Keys &) = delete;
    Keys &operator=(const Keys &) = delete;
    virtual ~Keys() = default;

    /**
     * Reads every enabled key row, parses their keys on the cores the process may use, and checks the keys
     * that need it, all at once on a private loop with the system's resolver; returns when every check ended.
     * A row that makes no key is logged and left out; a failing query throws.
     */
    void initialize(Norvander::Sql::Connection *connection, const Keys *previous);

    /// Drops the keys that may not sign.
    void prune();

    const Key *find(uint64_t id) const;

    const std::map<uint64_t, std::unique_ptr<Key>> &all() const { return _keys; }
    bool empty() const { return _keys.empty(); }

private:
    std::map<uint64_t, std::unique_ptr<Key>> _keys;
};

} // namespace DKIM
