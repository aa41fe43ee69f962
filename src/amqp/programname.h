#pragma once
#include <unistd.h>

namespace AMQP
{

/// The program's full path, read from /proc/self/exe; empty when the link cannot be read.
class ProgramName
{
    char _path[4096];
    bool _valid;

public:
    ProgramName()
    {
        ssize_t size = readlink("/proc/self/exe", _path, sizeof(_path) - 1);
        _valid = size >= 0;
        _path[_valid ? size : 0] = '\0';
    }
    virtual ~ProgramName() = default;
    operator const char *() const { return _path; }
};

} // namespace AMQP
