/*
 * Equality asks for the same hash and the same list, so colliding hashes cannot merge different
 * destinations.
 */
#include "identifier/mx.h"

namespace Identifier
{

bool MX::operator==(const MX &other) const
{
    return _hash == other._hash && _mxs == other._mxs;
}

bool MX::operator<(const MX &other) const
{
    if (!(_hash == other._hash)) return _hash < other._hash;
    return _mxs < other._mxs;
}

} // namespace Identifier
