#include "email/identifier.h"

#include "config/identifier.h"
#include "openssl/openssl.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace Email
{

namespace
{
constexpr long epoch = 1420070400;

std::mutex lock;
long last = -1;
uint64_t counter = 0;
} // namespace

Identifier::Identifier(long seconds, const Config::Identifier &server)
{
    uint64_t count;
    {
        std::lock_guard<std::mutex> guard(lock);
        // A thread that read the clock just before another took the lock comes with an earlier second, whose
        // counter is gone: it goes on in the later second, since starting again would repeat identifiers.
        if (seconds <= last)
        {
            seconds = last;
            ++counter;
        }
        else
        {
            last = seconds;
            counter = 0;
        }
        count = counter;
    }
    uint64_t value = (static_cast<uint64_t>(seconds - epoch) << 32) |
                     (static_cast<uint64_t>(static_cast<uint8_t>(server.value())) << 24) | count;
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    // one call per consumed message, where a base64 BIO chain costs several allocations each time
    unsigned char text[13];
    const int size = Norvander::OpenSSL::EVP_EncodeBlock(text, bytes, sizeof bytes);
    _text.assign(reinterpret_cast<const char *>(text), static_cast<size_t>(std::max(size, 0)));
}

} // namespace Email
