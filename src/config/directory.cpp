#include "config/directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace Config
{

void defaultDirectory(const std::string &directory, const std::string &user)
{
    struct stat status;
    if (stat(directory.c_str(), &status) == 0) return;
    if (errno != ENOENT) throw std::runtime_error(std::string(strerror(errno)) + " (" + directory + ")");

    uid_t uid = 0;
    gid_t gid = 0;
    if (!user.empty())
    {
        passwd entry, *found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
            throw std::runtime_error("Failed to create " + directory + ", user " + user + " does not exist");
        uid = found->pw_uid;
        gid = found->pw_gid;
    }
    if (mkdir(directory.c_str(), 0750) != 0 && errno != EEXIST)
    {
        // Without root the server cannot run on the default paths anyway, and the
        // one-shot actions (--version, --list-ips) must not fail for it: whoever
        // opens the file reports the missing directory.
        if (geteuid() != 0) return;
        throw std::runtime_error(std::string(strerror(errno)) + " (" + directory + ")");
    }
    // the umask may have taken bits away; the owner needs all three
    if (chmod(directory.c_str(), 0750) != 0)
        throw std::runtime_error(std::string(strerror(errno)) + " (" + directory + ")");
    if (!user.empty() && chown(directory.c_str(), uid, gid) != 0)
        throw std::runtime_error(std::string(strerror(errno)) + " (" + directory + ")");
}

} // namespace Config
