#include "dns/resolver/idgenerator.h"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace DNS
{

namespace
{

/// Fills the buffer from the system's cryptographically strong generator.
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

/// Counts forks: a child must not hand out the bytes its parent hands out too.
std::atomic<unsigned> forks{0};
const int registered = pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1); });

/// A thread's stock of the system's random bytes: a system call per 256 draws, not per draw.
struct Stock
{
    unsigned char bytes[512];
    size_t used = sizeof bytes;
    unsigned generation = 0;

    uint16_t take()
    {
        unsigned now = forks.load(std::memory_order_relaxed);
        if (used + 2 > sizeof bytes || generation != now)
        {
            randomize(bytes, sizeof bytes);
            used = 0;
            generation = now;
        }
        uint16_t value;
        memcpy(&value, bytes + used, sizeof value);
        used += sizeof value;
        return value;
    }
};

thread_local Stock stock;

} // namespace

uint16_t random16()
{
    (void)registered;
    return stock.take();
}

uint16_t IdGenerator::generate()
{
    // 0 is redrawn, which keeps the others uniform.
    uint16_t id = 0;
    while (id == 0)
        id = random16();
    return id;
}

IdGenerator randomids;

} // namespace DNS
