/*
 * Opens both descriptors with close-on-exec set, so a program started through exec does not
 * inherit them, and closes both on destruction.
 */
#include "amqp/pipe.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace AMQP
{

Pipe::Pipe()
{
    if (::pipe2(_fds, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
}

Pipe::~Pipe()
{
    ::close(_fds[0]);
    ::close(_fds[1]);
}

} // namespace AMQP
