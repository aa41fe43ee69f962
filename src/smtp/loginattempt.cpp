#include "smtp/loginattempt.h"

#include <algorithm>
#include <cmath>

namespace Smtp
{

double LoginAttempt::penalty() const
{
    const uint64_t count = failures.load();
    if (count == 0) return 0;
    return count >= 4 ? 10.0 : std::min(10.0, std::ldexp(1.0, static_cast<int>(count)));
}

bool LoginAttempt::expired(double now) const
{
    return now >= last.load(std::memory_order_relaxed) + (failures.load() > 0 ? 900.0 : 60.0);
}

void LoginAttempt::touch(double now)
{
    last.store(now, std::memory_order_relaxed);
}

} // namespace Smtp
