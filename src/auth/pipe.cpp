#include "auth/pipe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace Norvander::Auth::Exec
{

Pipe::Pipe()
{
    // Close-on-exec, so that no check's pipe leaks into another check's program.
    if (pipe2(_fds, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
}

Pipe::~Pipe()
{
    close();
    closeWriter();
}

void Pipe::close()
{
    if (_fds[0] >= 0) ::close(_fds[0]);
    _fds[0] = -1;
}

void Pipe::closeWriter()
{
    if (_fds[1] >= 0) ::close(_fds[1]);
    _fds[1] = -1;
}

} // namespace Norvander::Auth::Exec
