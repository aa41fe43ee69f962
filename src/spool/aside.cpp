#include "spool/aside.h"

#include "foundation/logging/log.h"
#include "foundation/toolbox/random.h"
#include "global/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace Spool
{

namespace
{

/// Without replacing a file of that name; EINVAL where the file system cannot promise that.
int exclusiveRename(const std::string &from, const std::string &to)
{
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

void warn(const std::string &text)
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning) << text;
}

} // namespace

std::optional<std::string> setAside(const std::string &path, const std::optional<std::string> &fail, double time,
                                    const std::string &why)
{
    if (!fail)
    {
        warn("Spool file " + path + " left in place (no fail directory): " + why);
        return std::nullopt;
    }
    auto slash = path.rfind('/');
    std::string stem = *fail + (slash == std::string::npos ? path : path.substr(slash + 1)) + "." +
                       std::to_string(static_cast<long long>(time * 1000)) + ".";
    int error = EEXIST;
    // 100000 names per file and millisecond: far more tries than there can be takers
    for (int attempt = 0; attempt < 1000 && error == EEXIST; ++attempt)
    {
        char digits[16];
        snprintf(digits, sizeof(digits), "%05d", Norvander::Toolbox::Random::rand() % 100000);
        std::string target = stem + digits;
        int result = exclusiveRename(path, target);
        if (result != 0 && errno == EINVAL)
        {
            if (access(target.c_str(), F_OK) == 0) continue;
            result = ::rename(path.c_str(), target.c_str());
        }
        if (result == 0)
        {
            warn("Spool file " + path + " moved to " + target + ": " + why);
            return target;
        }
        error = errno;
    }
    // across file systems, or the directory is gone: the file stays where it is
    warn("Spool file " + path + " left in place, not moved to " + *fail + " (" + std::strerror(error) + "): " + why);
    return std::nullopt;
}

} // namespace Spool
