#include "application/user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

User::User(const char *name)
{
    const passwd *entry = getpwnam(name);
    if (entry == nullptr) throw std::runtime_error(std::string(name) + ": user does not exist");
    _name = entry->pw_name;
    _uid = entry->pw_uid;
    _gid = entry->pw_gid;
}

void User::change() const
{
    if (_uid == getuid()) return;
    if (initgroups(_name.c_str(), _gid) == 0 && setgid(_gid) == 0 && setuid(_uid) == 0) return;
    if (getuid() != 0) throw std::runtime_error("Failed to change user ID: you must start Kestrom as root");
    throw std::runtime_error("Failed to change user ID");
}
