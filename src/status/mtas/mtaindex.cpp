/*
 * Publishes the available MTAs' identity facts as one complete map keyed by address, so a lookup
 * searches a single loaded snapshot while reindex replaces it whole.
 */
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtas.h"

namespace Status
{

std::shared_ptr<MtaInfo> MtaIndex::find(const Norvander::Dns::IpAddress &address) const
{
    auto map = _map.load();
    auto found = map->find(address);
    return found == map->end() ? nullptr : found->second;
}

void Mtas::reindex()
{
    MtaIndex::Map map;
    for (const auto &[address, mta] : _mtas)
        if (mta.available()) map.emplace_hint(map.end(), address, mta.info());
    _index.publish(std::move(map));
}

} // namespace Status
