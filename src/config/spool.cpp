#include "config/spool.h"

#include "config/proxy.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace Config
{

namespace
{

// The permission bits that apply to the user: owner, else one of its groups, else other.
mode_t applicable(const struct stat &status, const passwd &user)
{
    if (status.st_uid == user.pw_uid) return (status.st_mode >> 6) & 7;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    while (getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) < 0)
        groups.resize(static_cast<size_t>(count));
    groups.resize(static_cast<size_t>(count));
    if (std::find(groups.begin(), groups.end(), status.st_gid) != groups.end()) return (status.st_mode >> 3) & 7;
    return status.st_mode & 7;
}

void check(const std::string &directory, const std::string &name, bool write)
{
    struct stat status;
    if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        throw std::runtime_error(directory + " is not a valid directory");
    if (name.empty()) return;
    passwd entry, *user = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &user) != 0 || user == nullptr)
        throw std::runtime_error("Failed to check permissions, user " + name + " does not exist");
    if (user->pw_uid == 0) return;
    mode_t needed = write ? 7 : 5;
    if ((applicable(status, *user) & needed) != needed)
        throw std::runtime_error(write ? "Expected read, write and execute permissions."
                                       : "Expected read and execute permissions.");
}

} // namespace

Spool::Spool(const Proxy &proxy)
    : _directory(proxy.get("spool-directory")), _failDirectory(proxy.get("spool-fail-directory")),
      _delay(proxy.number("spool-delay", "1.0")), _threads(std::max(1L, proxy.integer("spool-threads", "1"))),
      _openFiles(std::max(1L, proxy.integer("spool-open-files", "10"))), _remove(proxy.boolean("spool-remove", "1")),
      _extract(proxy.boolean("spool-extract", "1"))
{
    if (!_failDirectory.empty() && _failDirectory.back() != '/') _failDirectory += '/';
    if (!_directory.empty()) check(_directory, proxy.get("user"), _remove);
}

} // namespace Config
