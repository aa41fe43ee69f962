#include "status/mtas/mtas.h"

#include "config/localips.h"
#include "database/snapshot.h"
#include "dns/ipmask.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "local/externalmta.h"
#include "local/externalmtas.h"
#include "local/names.h"
#include "status/counters/context.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/owner.h"

#include <algorithm>

namespace Status
{

namespace
{

/// Beyond this many addresses a range would make lookups and MTAs without end.
constexpr unsigned maxHostBits = 16;

} // namespace

Mtas::Mtas(MtaRoot *root, const LocalIps &ips, const Local::ExternalMtas &mtas, Handler *handler)
    : _handler(handler), _root(root), _cursor(_mtas.end())
{
    for (const auto &address : ips)
        load(address, nullptr);
    // Only adds the external MTAs' addresses now; the handler hears of the start-up through `pending`.
    for (const auto &record : mtas)
        walk(record);
    reindex();
}

Mtas::~Mtas()
{
    _loaders.clear();
    _mtas.clear();
}

void Mtas::notify(const Events::Message &message) const
{
    for (const auto &[address, mta] : _mtas)
        mta.notify(message);
}

void Mtas::notify(const Tag &tag, const Events::Message &message) const
{
    for (const auto &[address, mta] : _mtas)
        mta.notify(tag, message);
}

bool Mtas::monitored(bool tagged) const
{
    for (const auto &[address, mta] : _mtas)
        if (mta.monitored(tagged)) return true;
    return false;
}

bool Mtas::load(const Norvander::Dns::IpAddress &address, const std::shared_ptr<Local::ExternalMta> &record)
{
    if (auto facts = Mta::named(address, *_root->context()->snapshot()->names(), record))
        return _mtas.try_emplace(address, _root, address, facts, record).second;
    // The record of the first call stays while its lookup runs.
    _loaders.try_emplace(address, _root->context(), address, record, static_cast<MtaLoader::Handler *>(this));
    return false;
}

void Mtas::onLoaded(const Norvander::Dns::IpAddress &address, const std::shared_ptr<MtaInfo> &facts,
                    const std::shared_ptr<Local::ExternalMta> &record)
{
    // The arguments refer into the loader: it goes when this call ends.
    auto loader = _loaders.extract(address);
    if (loader.empty()) return;
    // An MTA made meanwhile from a configured name keeps its facts; start-up still waits for the last answer.
    if (_mtas.find(address) == _mtas.end())
    {
        _mtas.try_emplace(address, _root, address, facts, record);
        reindex();
    }
    if (_loaders.empty() && _handler != nullptr) _handler->onChanged(this);
}

bool Mtas::walk(const std::shared_ptr<Local::ExternalMta> &record)
{
    const auto &range = record->range();
    unsigned bits = range.address().version() == 4 ? 32 : 128;
    if (bits - std::min(range.mask().prefix(), bits) > maxHostBits)
    {
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "External MTA " << record->id() << " skipped: its range holds more than 65536 addresses" << std::endl;
        return false;
    }
    Norvander::Dns::IpAddress mask(range.mask());
    Norvander::Dns::IpAddress address(range.address());
    address &= mask;
    Norvander::Dns::IpAddress last(address);
    last |= ~mask;
    bool made = false;
    for (;; ++address)
    {
        if (_mtas.find(address) == _mtas.end()) made = load(address, record) || made;
        if (address == last) return made;
    }
}

template <typename Settings> bool Mtas::update(const Settings &settings)
{
    bool changed = false;
    for (auto &[address, mta] : _mtas)
    {
        bool available = mta.available();
        mta.refresh(settings);
        changed = changed || mta.available() != available;
    }
    return changed;
}

void Mtas::drop(const std::function<bool(const MtaLoader &)> &gone, bool changed)
{
    // A lookup for an address that is no longer wanted would make an MTA that nothing uses.
    bool dropped = false;
    for (auto it = _loaders.begin(); it != _loaders.end();)
    {
        if (!gone(it->second))
        {
            ++it;
            continue;
        }
        it = _loaders.erase(it);
        dropped = true;
    }
    reindex();
    // Start-up waits for the last pending lookup.
    if ((changed || (dropped && _loaders.empty())) && _handler != nullptr) _handler->onChanged(this);
}

void Mtas::refresh(const LocalIps &ips)
{
    // A named address that is new joins at once: that changes the set too.
    bool changed = update(ips);
    for (const auto &address : ips)
        if (_mtas.find(address) == _mtas.end()) changed = load(address, nullptr) || changed;
    drop([&ips](const MtaLoader &loader) { return loader.record() == nullptr && ips.count(loader.address()) == 0; },
         changed);
}

void Mtas::refresh(const Local::ExternalMtas &mtas)
{
    bool changed = update(mtas);
    for (const auto &record : mtas)
        changed = walk(record) || changed;
    drop([&mtas](const MtaLoader &loader)
         { return loader.record() != nullptr && mtas.get(loader.address()) == nullptr; },
         changed);
}

void Mtas::refresh(const Local::Names &names)
{
    update(names);
    reindex();
}

Mta *Mtas::get()
{
    for (auto &[address, mta] : _mtas)
        if (mta.available()) return &mta;
    return nullptr;
}

Mta *Mtas::get(const Norvander::Dns::IpAddress &address)
{
    auto found = _mtas.find(address);
    return found == _mtas.end() || !found->second.available() ? nullptr : &found->second;
}

const Mta *Mtas::get(const Norvander::Dns::IpAddress &address) const
{
    auto found = _mtas.find(address);
    return found == _mtas.end() || !found->second.available() ? nullptr : &found->second;
}

size_t Mtas::operator()(const std::function<void(Mta &)> &callback)
{
    size_t count = 0;
    for (auto &[address, mta] : _mtas)
    {
        if (!mta.available()) continue;
        callback(mta);
        ++count;
    }
    return count;
}

size_t Mtas::operator()(const std::function<void(const Mta &)> &callback) const
{
    size_t count = 0;
    for (const auto &[address, mta] : _mtas)
    {
        if (!mta.available()) continue;
        callback(mta);
        ++count;
    }
    return count;
}

void Mtas::release(bool all)
{
    for (auto &[address, mta] : _mtas)
        mta.release(all);
}

void Mtas::release(const Tag &tag)
{
    for (auto &[address, mta] : _mtas)
        mta.release(tag);
}

Mtas::Cleaned Mtas::cleanup(size_t mtas, size_t domaingroups, size_t ips)
{
    Cleaned cleaned;
    for (size_t n = std::min(mtas, _mtas.size()); n > 0; --n)
    {
        if (_cursor == _mtas.end()) _cursor = _mtas.begin();
        auto current = _cursor++;
        auto parts = current->second.cleanup(domaingroups, ips);
        cleaned.groups += parts.groups;
        cleaned.ips += parts.ips;
        if (current->second.used()) continue;
        _mtas.erase(current);
        ++cleaned.mtas;
    }
    if (cleaned.mtas > 0) reindex();
    return cleaned;
}

void Mtas::catchup(Watcher *watcher, bool parts) const
{
    for (const auto &[address, mta] : _mtas)
        mta.catchup(watcher, parts);
}

void Mtas::catchup(Watcher *watcher, const Tag &tag, bool parts) const
{
    for (const auto &[address, mta] : _mtas)
        mta.catchup(watcher, tag, parts);
}

void Mtas::refresh(const Local::Pauses &pauses)
{
    for (auto &[address, mta] : _mtas)
        mta.refresh(pauses);
}

void Mtas::refresh(const Local::Errors &errors)
{
    for (auto &[address, mta] : _mtas)
        mta.refresh(errors);
}

} // namespace Status
