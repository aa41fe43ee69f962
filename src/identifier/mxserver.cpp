/*
 * Orders and equates mail servers by rank, then by host name through one shared helper, which
 * keeps equality and ordering consistent for sorting.
 */
#include "identifier/mxserver.h"

#include <strings.h>

namespace Identifier
{

namespace
{
int compare(const Norvander::Dns::Hostname &a, const Norvander::Dns::Hostname &b)
{
    // strcasecmp needs non-null strings, so a missing ASCII name compares as empty.
    return strcasecmp(a.ascii() == nullptr ? "" : a.ascii(), b.ascii() == nullptr ? "" : b.ascii());
}
} // namespace

bool MxServer::operator==(const MxServer &other) const
{
    return _rank == other._rank && compare(_host, other._host) == 0;
}

bool MxServer::operator<(const MxServer &other) const
{
    if (_rank != other._rank) return _rank < other._rank;
    return compare(_host, other._host) < 0;
}

} // namespace Identifier
