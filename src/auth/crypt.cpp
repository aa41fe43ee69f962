#include "auth/crypt.h"

#include <crypt.h>
#include <cstring>

namespace Norvander::Auth
{

Crypt::Crypt() : _data(std::make_unique<crypt_data>())
{
    _data->initialized = 0;
}

Crypt::~Crypt() = default;

bool Crypt::matches(const char *password, const char *setting, const char *stored)
{
    const char *result = crypt_r(password, setting, _data.get());
    // Failure is a null or a token starting with '*', which no stored hash may equal.
    if (!result || result[0] == '*') return false;
    return std::strcmp(result, stored) == 0;
}

} // namespace Norvander::Auth
