/*
 * The server process, each start in a child of its own (the main loop, the
 * user switch and the process's rights are changed for good there): what a
 * failed start leaves behind (never its lock file), what a waiting parent
 * learns, and a start that runs until SIGTERM.
 */
#include "application/daemon.h"
#include "application/server.h"
#include "application/user.h"
#include "config/helpers.h"
#include "database/lines.h"
#include "database/tables.h"
#include "fixtures/rabbitmq.h"

#include "application/helpers.h"

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using ApplicationTest::inChild;

namespace
{

/// The starting process's side of the report, kept readable after the server closed its pipe.
class Waiting : public Daemon::Parent
{
public:
    Waiting()
    {
        _pipe.open();
        _reader = dup(_pipe.readEnd());
    }
    ~Waiting() override { close(_reader); }

    /// The report, or "none" when the server sent nothing.
    std::string report() const
    {
        int32_t status = 0;
        return read(_reader, &status, sizeof status) == ssize_t(sizeof status) ? std::to_string(status) : "none";
    }

private:
    int _reader = -1;
};

bool exists(const std::string &path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

std::string contents(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Server : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // the lock's directory is open to the unprivileged users of some cases, as /tmp is
        chmod(build.dir().path("").c_str(), 01777);
        lock = build.dir().path("kestrom.pid");
    }

    /// A configuration with the lock file in the test's directory and the given options.
    std::unique_ptr<Config::File> config(std::vector<std::string> extra = {}) const
    {
        extra.push_back("--lock=" + lock);
        return build(extra);
    }

    /// Creates the settings tables, so that the loader's first load succeeds.
    void tables(const Config::File &file) const { ASSERT_TRUE(Database::Tables(file.database()).create()); }

    /**
     * Runs server() in a child: with a waiting parent, what it returned, what
     * the parent heard and the critical lines; without one, what was thrown.
     * `before` prepares the child (as root, before `as` is taken).
     */
    std::string start(const std::vector<std::string> &extra, bool parent, const char *user = nullptr,
                      const std::function<void()> &before = {}) const
    {
        return inChild([&]() -> std::string {
            if (before) before();
            if (user != nullptr) ApplicationTest::become(user);
            auto file = config(extra);
            std::unique_ptr<User> runas;
            if (!file->server().user().empty()) runas = std::make_unique<User>(file->server().user().c_str());
            if (!parent)
            {
                int result = server(*file, runas.get(), nullptr);
                return "returned " + std::to_string(result);
            }
            DatabaseTest::Lines lines;
            Waiting waiting;
            int result = server(*file, runas.get(), &waiting);
            std::string text = "returned " + std::to_string(result) + ", parent heard " + waiting.report();
            for (const std::string &line : lines.starting("", Norvander::Logging::critical))
                text += " | " + line;
            return text;
        });
    }

    ConfigTest::Build build;
    std::string lock;
};

} // namespace

TEST_F(Server, ALiveProcessWithTheRecordedIdKeepsItsLockFile)
{
    const std::string recorded = std::to_string(getpid()) + "\n";
    std::ofstream(lock) << recorded;
    const std::string refused = "Already running with pid " + std::to_string(getpid());
    EXPECT_EQ(start({}, true), "returned -1, parent heard -1 |  | " + refused + " | ");
    EXPECT_EQ(start({}, false), "exception: " + refused);
    EXPECT_EQ(contents(lock), recorded) << "another server's lock file was changed";
}

TEST_F(Server, ALockFileThatCannotBeGivenAwayIsRemoved)
{
    // an unprivileged start for another user: the file is made, then its owner cannot change
    const std::string refused = "Failed to change ownership of " + lock + " to user daemon";
    EXPECT_EQ(start({"--user=daemon"}, true, "nobody"), "returned -1, parent heard -1 |  | " + refused + " | ");
    EXPECT_FALSE(exists(lock));
    EXPECT_EQ(start({"--user=daemon"}, false, "nobody"), "exception: " + refused);
    EXPECT_FALSE(exists(lock));
}

TEST_F(Server, AnApplicationThatCannotBeBuiltRemovesTheLockFile)
{
    // a settings database without its tables: the loader's first load fails
    std::string parented = start({}, true);
    EXPECT_EQ(parented.rfind("returned -1, parent heard -1 |  | ", 0), 0u) << parented;
    EXPECT_EQ(parented.substr(parented.size() - 3), " | ") << parented;
    EXPECT_FALSE(exists(lock));
    std::string thrown = start({}, false);
    EXPECT_EQ(thrown.rfind("exception: ", 0), 0u) << thrown;
    EXPECT_FALSE(exists(lock));
}
