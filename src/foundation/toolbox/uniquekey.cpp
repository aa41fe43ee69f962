#include "foundation/toolbox/uniquekey.h"

#include "foundation/toolbox/uuid.h"

#include <cerrno>
#include <stdexcept>
#include <sys/random.h>

namespace Norvander::Toolbox
{

// The per-thread Mersenne twister is predictable from a few outputs, so keys
// that stand for secrets take their bytes from the kernel instead.
std::string UniqueKey::random()
{
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes)
    {
        ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random bytes for a unique key");
        }
        filled += static_cast<size_t>(got);
    }
    static const char digits[] = "0123456789abcdef";
    std::string key;
    key.reserve(32);
    for (unsigned char byte : bytes)
    {
        key.push_back(digits[byte >> 4]);
        key.push_back(digits[byte & 0xf]);
    }
    return key;
}

UniqueKey::UniqueKey()
{
    if (!Uuid::valid())
    {
        _value = random();
        return;
    }
    unsigned char uuid[16];
    char text[37];
    Uuid::generate(uuid);
    Uuid::unparse(uuid, text);
    _value.assign(text, 36);
}

} // namespace Norvander::Toolbox
