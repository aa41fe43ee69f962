// The sending MTAs, until they land: an MTA for every address handed to `refresh`, available at once, without
// lookups, in the default pool, and unavailable once a refresh leaves it out; the root's calls recorded.
#include "status/mtas.h"
#include "config/localips.h"
#include "local/externalmtas.h"
#include "status/base/tag.h"
#include "status/doubles/journal.h"
#include "status/mta.h"
#include "status/mtainfo.h"
#include "status/pool.h"

namespace Status
{

// Keeps the MTAs in a map by address, which `refresh` fills, and fans events, monitor questions
// and callbacks out over it. Entries are not erased here, only marked unavailable. Both getters
// pass over unavailable entries, whereas notifications, the monitored check and the callback walk
// still include them. Release and catch-up calls just leave a journal line.
Mtas::Mtas(Root *root, const LocalIps &, const Local::ExternalMtas &, Handler *handler)
    : _handler(handler), _root(root), _cursor(_mtas.end())
{
}

Mtas::~Mtas() = default;

void Mtas::onLoaded(const Norvander::Dns::IpAddress &, const std::shared_ptr<MtaInfo> &,
                    const std::shared_ptr<Local::ExternalMta> &)
{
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

size_t Mtas::operator()(const std::function<void(const Mta &)> &callback) const
{
    for (const auto &[address, mta] : _mtas)
        callback(mta);
    // Counts unavailable MTAs too, matching the number of callbacks made.
    return _mtas.size();
}

void Mtas::refresh(const LocalIps &ips)
{
    // Known entries are updated first, in both directions: with A and B known, a refresh with B
    // and C turns A off, leaves B on and adds C below. An address that returns later is switched
    // on again.
    for (auto &[address, mta] : _mtas)
        mta.available(ips.count(address) > 0);
    for (const auto &address : ips)
    {
        auto info = std::make_shared<MtaInfo>(address, Norvander::Dns::Hostname("mta.test", false), true);
        // An existing entry is left untouched and the new info is dropped. Only a newly made MTA
        // joins its pool, otherwise each refresh would add it once more.
        auto [entry, made] = _mtas.try_emplace(address, _root, address, info, nullptr);
        if (made) entry->second.pool()->add(&entry->second);
    }
    // Runs last, when availability and new entries are both settled.
    reindex();
}

void Mtas::release(bool all)
{
    Doubles::record(std::string("mtas.release(") + (all ? "true" : "false") + ")");
}

void Mtas::release(const Tag &tag)
{
    Doubles::record("mtas.release(" + std::string(tag.bytes()) + ")");
}

void Mtas::catchup(Watcher *, bool parts) const
{
    Doubles::record(std::string("mtas.catchup(") + (parts ? "parts" : "") + ")");
}

void Mtas::catchup(Watcher *, const Tag &tag, bool parts) const
{
    Doubles::record("mtas.catchup(" + std::string(tag.bytes()) + (parts ? ", parts" : "") + ")");
}

} // namespace Status
