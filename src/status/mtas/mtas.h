#pragma once
#include "database/atomicsharedpointer.h"
#include "dns/ipaddress.h"
#include "status/counters/watchable.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtaloader.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>

class LocalIps;

namespace Email
{
class Message;
}

namespace Local
{
class Errors;
class ExternalMta;
class ExternalMtas;
class Names;
class Pauses;
} // namespace Local

namespace Status
{

class MtaInfo;
class MtaRoot;
class Tag;

/**
 * The facts of the available sending MTAs by address, for the SMTP server's
 * worker threads, which must never walk the live set that the main loop
 * changes. The main loop publishes a fresh immutable map whenever an MTA comes
 * or goes, changes its availability or installs new facts; a reader searches
 * the map it loaded, which stays whole for as long as it holds it.
 */
class MtaIndex
{
public:
    using Map = std::map<Norvander::Dns::IpAddress, std::shared_ptr<MtaInfo>>;

    MtaIndex() : _map(std::make_shared<const Map>()) {}
    MtaIndex(const MtaIndex &) = delete;
    MtaIndex &operator=(const MtaIndex &) = delete;
    virtual ~MtaIndex() = default;

    /// The facts of the available MTA of the address, or null. Any thread.
    std::shared_ptr<MtaInfo> find(const Norvander::Dns::IpAddress &address) const;
    /// How many addresses the published map holds. Any thread.
    size_t size() const { return _map.load()->size(); }
    /// Replaces the map. Main loop.
    void publish(Map map) { _map.store(std::make_shared<const Map>(std::move(map))); }

private:
    AtomicSharedPointer<const Map> _map;
};

/**
 * The sending MTAs of the server, ordered by address (every IPv4 address
 * before every IPv6 one): one per local address and per address that an
 * external MTA serves, each made once its reverse lookup has answered. Owned
 * by the root; refreshed when local addresses, MTA names or external MTAs
 * change, trimmed by the bounded `cleanup`. Only available MTAs are found and
 * visited. As a watcher it passes events to every MTA. Main loop only.
 */
class Mtas : public ExtWatcher, private MtaLoader::Handler
{
public:
    /// Told when the start-up loading is complete and whenever the set of available MTAs changes.
    class Handler
    {
    public:
        virtual void onChanged(const Mtas *mtas) = 0;

    protected:
        ~Handler() = default;
    };

    /// What one cleaner step removed.
    struct Cleaned
    {
        size_t ips = 0;
        size_t groups = 0;
        size_t mtas = 0;
    };

    /// Starts the lookups of the local addresses and of the external MTAs' addresses.
    Mtas(MtaRoot *root, const LocalIps &ips, const Local::ExternalMtas &mtas, Handler *handler);
    Mtas(const Mtas &) = delete;
    Mtas &operator=(const Mtas &) = delete;
    ~Mtas() override;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    bool monitored(bool tagged) const override;

private:
    /// A lookup answered: the MTA is made, or gets its new facts.
    void onLoaded(const Norvander::Dns::IpAddress &address, const std::shared_ptr<MtaInfo> &facts,
                  const std::shared_ptr<Local::ExternalMta> &record) override;

public:
    /// The first available MTA in address order, or null.
    Mta *get();
    /// The available MTA of the address, or null.
    Mta *get(const Norvander::Dns::IpAddress &address);
    const Mta *get(const Norvander::Dns::IpAddress &address) const;
    /// The sending MTA of a message: that of its latest result sent from an available MTA, else that of the first
    /// of its source addresses that is one, else the first available; null when none is available.
    Mta *get(const Email::Message &message);
    /// Calls back for every available MTA in address order; returns how many.
    size_t operator()(const std::function<void(Mta &)> &callback);
    size_t operator()(const std::function<void(const Mta &)> &callback) const;
    /// All MTAs, available or not.
    size_t size() const { return _mtas.size(); }
    /// Whether the address is that of an external MTA, available or not.
    bool external(const Norvander::Dns::IpAddress &address) const
    {
        auto found = _mtas.find(address);
        return found != _mtas.end() && found->second.external() != nullptr;
    }

    void refresh(const LocalIps &ips);
    void refresh(const Local::ExternalMtas &mtas);
    void refresh(const Local::Names &names);
    void refresh(const Local::Pauses &pauses);
    void refresh(const Local::Errors &errors);
    /// Passed to every MTA, available or not.
    void release(bool all);
    void release(const Tag &tag);
    /// One bounded step from the round-robin position.
    Cleaned cleanup(size_t mtas, size_t domaingroups, size_t ips);
    /// The lookups that have not answered yet.
    size_t pending() const { return _loaders.size(); }
    /// The facts of the available MTA of the address, or null; the one operation of the set for any thread.
    std::shared_ptr<MtaInfo> info(const Norvander::Dns::IpAddress &address) const { return _index.find(address); }

    /// Every MTA's catch-up in address order; with `parts` also that of its pairs.
    void catchup(Watcher *watcher, bool parts) const;
    void catchup(Watcher *watcher, const Tag &tag, bool parts) const;

private:
    /// Makes the MTA of a named address at once (true when it is new), else starts the lookup of the address.
    bool load(const Norvander::Dns::IpAddress &address, const std::shared_ptr<Local::ExternalMta> &record);
    /// Loads every address of the record's range that has no MTA (true when a named one was made); a range over
    /// 65536 addresses is skipped.
    bool walk(const std::shared_ptr<Local::ExternalMta> &record);
    /// Passes the settings to every MTA; whether any availability changed.
    template <typename Settings> bool update(const Settings &settings);
    /// Drops the pending lookups of addresses that are gone, renews the index and tells the handler of a change.
    void drop(const std::function<bool(const MtaLoader &)> &gone, bool changed);
    /// Publishes the facts of the available MTAs anew, after any change of them.
    void reindex();

    /// An MTA that installs new facts has the index renewed.
    friend class Mta;

    Handler *_handler;
    MtaRoot *_root;
    std::map<Norvander::Dns::IpAddress, Mta> _mtas;
    std::map<Norvander::Dns::IpAddress, Mta>::iterator _cursor;
    std::map<Norvander::Dns::IpAddress, MtaLoader> _loaders;
    MtaIndex _index;
};

} // namespace Status
