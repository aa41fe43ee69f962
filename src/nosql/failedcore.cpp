#include "nosql/failedcore.h"

#include "dynamic/nosql.h"

namespace Norvander::NoSql::Detail
{

std::string FailedCore::couchbase()
{
    // this build has no client for the library's interface: even a present library is of no use
    if (!Couchbase::available()) return "couchbase library (libcouchbase) could not be loaded";
    return "couchbase engine is not available in this build";
}

} // namespace Norvander::NoSql::Detail
