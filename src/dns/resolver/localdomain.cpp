/*
 * Reads the host name once, at construction, and keeps a pointer to its first dot.
 */
#include "dns/resolver/localdomain.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace DNS
{

LocalDomain::LocalDomain()
{
    if (gethostname(_buffer, sizeof _buffer) != 0) throw std::runtime_error(strerror(errno));
    // gethostname may leave a name that it cut short unterminated.
    _buffer[sizeof _buffer - 1] = '\0';
    size_t length = strlen(_buffer);
    if (length > 0 && _buffer[length - 1] == '.') _buffer[length - 1] = '\0';
    _dot = strchr(_buffer, '.');
}

} // namespace DNS
