#include "email/identifier.h"

#include "config/identifier.h"
#include "openssl/base64.h"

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
        if (seconds == last)
            ++counter;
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
    _text = Norvander::OpenSSL::Base64::encode(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

} // namespace Email
