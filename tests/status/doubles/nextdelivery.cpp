// The search for the next message of an idle connection, until it lands: it finds what the test put in
// `Doubles::found()`.
#include "status/nextdelivery.h"
#include "status/doubles/nextdelivery.h"

#include <utility>

namespace Doubles
{

Found &found()
{
    static Found found;
    return found;
}

unsigned long &searches()
{
    static unsigned long searches = 0;
    return searches;
}

} // namespace Doubles

namespace Status
{

NextDelivery::NextDelivery(Root *, const MtaIp *, const MtaDomainGroups &, const Pipe *)
{
    ++Doubles::searches();
    Doubles::Found found = std::exchange(Doubles::found(), Doubles::Found());
    deliverable = std::move(found.deliverable);
    time = found.time;
    seen = found.seen;
}

} // namespace Status
