// The root's 1-second timer: saving state, the minute's memory and connection lines, the start of cleanup passes,
// and the cluster reload after the saver wrote suppressions or pauses.
#include "database/updateflag.h"
#include "foundation/event/loop.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "status/cluster/link.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/domains/ips.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtas.h"
#include "status/pools/pools.h"
#include "status/queues/errors.h"
#include "status/root/cleaner.h"
#include "status/root/root.h"
#include "threads/connections.h"

namespace Status
{

void Root::onExpired()
{
    save();
    auto now = static_cast<long>(loop()->now());
    if (now - _lastmemory < 60) return;
    memory();
    if (_connections != nullptr)
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::info)
            << "[Connections] " << _connections->outgoing() << " outgoing, and " << _connections->incoming()
            << " incoming";
    if (_cleaner == nullptr) _cleaner = std::make_unique<Cleaner>(loop(), this);
}

void Root::memory()
{
    _lastmemory = static_cast<long>(loop()->now());
    size_t pairs = 0;
    std::as_const (*_mtas)([&pairs](const Mta &mta) { pairs += mta.domaingroups().map().size(); });
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::info)
        << "[Memory] " << _mtas->size() << " MTA IPs, " << _pools->inforce() << " pools, " << _domaingroups->size()
        << " domaingroups, " << pairs << " MTA domaingroups, " << _domains->size() << " domains, and " << _ips->size()
        << " Remote IPs";
}

void Root::save()
{
    double now = loop()->now();
    // against the truncated time of the last save: a save every 5 to 6 seconds
    if (now - static_cast<double>(_lastsave) <= 5.0) return;
    for (Error &error : _errors.errors())
    {
        error.occurrences += error.hits;
        _saver->error(error.id, error.hits);
        error.hits = 0;
    }
    (*_mtas)([this](Mta &mta) { mta.save(_saver.get()); });
    _domaingroups->save(_saver.get());
    _lastsave = static_cast<long>(now);
    _saver->flush();
}

void Root::onSaved(const Database::UpdateFlag &groups)
{
    if (_cluster == nullptr) return;
    // one reload for both groups, so that every peer reads them in one go
    if (groups.contains(Database::UpdateFlag::suppressions))
        _cluster->publish(
            Database::UpdateFlag(Database::UpdateFlag::suppressions | (groups.mask() & Database::UpdateFlag::pauses)));
    else if (groups.contains(Database::UpdateFlag::pauses))
        _cluster->publish(Database::UpdateFlag(Database::UpdateFlag::pauses));
}

} // namespace Status
