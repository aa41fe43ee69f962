#pragma once
#include <string>
#include <sys/utsname.h>

namespace AMQP
{

/// System name, node name, release and version of the host; empty when uname fails.
class PlatformName
{
    std::string _name;

public:
    PlatformName()
    {
        struct utsname info;
        if (uname(&info) != 0) return;
        _name = std::string(info.sysname) + " " + info.nodename + " " + info.release + " " + info.version;
    }
    virtual ~PlatformName() = default;
    operator const char *() const { return _name.c_str(); }
};

} // namespace AMQP
