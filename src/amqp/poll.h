#pragma once
#include <poll.h>

namespace AMQP
{

/// Asks, without waiting, whether one descriptor is readable or writable.
class Poll
{
    struct pollfd _entry;

    bool check(short events)
    {
        _entry.events = events;
        _entry.revents = 0;
        return ::poll(&_entry, 1, 0) > 0;
    }

public:
    explicit Poll(int fd) : _entry{fd, 0, 0} {}
    bool readable() { return check(POLLIN); }
    bool writable() { return check(POLLOUT); }
};

} // namespace AMQP
