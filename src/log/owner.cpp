#include "log/owner.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Log
{

Owner::Owner(const char *user)
{
    if (user == nullptr) return;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    if (getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return;
    _uid = found->pw_uid;
    _gid = found->pw_gid;
}

void Owner::give(const char *path) const
{
    if (_uid == 0 || _gid == 0) return;
    // Best effort: a file the user cannot have is still written by root.
    (void)lchown(path, _uid, _gid);
}

} // namespace Log
