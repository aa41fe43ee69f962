// The lock file, as root (the usual start) and as an ordinary user, in a
// sticky world-writable directory like /tmp.
#include "application/lock.h"
#include "application/user.h"
#include "foundation/toolbox/tempdir.h"
#include "helpers.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using ApplicationTest::inChild;

namespace
{

struct State
{
    bool exists = false;
    std::string content;
    timespec modified{};
    std::string owner;

    explicit State(const std::string &path)
    {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) return;
        exists = true;
        modified = status.st_mtim;
        const passwd *user = getpwuid(status.st_uid);
        const group *group = getgrgid(status.st_gid);
        owner = std::string(user ? user->pw_name : "?") + ":" + (group ? group->gr_name : "?");
        if (S_ISREG(status.st_mode))
        {
            std::ifstream in(path);
            std::ostringstream text;
            text << in.rdbuf();
            content = text.str();
        }
    }

    bool same(const State &other) const
    {
        return exists == other.exists && content == other.content && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

void replace(std::string &text, const std::string &what, const std::string &with)
{
    for (size_t at; !what.empty() && (at = text.find(what)) != std::string::npos;)
        text.replace(at, what.size(), with);
}

void file(const std::string &path, const std::string &content)
{
    std::ofstream(path) << content;
}

struct Row
{
    const char *name;
    std::function<void(const std::string &path)> prepare;
    /// Null: the lock option is empty.
    const char *lock;
    const char *user;
    /// After the lock is taken, switch to the run-as user, as the server does.
    bool change;
    const char *asRoot;
    const char *asNobody;
};

/// A live process of this user while a row runs, made by live().
pid_t helper = 0;

pid_t live()
{
    helper = fork();
    if (helper == 0)
    {
        alarm(30);
        pause();
        _exit(0);
    }
    return helper;
}

/// Takes the lock at dir/kestrom.pid and describes what happened to the file.
std::string attempt(const Row &row, const std::string &dir)
{
    std::string path = dir + "/kestrom.pid";
    if (row.prepare) row.prepare(path);
    State before(path);
    std::string out;
    try
    {
        auto lock = std::make_unique<Lock>(row.lock ? path.c_str() : nullptr, row.user);
        State taken(path);
        out = taken.same(before) ? "file unchanged" : "taken: " + taken.content + " " + taken.owner;
        if (row.change) User(row.user).change();
        lock.reset();
        out += State(path).exists ? "; left" : "; removed";
    }
    catch (const std::exception &error)
    {
        State after(path);
        out = error.what();
        out += after.same(before) ? (after.exists ? "; file unchanged" : "; no file") : "; changed: " + after.content;
    }
    replace(out, path, "<path>");
    if (helper > 0)
    {
        replace(out, std::to_string(helper), "<live>");
        kill(helper, SIGKILL);
        waitpid(helper, nullptr, 0);
    }
    replace(out, std::to_string(getpid()), "<pid>");
    replace(out, std::to_string(getppid()), "<ppid>");
    return out;
}

/// A process id that nothing has: a child that has been reaped.
pid_t stale()
{
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace

TEST(Lock, TakenRefusedAndGivenAway)
{
    const Row rows[] = {
        {"a live process", [](const std::string &path) { file(path, std::to_string(live()) + "\n"); }, "lock", nullptr,
         false, "Already running with pid <live>; file unchanged", "Already running with pid <live>; file unchanged"},
        // left by a run that was killed, whose id came round to this start again (pid 1 in a container)
        {"this process's own id", [](const std::string &path) { file(path, std::to_string(getpid()) + "\n"); }, "lock",
         nullptr, false, "taken: <pid>\n root:root; removed", "taken: <pid>\n nobody:nogroup; removed"},
        // the probe cannot tell a process of another user from none
        {"a process of another user", [](const std::string &path) { file(path, std::to_string(getppid())); }, "lock",
         nullptr, false, "Already running with pid <ppid>; file unchanged", "taken: <pid>\n nobody:nogroup; removed"},
        {"a stale process id", [](const std::string &path) { file(path, "  " + std::to_string(stale()) + "\n"); },
         "lock", nullptr, false, "taken: <pid>\n root:root; removed", "taken: <pid>\n nobody:nogroup; removed"},
        {"text that is no number", [](const std::string &path) { file(path, "kestrom\n12\n"); }, "lock", nullptr, false,
         "taken: <pid>\n root:root; removed", "taken: <pid>\n nobody:nogroup; removed"},
        {"an empty file", [](const std::string &path) { file(path, ""); }, "lock", nullptr, false,
         "taken: <pid>\n root:root; removed", "taken: <pid>\n nobody:nogroup; removed"},
        {"no lock option", [](const std::string &path) { file(path, std::to_string(getpid())); }, nullptr,
         "no-such-user", false, "file unchanged; left", "file unchanged; left"},
        {"the run-as user", nullptr, "lock", "nobody", true, "taken: <pid>\n nobody:nogroup; removed",
         "taken: <pid>\n nobody:nogroup; removed"},
        {"another run-as user", nullptr, "lock", "daemon", false, "taken: <pid>\n daemon:daemon; removed",
         "Failed to change ownership of <path> to user daemon; no file"},
        {"an unknown run-as user", nullptr, "lock", "no-such-user", false,
         "Failed to create lock file for no-such-user: user does not exist; no file",
         "Failed to create lock file for no-such-user: user does not exist; no file"},
        {"a symbolic link to a file",
         [](const std::string &path)
         {
             file(path + ".target", "precious\n");
             symlink((path + ".target").c_str(), path.c_str());
         },
         "lock", nullptr, false, "Failed to open <path> for writing; file unchanged",
         "Failed to open <path> for writing; file unchanged"},
        // the same attack as a symbolic link where the kernel lets anyone link another's file
        {"a hard link to a file",
         [](const std::string &path)
         {
             file(path + ".target", "precious\n");
             link((path + ".target").c_str(), path.c_str());
         },
         "lock", nullptr, false, "Failed to open <path> for writing; file unchanged",
         "Failed to open <path> for writing; file unchanged"},
        {"a dangling symbolic link", [](const std::string &path) { symlink((path + ".made").c_str(), path.c_str()); },
         "lock", nullptr, false, "Failed to open <path> for writing; file unchanged",
         "Failed to open <path> for writing; file unchanged"},
        {"a FIFO", [](const std::string &path) { mkfifo(path.c_str(), 0666); }, "lock", nullptr, false,
         "Failed to open <path> for writing; file unchanged", "Failed to open <path> for writing; file unchanged"},
        {"a directory", [](const std::string &path) { mkdir(path.c_str(), 0777); }, "lock", nullptr, false,
         "Failed to open <path> for writing; file unchanged", "Failed to open <path> for writing; file unchanged"},
        {"a full disk",
         [](const std::string &)
         {
             signal(SIGXFSZ, SIG_IGN);
             rlimit none{0, RLIM_INFINITY};
             setrlimit(RLIMIT_FSIZE, &none);
         },
         "lock", nullptr, false, "Failed to write <path>; no file", "Failed to write <path>; no file"},
    };
    TempDir temp;
    std::string dir = temp.path("run");
    chmod(temp.path("").c_str(), 0755);
    mkdir(dir.c_str(), 0);
    chmod(dir.c_str(), 01777);
    for (const char *user : {"root", "nobody"})
        for (const auto &row : rows)
        {
            auto result = inChild([&] { return attempt(row, dir); }, user);
            EXPECT_EQ(result, std::string(user == std::string("root") ? row.asRoot : row.asNobody))
                << row.name << " as " << user;
            // the links' targets and anything else the row made or left
            EXPECT_EQ(State(dir + "/kestrom.pid.made").exists, false) << row.name << " as " << user;
            State target(dir + "/kestrom.pid.target");
            EXPECT_EQ(target.exists ? target.content : "precious\n", "precious\n") << row.name << " as " << user;
            for (const auto &entry : std::filesystem::directory_iterator(dir))
                std::filesystem::remove(entry.path());
        }
}
