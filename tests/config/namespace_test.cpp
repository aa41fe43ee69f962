// What needs a process of its own: a private network or mount namespace.
#include "fixtures/systemfiles.h"
#include "helpers.h"

#include <net/if.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

using ConfigTest::Build;
using ConfigTest::isolated;

namespace
{

void privateMounts()
{
    if (unshare(CLONE_NEWNS) != 0) throw std::runtime_error(std::string("unshare: ") + strerror(errno));
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        throw std::runtime_error(std::string("private mounts: ") + strerror(errno));
}

void tmpfs(const char *where)
{
    if (mount("tmpfs", where, "tmpfs", 0, "mode=0755") != 0)
        throw std::runtime_error(std::string("tmpfs on ") + where + ": " + strerror(errno));
}

std::string describe(const char *path)
{
    struct stat status;
    if (stat(path, &status) != 0) return std::string(path) + " missing";
    std::ostringstream out;
    out << path << " " << std::oct << (status.st_mode & 07777) << std::dec << " " << status.st_uid << ":"
        << status.st_gid;
    return out.str();
}

} // namespace

TEST(ConfigNamespaces, LocalIpsOfAnEmptyNetwork)
{
    auto result = isolated(
        []
        {
            if (unshare(CLONE_NEWNET) != 0) return std::string("unshare: ") + strerror(errno);
            int fd = socket(AF_INET, SOCK_DGRAM, 0);
            ifreq request{};
            strcpy(request.ifr_name, "lo");
            request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
            if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) return std::string("lo up: ") + strerror(errno);
            close(fd);
            std::ostringstream out;
            for (const auto &ip : LocalIps())
                out << ip << " ";
            out << "| ";
            for (const auto &ip : LocalIps(false))
                out << ip << " ";
            return out.str();
        });
    EXPECT_EQ(result, "127.0.0.1 ::1 | ");
}

TEST(ConfigNamespaces, ProgramSuffixPicksItsGlobalFile)
{
    auto result = isolated(
        []
        {
            privateMounts();
            tmpfs("/etc");
            // the default log paths get their directory made
            tmpfs("/var/log");
            mkdir("/etc/kestrom", 0755);
            std::ofstream("/etc/kestrom/config.txt") << "smarthost: plain\n";
            std::ofstream("/etc/kestrom/config-eu.txt") << "smarthost-username: eu\n";
            Build build;
            std::string base = "--database=sqlite://" + build.dir().path("s.sqlite");
            std::string out;
            for (const char *program : {"kestrom", "/usr/sbin/kestrom-eu", "kestrom-"})
            {
                auto config = Build::make({program, "--application-log=stderr", base});
                out += config->path() + "=" + config->email().smarthost() + "," + config->email().smarthostUsername() +
                       " ";
            }
            // a given file replaces the global one; ignoring it reads none
            auto own = build.dir().write("own.txt", "dsn-ret: FULL\n");
            auto given = Build::make({"kestrom", "--application-log=stderr", base, "--config-file=" + own});
            out += (given->path() == own ? "own" : given->path()) + "=" + given->email().smarthost() + " ";
            auto ignored = Build::make({"kestrom-eu", "--application-log=stderr", base, "--ignore-global-config"});
            out += ignored->path() + "=" + ignored->email().smarthostUsername() + " ";
            // without its file a suffix reads nothing
            auto none = Build::make({"kestrom-us", "--application-log=stderr", base});
            out += none->path() + "=" + none->email().smarthost();
            return out;
        });
    EXPECT_EQ(result, "/etc/kestrom/config.txt=plain, /etc/kestrom/config-eu.txt=,eu "
                      "/etc/kestrom/config.txt=plain, own= = =");
}

TEST(ConfigNamespaces, DefaultDirectoriesAreMadeConfiguredOnesRefused)
{
    auto result = isolated(
        []
        {
            privateMounts();
            tmpfs("/var/lib");
            tmpfs("/var/log");
            passwd *nobody = getpwnam("nobody");
            if (nobody == nullptr) return std::string("no user nobody");
            std::string out;
            {
                auto config = Build::make({"kestrom", "--ignore-global-config", "--user=nobody"});
                out += config->database().dsn().file() + "; ";
            }
            std::string owner = " 750 " + std::to_string(nobody->pw_uid) + ":" + std::to_string(nobody->pw_gid);
            out += describe("/var/lib/kestrom") == "/var/lib/kestrom" + owner ? "lib ok; "
                                                                              : describe("/var/lib/kestrom") + "; ";
            out += describe("/var/log/kestrom") == "/var/log/kestrom" + owner ? "log ok; "
                                                                              : describe("/var/log/kestrom") + "; ";
            // already there: left as it is
            chmod("/var/log/kestrom", 0755);
            Build::make({"kestrom", "--ignore-global-config"});
            out += describe("/var/log/kestrom").substr(17, 4) + "; ";
            for (std::vector<std::string> args :
                 {std::vector<std::string>{"--database=sqlite:///var/lib/other/s.sqlite"},
                  std::vector<std::string>{"--application-log=/var/log/other/k.log"}})
            {
                args.insert(args.begin(), {"kestrom", "--ignore-global-config"});
                try
                {
                    Build::make(args);
                    out += "accepted; ";
                }
                catch (const std::exception &error)
                {
                    out += std::string(error.what()) + "; ";
                }
            }
            struct stat status;
            out += stat("/var/lib/other", &status) == 0 || stat("/var/log/other", &status) == 0 ? "made" : "none made";
            return out;
        });
    std::string missing = strerror(ENOENT);
    EXPECT_EQ(result, "/var/lib/kestrom/settings.sqlite; lib ok; log ok; 755 ; The settings database (SQLite file "
                      "/var/lib/other/s.sqlite) cannot be opened: " +
                          missing + " (/var/lib/other/s.sqlite); " + missing + " (/var/log/other/k.log); none made");
}

TEST(ConfigNamespaces, SinkNameIsResolvedOnceAtStartUp)
{
    auto result = isolated(
        []
        {
            // the name is in the hosts file; the resolver named beside it is never asked
            Fixtures::SystemFiles::install("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n",
                                           "192.0.2.25 sink.test\n");
            Build build;
            auto config = build({"--smtp-sink-address=sink.test", "--smtp-sink-ip=192.0.2.1"});
            const auto &sink = config->smtp().sink();
            return sink.hostname() + " " + DNS::Printable(*sink.address()).data();
        });
    EXPECT_EQ(result, "sink.test 192.0.2.25");
}
