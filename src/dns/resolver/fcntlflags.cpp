/*
 * Changes a descriptor's status flags by editing the copy read at construction and writing the
 * whole set back with F_SETFL.
 */
#include "dns/resolver/fcntlflags.h"

#include <fcntl.h>

#include <stdexcept>

// The header spells the flag as the literal 04000.
static_assert(O_NONBLOCK == 04000, "Blocking relies on the Linux value of O_NONBLOCK");

namespace DNS
{

FcntlFlags::FcntlFlags(int fd) : _fd(fd), _flags(fcntl(fd, F_GETFL))
{
    if (_flags < 0) throw std::runtime_error("failed to retrieve fcntl flags");
}

bool FcntlFlags::add(int flags)
{
    _flags |= flags;
    return fcntl(_fd, F_SETFL, _flags) == 0;
}

bool FcntlFlags::remove(int flags)
{
    _flags &= ~flags;
    return fcntl(_fd, F_SETFL, _flags) == 0;
}

} // namespace DNS
