#pragma once
/*
 * The machine's interface addresses as a test controls them: a private network
 * namespace whose lo takes the addresses the test adds with `ip`, and a switch
 * that makes reading them fail. Include it in one source of a test binary only:
 * it defines the program's own getifaddrs.
 */
#include <dlfcn.h>
#include <ifaddrs.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace ApplicationTest
{

/// While set, reading the interface addresses fails, as it does in a process out of descriptors.
inline bool unreadable = false;

/// Makes the addresses unreadable for its lifetime.
struct Unreadable
{
    Unreadable() { unreadable = true; }
    ~Unreadable() { unreadable = false; }
};

/// Runs /usr/sbin/ip with the arguments and waits for it.
inline void ip(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv{const_cast<char *>("ip")};
    for (const auto &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, "/usr/sbin/ip", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot run ip");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("ip failed");
}

/// Moves the calling process (a child: for good) into a network namespace of its own with lo up.
inline void privateNetwork()
{
    if (unshare(CLONE_NEWNET) != 0) throw std::runtime_error(std::string("unshare: ") + strerror(errno));
    ip({"link", "set", "lo", "up"});
}

} // namespace ApplicationTest

// The program's own getifaddrs, which the address list calls, with the switch to make it fail.
extern "C" int getifaddrs(ifaddrs **list)
{
    if (ApplicationTest::unreadable)
    {
        errno = EMFILE;
        return -1;
    }
    static auto real = reinterpret_cast<int (*)(ifaddrs **)>(dlsym(RTLD_NEXT, "getifaddrs"));
    return real(list);
}
