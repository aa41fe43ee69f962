// The switch to the run-as user, which must hold for every thread of the process.
#include "application/user.h"
#include "helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

using ApplicationTest::inChild;

namespace
{

/// The distinct "Uid:", "Gid:" and "Groups:" lines of all threads of this process.
std::string credentials()
{
    std::set<std::string> lines;
    DIR *tasks = opendir("/proc/self/task");
    while (dirent *entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Uid:", 0) == 0 || line.rfind("Gid:", 0) == 0 || line.rfind("Groups:", 0) == 0)
                lines.insert(line);
    }
    closedir(tasks);
    std::string out;
    for (auto line : lines)
    {
        for (char &c : line)
            if (c == '\t') c = ' ';
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "; ";
    }
    return out;
}

std::string change(const char *name)
{
    try
    {
        User(name).change();
        return "switched: " + credentials();
    }
    catch (const std::exception &error)
    {
        return error.what();
    }
}

} // namespace

TEST(User, RootSwitchesEveryThread)
{
    auto result = inChild(
        []
        {
            int fds[2];
            if (pipe(fds) != 0) return std::string("pipe failed");
            std::thread other(
                [&]
                {
                    char byte;
                    (void)!read(fds[0], &byte, 1);
                });
            std::string out = change("nobody");
            (void)!write(fds[1], "x", 1);
            other.join();
            return out;
        });
    EXPECT_EQ(result, "switched: Gid: 65534 65534 65534 65534; Groups: 65534; Uid: 65534 65534 65534 65534; ");
}

TEST(User, RefusalsAndNoSwitch)
{
    EXPECT_EQ(inChild([] { return change("no-such-user"); }), "no-such-user: user does not exist");
    EXPECT_EQ(inChild([] { return change("daemon"); }, "nobody"),
              "Failed to change user ID: you must start Kestrom as root");
    EXPECT_EQ(inChild([] { return change("nobody"); }, "nobody"), "switched: " + inChild(credentials, "nobody"));
    // root without the right to take other ids: root of a user namespace that maps no one else
    EXPECT_EQ(inChild(
                  []
                  {
                      if (unshare(CLONE_NEWUSER) != 0) return std::string("unshare: ") + strerror(errno);
                      int map = open("/proc/self/uid_map", O_WRONLY);
                      if (map < 0 || write(map, "0 0 1", 5) != 5) return std::string("uid_map: ") + strerror(errno);
                      close(map);
                      return change("nobody");
                  }),
              "Failed to change user ID");
}
