#include "email/identifier.h"

#include "config/identifier.h"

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
    // Base64 of the eight bytes, least significant first, written here: one per consumed message, and a BIO chain
    // costs several allocations each time. Three groups of three bytes, the last one short by one, padded.
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    unsigned char bytes[9] = {};
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    char text[12];
    for (int group = 0; group < 3; ++group)
    {
        const uint32_t bits = static_cast<uint32_t>(bytes[3 * group]) << 16 |
                              static_cast<uint32_t>(bytes[3 * group + 1]) << 8 | bytes[3 * group + 2];
        for (int k = 0; k < 4; ++k)
            text[4 * group + k] = alphabet[(bits >> (18 - 6 * k)) & 0x3f];
    }
    text[11] = '=';
    _text.assign(text, sizeof text);
}

} // namespace Email
