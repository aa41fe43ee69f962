// The lookup of a sending MTA's facts, until the MTAs land: the doubles start none.
#include "status/mtaloader.h"

namespace Status
{

void MtaLoader::onResolved(const Norvander::Dns::IpAddress &, Norvander::Dns::Hostname &&) {}
void MtaLoader::onError(const Norvander::Dns::IpAddress &, Norvander::Dns::Error, const char *) {}

} // namespace Status
