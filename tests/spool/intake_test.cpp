// The intake through a recording inbox whose answers the tests choose: which files are noticed and when,
// how many are in progress at once, what is removed, moved or left, and how the intake starts and stops.
#include "../database/lines.h"
#include "config/spool.h"
#include "spool/directory.h"
#include "spool/file.h"
#include "spool/helpers.h"
#include "spool/task.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace
{

using namespace SpoolTest;

/// The "file" member of each record's "spool" object, in order.
std::vector<std::string> files(Recorder &recorder)
{
    std::vector<std::string> result;
    for (const auto &record : recorder.records())
        result.push_back(record["spool"]["file"].str());
    return result;
}

/// The "Spool file ..." warnings once there are `count` of them. Each is logged only after the move it tells of, so
/// a test that saw the file moved waits for its line as well.
std::vector<std::string> warnings(DatabaseTest::Lines &lines, size_t count)
{
    std::vector<std::string> logged;
    eventually(
        [&]
        {
            logged = lines.starting("Spool file ", Norvander::Logging::warning);
            return logged.size() >= count;
        });
    return logged;
}

/// Appends to the file and closes it: one close after writing.
void append(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

TEST(Intake, OnlyRegularFilesOpenAndOnlyOnce)
{
    Directories dirs;
    TempDir elsewhere;
    std::string target = elsewhere.write("secret", "secret");
    ASSERT_EQ(symlink(target.c_str(), dirs.in("link").c_str()), 0);
    ASSERT_EQ(mkfifo(dirs.in("fifo").c_str(), 0600), 0);
    std::string held = dirs.spool.write("held", "x");
    int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    std::string plain = dirs.spool.write("plain", "x");
    ASSERT_EQ(link(target.c_str(), dirs.in("linked").c_str()), 0);

    DatabaseTest::Lines lines;
    struct Row
    {
        const char *name;
        std::string failure;
    };
    for (const Row &row : std::vector<Row>{
             {"link", "could not open file " + std::to_string(ELOOP)},
             {"fifo", dirs.in("fifo") + " is not a regular file"},
             {"held", "Could not open " + held + " (locked by another Kestrom instance)"},
             {"missing", "could not open file " + std::to_string(ENOENT)},
             {"linked", dirs.in("linked") + " has 2 links"},
             {"plain", ""},
         })
    {
        std::string what;
        try
        {
            ::close(Spool::File::open(dirs.in(row.name)));
        }
        catch (const std::exception &error)
        {
            what = error.what();
        }
        EXPECT_EQ(what, row.failure) << row.name;
    }
    ::close(holder);
    // only the link's refusal is worth a warning; a file that is gone is not
    EXPECT_EQ(lines.starting("Could not open file", Norvander::Logging::warning),
              std::vector<std::string>{"Could not open file " + dirs.in("link") + ": " + std::strerror(ELOOP) + " (" +
                                       std::to_string(ELOOP) + ")"});
    EXPECT_TRUE(exists(plain));
}

TEST(Intake, WrittenInPlaceIsTakenAfterTheDelay)
{
    Directories dirs;
    auto config = dirs.config({"--spool-delay=0.3"});
    Recorder recorder;
    Spool::Directory directory(&recorder, config->spool());
    auto start = std::chrono::steady_clock::now();
    dirs.spool.write("one", message("a@example.org"));
    ASSERT_TRUE(recorder.wait(1));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.3);
    // removed once the record was confirmed
    EXPECT_TRUE(eventually([&] { return !exists(dirs.in("one")); }));
    EXPECT_TRUE(names(dirs.fail.path("")).empty());
}

TEST(Intake, RenamedInIsTakenWhileRunningButNoLink)
{
    Directories dirs;
    TempDir elsewhere;
    auto config = dirs.config({"--spool-delay=0.2", "--spool-open-files=1"});
    Recorder recorder;
    DatabaseTest::Lines lines;
    Spool::Directory directory(&recorder, config->spool());
    // another name of a file the writer of the directory may not even read, and a symbolic link to it
    std::string secret = elsewhere.write("secret", message("stolen@example.org"));
    ASSERT_EQ(link(secret.c_str(), elsewhere.path("hard").c_str()), 0);
    ASSERT_EQ(symlink(secret.c_str(), elsewhere.path("symbolic").c_str()), 0);
    elsewhere.write("renamed", message("a@example.org"));
    for (const char *name : {"hard", "symbolic", "renamed"})
        ASSERT_EQ(std::rename(elsewhere.path(name).c_str(), dirs.in(name).c_str()), 0) << name;
    ASSERT_TRUE(recorder.wait(1));
    EXPECT_TRUE(eventually([&] { return !exists(dirs.in("renamed")); }));
    ASSERT_TRUE(eventually([&] { return names(dirs.fail.path("")).size() == 1; }));
    EXPECT_EQ(files(recorder), std::vector<std::string>{"renamed"});
    const std::string moved = dirs.fail.path(names(dirs.fail.path(""))[0]);
    EXPECT_EQ(moved.rfind(dirs.fail.path("hard."), 0), 0u) << moved;
    EXPECT_EQ(warnings(lines, 1),
              std::vector<std::string>{"Spool file " + dirs.in("hard") + " moved to " + moved + ": " + dirs.in("hard") +
                                       " has 2 links: not read, as it may be a file from elsewhere"});
    EXPECT_EQ(names(dirs.spool.path("")), std::vector<std::string>{"symbolic"});
    EXPECT_EQ(names(elsewhere.path("")), std::vector<std::string>{"secret"});
}

TEST(Intake, RecordsHoldEveryByteOfTheFileAndNamesAsUtf8)
{
    Directories dirs;
    auto config = dirs.config({"--spool-delay=0"});
    Recorder recorder;
    const std::string nul("\0", 1);
    struct Row
    {
        std::string name;
        std::string text;
        std::string shown;     // the name in the record
        std::string mime = {}; // when not the text: written again without its x-ks- lines
    };
    const std::vector<Row> table = {
        {"nul-header", message("h@example.org", "", "", "X-Nul: a" + nul + "b\r\n"), "nul-header"},
        {"nul-body", message("b@example.org") + "after" + nul + "the nul\r\n", "nul-body"},
        {"name\xff", message("f@example.org"), "name\xEF\xBF\xBD"},
        {"cut\xc3", message("c@example.org"), "cut\xEF\xBF\xBD"},
        {"extracted", message("x@example.org", "", "", "X-KS-Tag: t\r\nX-Nul: a" + nul + "b\r\n") + nul + "\r\n",
         "extracted", message("x@example.org", "", "", "X-Nul: a" + nul + "b\r\n") + nul + "\r\n"},
    };
    for (const Row &row : table)
        dirs.spool.write(row.name, row.text);
    Spool::Directory directory(&recorder, config->spool());
    ASSERT_TRUE(recorder.wait(table.size()));
    std::map<std::string, Norvander::JSON::Value> records;
    for (const auto &record : recorder.records())
        records[record["spool"]["file"].str()] = record;
    for (const Row &row : table)
    {
        SCOPED_TRACE(row.shown);
        ASSERT_TRUE(records.count(row.shown));
        EXPECT_EQ(records[row.shown]["mime"].str(), row.mime.empty() ? row.text : row.mime);
        EXPECT_EQ(records[row.shown]["spool"]["size"].numeric(), static_cast<int64_t>(row.text.size()));
        // handled by its real name
        EXPECT_TRUE(eventually([&] { return !exists(dirs.in(row.name)); }));
    }
    EXPECT_TRUE(names(dirs.fail.path("")).empty());
}

TEST(Intake, EveryCloseAfterWritingQueuesOnce)
{
    Directories dirs;
    // left in place, so each of the three loads finds the file
    auto config = dirs.config({"--spool-delay=0.2", "--spool-open-files=1", "--spool-remove=0"});
    Recorder recorder;
    // there before the start, so only the listing takes it; once it is back, the listing cannot queue the
    // file below a fourth time
    dirs.spool.write("first", message("f@example.org"));
    Spool::Directory directory(&recorder, config->spool());
    ASSERT_TRUE(recorder.wait(1));
    std::string text = message("a@example.org");
    for (int i = 0; i < 3; ++i)
    {
        append(dirs.in("thrice"), i == 0 ? text : "");
        // a close without writing in between: the kernel merges identical events still unread
        std::ifstream(dirs.in("thrice")).close();
    }
    ASSERT_TRUE(recorder.wait(4));
    dirs.spool.write("marker", message("b@example.org"));
    ASSERT_TRUE(recorder.wait(5));
    EXPECT_EQ(files(recorder), (std::vector<std::string>{"first", "thrice", "thrice", "thrice", "marker"}));
    EXPECT_TRUE(exists(dirs.in("thrice")));
}

TEST(Intake, OneOpenFileAtATime)
{
    Directories dirs;
    auto config = dirs.config({"--spool-delay=0", "--spool-open-files=1"});
    Recorder recorder(Recorder::Mode::hold);
    // there before the start: the listing alone takes them, in the file system's order
    std::vector<std::string> left{"f1", "f2", "f3"};
    for (const auto &name : left)
        dirs.spool.write(name, message(name + "@example.org"));
    Spool::Directory directory(&recorder, config->spool());
    for (size_t taken = 1; taken <= 3; ++taken)
    {
        ASSERT_TRUE(recorder.wait(taken));
        ASSERT_TRUE(eventually([&] { return recorder.held() == 1; }));
        // the one in progress stays open and locked until its record is confirmed; the others are not opened
        std::string current = files(recorder).back();
        ASSERT_NE(std::find(left.begin(), left.end(), current), left.end()) << current;
        left.erase(std::find(left.begin(), left.end(), current));
        EXPECT_FALSE(lockable(dirs.in(current)));
        for (const auto &later : left)
        {
            EXPECT_TRUE(lockable(dirs.in(later))) << later;
        }
        EXPECT_EQ(recorder.count(), taken);
        recorder.release();
        EXPECT_TRUE(eventually([&] { return !exists(dirs.in(current)); }));
    }
}

TEST(Intake, LockedLinkedAndHiddenFiles)
{
    Directories dirs;
    TempDir elsewhere;
    std::string target = elsewhere.write("secret", message("stolen@example.org"));
    ASSERT_EQ(symlink(target.c_str(), dirs.in("link").c_str()), 0);
    auto config = dirs.config({"--spool-delay=0", "--spool-open-files=1"});
    Recorder recorder;
    Spool::Directory directory(&recorder, config->spool());

    // another process holds the lock (as a second instance would) while the file is closed after writing
    // written elsewhere and locked there first, so that only the close after writing below can bring it
    std::string locked = dirs.in("locked");
    std::string outside = elsewhere.write("locked", message("l@example.org"));
    std::string release = dirs.fail.path("release");
    FILE *holder = popen(("/usr/bin/python3 -c 'import fcntl, os, sys, time\n"
                          "f = open(sys.argv[1]); fcntl.flock(f, fcntl.LOCK_EX); print(\"held\", flush=True)\n"
                          "while not os.path.exists(sys.argv[2]): time.sleep(0.01)' " +
                          outside + " " + release)
                             .c_str(),
                         "r");
    ASSERT_NE(holder, nullptr);
    char line[16] = {};
    ASSERT_NE(fgets(line, sizeof(line), holder), nullptr);
    EXPECT_STREQ(line, "held\n");
    ASSERT_EQ(std::rename(outside.c_str(), locked.c_str()), 0);
    append(locked, "");
    dirs.spool.write(".hidden", message("h@example.org"));
    ASSERT_TRUE(recorder.wait(1));
    EXPECT_TRUE(eventually([&] { return !exists(dirs.in(".hidden")); }));
    dirs.fail.write("release", "");
    EXPECT_EQ(pclose(holder), 0);

    EXPECT_EQ(files(recorder), std::vector<std::string>{".hidden"});
    EXPECT_TRUE(exists(locked));
    EXPECT_TRUE(exists(dirs.in("link")));
    EXPECT_TRUE(exists(target));
}

TEST(Intake, NothingToSendIsMovedWithItsReason)
{
    Directories dirs;
    auto config = dirs.config({"--spool-delay=0"});
    Recorder recorder;
    DatabaseTest::Lines lines;
    Spool::Directory directory(&recorder, config->spool());
    const std::map<std::string, std::string> reasons = {
        {"nobody", "no recipient in To, Cc or Bcc"},
        {"empty", "the file is empty"},
        {"unreadable", "no recipient in To, Cc or Bcc"},
    };
    dirs.spool.write("nobody", message(""));
    dirs.spool.write("empty", "");
    dirs.spool.write("unreadable", message("<<not an address"));
    ASSERT_TRUE(eventually([&] { return names(dirs.fail.path("")).size() == 3; }));
    EXPECT_TRUE(names(dirs.spool.path("")).empty());
    EXPECT_EQ(recorder.count(), 0u);
    // one warning per file, naming it, where it went and why
    std::vector<std::string> expected, logged = warnings(lines, reasons.size());
    for (const auto &name : names(dirs.fail.path("")))
    {
        const std::string stem = name.substr(0, name.find('.'));
        expected.push_back("Spool file " + dirs.in(stem) + " moved to " + dirs.fail.path(name) + ": " +
                           reasons.at(stem));
    }
    std::sort(logged.begin(), logged.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(logged, expected);
    // "<name>.<milliseconds>.<five digits>"
    for (const auto &name : names(dirs.fail.path("")))
    {
        auto last = name.rfind('.'), middle = name.rfind('.', last - 1);
        std::string stem = name.substr(0, middle), ms = name.substr(middle + 1, last - middle - 1);
        std::string digits = name.substr(last + 1);
        EXPECT_TRUE(stem == "empty" || stem == "nobody" || stem == "unreadable") << name;
        EXPECT_EQ(ms.size(), 13u) << name;
        EXPECT_EQ(digits.size(), 5u) << name;
        EXPECT_EQ((ms + digits).find_first_not_of("0123456789"), std::string::npos) << name;
    }
}

TEST(Intake, WithoutAFailDirectoryFailuresStay)
{
    Directories dirs;
    auto config = dirs.config({"--spool-delay=0", "--spool-open-files=1"}, false);
    Recorder recorder;
    Spool::Directory directory(&recorder, config->spool());
    DatabaseTest::Lines lines;
    dirs.spool.write("nobody", message(""));
    dirs.spool.write("marker", message("m@example.org"));
    ASSERT_TRUE(recorder.wait(1));
    EXPECT_TRUE(eventually([&] { return !exists(dirs.in("marker")); }));
    EXPECT_EQ(names(dirs.spool.path("")), std::vector<std::string>{"nobody"});
    EXPECT_EQ(lines.starting("Spool file ", Norvander::Logging::warning),
              std::vector<std::string>{"Spool file " + dirs.in("nobody") +
                                       " left in place (no fail directory): no recipient in To, Cc or Bcc"});
}

TEST(Intake, ARecordNotQueuedOrFailedMovesTheFile)
{
    for (auto mode : {Recorder::Mode::refuse, Recorder::Mode::fail})
    {
        Directories dirs;
        auto config = dirs.config({"--spool-delay=0"});
        Recorder recorder(mode);
        // Written before the intake starts, so that its first listing cannot meet the file half written: with no
        // delay an empty file has no recipients and fails for that reason instead.
        dirs.spool.write("file", message("a@example.org, b@example.org"));
        Spool::Directory directory(&recorder, config->spool());
        ASSERT_TRUE(eventually([&] { return names(dirs.fail.path("")).size() == 1; }));
        EXPECT_TRUE(names(dirs.spool.path("")).empty());
        EXPECT_EQ(recorder.count(), mode == Recorder::Mode::refuse ? 0u : 2u);
    }
}

TEST(Intake, TheFileStaysUntilEveryRecordIsConfirmed)
{
    Directories dirs;
    auto config = dirs.config({"--spool-delay=0"});
    Recorder recorder(Recorder::Mode::hold);
    Spool::Directory directory(&recorder, config->spool());
    dirs.spool.write("file", message("a@example.org", "b@example.org", "c@example.org"));
    ASSERT_TRUE(recorder.wait(3));
    ASSERT_TRUE(eventually([&] { return recorder.held() == 3; }));
    EXPECT_TRUE(exists(dirs.in("file")));
    EXPECT_FALSE(lockable(dirs.in("file")));
    recorder.release();
    EXPECT_TRUE(eventually([&] { return !exists(dirs.in("file")); }));
    EXPECT_TRUE(names(dirs.fail.path("")).empty());
}

TEST(Intake, ATakenNameGetsAnotherSuffix)
{
    Directories dirs;
    auto config = dirs.config({"--spool-delay=0"});
    // half of the names of one file and millisecond are taken: twenty moves all but surely meet some
    const std::string stem = dirs.fail.path("") + "name.1500.";
    std::vector<std::string> taken;
    for (int i = 0; i < 100000; i += 2)
    {
        char digits[16];
        snprintf(digits, sizeof(digits), "%05d", i);
        taken.push_back(stem + digits);
        int fd = ::open(taken.back().c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    Norvander::Event::ThreadLoop loop;
    struct Quiet : Spool::File::Handler
    {
        void onLoaded(const Spool::File *) override {}
        void onFailed(const Spool::File *) override {}
    } quiet;
    Recorder recorder;
    std::vector<std::string> moved;
    for (int i = 0; i < 20; ++i)
    {
        dirs.spool.write("name", "moved " + std::to_string(i));
        auto file = std::make_unique<Spool::File>(&loop, dirs.in("name"), &quiet);
        Spool::Task task(1.5, config->spool(), &recorder, config->spool().failDirectory(), std::move(file), nullptr);
        task.move();
        moved.push_back(task.file().path());
        EXPECT_FALSE(exists(dirs.in("name")));
    }
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(std::unique(moved.begin(), moved.end()), moved.end());
    std::vector<std::string> contents, expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back("moved " + std::to_string(i));
    for (const auto &path : moved)
    {
        EXPECT_EQ(path.rfind(stem, 0), 0u) << path;
        std::ifstream in(path);
        std::string text;
        std::getline(in, text);
        contents.push_back(text);
    }
    std::sort(contents.begin(), contents.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents, expected);
    for (const auto &path : taken)
        ASSERT_EQ(std::filesystem::file_size(path), 0u) << path;
}

TEST(Intake, ConstructorTexts)
{
    Directories dirs;
    Recorder recorder;
    // the configuration checks the directory itself: it changes only after the configuration was read
    std::string missing = dirs.in("missing"), plain = dirs.in("plain");
    for (const auto &[path, text] : std::vector<std::pair<std::string, std::string>>{
             {missing, "Cannot access file/directory for reading: " + missing},
             {plain, "Path does not point to a valid directory!"}})
    {
        std::filesystem::create_directory(path);
        auto config = dirs.build({"--spool-directory=" + path});
        std::filesystem::remove(path);
        if (path == plain) dirs.spool.write("plain", "x");
        std::string what = "accepted";
        try
        {
            Spool::Directory directory(&recorder, config->spool());
        }
        catch (const std::exception &error)
        {
            what = error.what();
        }
        EXPECT_EQ(what, text);
    }

#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer cannot run threads in the child of a process with threads
    return;
#endif
    // no watch to be had: a user namespace of its own whose inotify watch limit is 0, in a child process
    auto config = dirs.config();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        uid_t uid = getuid();
        gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER) != 0) _exit(2);
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        std::ofstream limit("/proc/sys/user/max_inotify_watches");
        limit << "0";
        limit.close();
        if (!limit) _exit(3);
        try
        {
            Spool::Directory directory(&recorder, config->spool());
        }
        catch (const std::exception &error)
        {
            _exit(std::string(error.what()) == "unable to watch directory: " + config->spool().directory() ? 0 : 4);
        }
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Intake, ThreadsAreNamedAndJoined)
{
    Directories dirs;
    auto config = dirs.config({"--spool-threads=3", "--spool-delay=60"});
    Recorder recorder;
    auto count = [](const char *name)
    {
        auto all = threads();
        return std::count(all.begin(), all.end(), name);
    };
    {
        Spool::Directory directory(&recorder, config->spool());
        EXPECT_EQ(count("spooldir"), 1);
        EXPECT_EQ(count("spoolworker"), 3);
        // loads under way when the intake goes: nothing of them changes
        dirs.spool.write("waiting", message("w@example.org"));
        dirs.spool.write(".waiting", message("w@example.org"));
    }
    EXPECT_EQ(count("spooldir"), 0);
    EXPECT_EQ(count("spoolworker"), 0);
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(names(dirs.spool.path("")), (std::vector<std::string>{".waiting", "waiting"}));
    EXPECT_TRUE(lockable(dirs.in("waiting")));
}

} // namespace
