#pragma once
#include <sys/time.h>

namespace DNS
{

/// The wall clock, read once when built; as a double, seconds since the epoch.
class Now
{
public:
    Now() { gettimeofday(&_time, nullptr); }
    virtual ~Now() = default;
    operator double() const { return double(_time.tv_sec) + double(_time.tv_usec) * 1e-6; }

private:
    timeval _time;
};

} // namespace DNS
