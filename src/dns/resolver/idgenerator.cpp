#include "dns/resolver/idgenerator.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace DNS
{

void randomize(void *buffer, size_t size)
{
    auto *at = static_cast<unsigned char *>(buffer);
    while (size > 0)
    {
        ssize_t got = getrandom(at, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error("no random bytes from the system");
        at += got;
        size -= static_cast<size_t>(got);
    }
}

uint16_t IdGenerator::generate()
{
    // 0 is redrawn, which keeps the others uniform.
    uint16_t id = 0;
    while (id == 0)
        randomize(&id, sizeof id);
    return id;
}

IdGenerator randomids;

} // namespace DNS
