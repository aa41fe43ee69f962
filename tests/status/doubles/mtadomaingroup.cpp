// What an MTA's pair with a domain group does in later steps, until they land: no monitor catch-up or counters
// (the list's catch-up is recorded), its pauses are its own set alone and a new pause or forced-error setting changes
// nothing, and a tag's parking queue is made whenever it is asked for.
#include "status/mtadomaingroup.h"
#include "dns/resolver/ip.h"
#include "rabbitmq/temporary.h"
#include "status/domaingroup.h"
#include "status/root.h"
#include "status/doubles/journal.h"

namespace Status
{

void MtaDomainGroup::onConnected(Watcher *) {}
void MtaDomainGroup::onConnected(Watcher *, const Tag &) {}
void MtaDomainGroup::onOutdated(Watcher *, long, bool) {}
void MtaDomainGroup::onOutdated(Watcher *, const Tag &, long, bool) {}
void MtaDomainGroup::refresh(const Local::Pauses &) {}
void MtaDomainGroup::refresh(const Local::Errors &) {}
void MtaDomainGroup::catchup(Watcher *, bool) const {}

void MtaDomainGroups::catchup(Watcher *, bool parts) const
{
    Doubles::record(std::string("mtadomaingroups.catchup(") + (parts ? "parts" : "") + ")");
}

void MtaDomainGroups::catchup(Watcher *, const Tag &tag, bool parts) const
{
    Doubles::record("mtadomaingroups.catchup(" + std::string(tag.bytes()) + (parts ? ", parts" : "") + ")");
}

bool MtaDomainGroup::paused(bool) const
{
    return _paused.paused();
}

RabbitMQ::Temporary *MtaDomainGroup::parking(const Tag &tag)
{
    auto &holder = _parking[tag];
    if (holder == nullptr)
        holder = std::make_unique<RabbitMQ::Temporary>(
            _root->connection(), _root,
            "from:" + std::string(DNS::Printable(from())) + " to:" + (name().utf8() == nullptr ? "" : name().utf8()) +
                " tag:" + std::string(tag.bytes()));
    return holder.get();
}

// Nothing waits in the pair's own queues.
unsigned long MtaDomainGroup::parked(const std::function<void(const Tag &, unsigned long)> &) const
{
    return 0;
}

unsigned long MtaDomainGroup::parked(const Tag &) const
{
    return 0;
}

unsigned long MtaDomainGroup::inmemory(const std::function<void(const Tag &, unsigned long)> &) const
{
    return 0;
}

unsigned long MtaDomainGroup::inmemory(const Tag &) const
{
    return 0;
}

} // namespace Status
