/*
 * Runs real log destinations against temporary files, string streams and a pseudo-terminal, then
 * reads back what they wrote. The tests log through Proxy and call flush before looking at the
 * output, because writing happens on the log's own thread. The helpers split a file into lines,
 * strip the fixed 33-character prefix and count exact texts. The rotation tests build on them with
 * numbered probes, which show when a moved or deleted file has been reopened. The rest covers how
 * a destination list is parsed, and the listeners made from it.
 */
#include "foundation/logging/file.h"
#include "foundation/logging/listeners.h"
#include "foundation/logging/log.h"
#include "foundation/logging/options.h"
#include "foundation/logging/stream.h"
#include "foundation/toolbox/datetime.h"

#include "foundation/toolbox/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <ev.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Norvander::Logging;
using Strings = std::vector<std::string>;

namespace
{

// A file that is missing or cannot be opened gives an empty string, the same as an empty file, so
// callers may ask about names that do not exist yet.
std::string contents(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A last line without a line break still counts as a line here, so this cannot tell whether the
// file ends in one.
Strings lines(const std::string &path)
{
    Strings result;
    std::istringstream text(contents(path));
    for (std::string line; std::getline(text, line);)
        result.push_back(line);
    return result;
}

// The text of a line in the destination layout; fails the test when the layout is off.
std::string text(const std::string &line)
{
    // The label fills columns 0 to 10, '[' is at 11, the 19-character time at 12 to 30, and "] "
    // at 31 and 32, so the text starts at 33. A line of exactly 33 characters is a valid empty
    // message.
    if (line.size() < 33 || line[11] != '[' || line.substr(31, 2) != "] ")
    {
        ADD_FAILURE() << "not a log line: '" << line << "'";
        return {};
    }
    return line.substr(33);
}

// Compares whole texts, so "after move 1" does not match "after move 10". A malformed line in the
// file also fails the running test, through text().
size_t count(const std::string &path, const std::string &wanted)
{
    size_t n = 0;
    for (const auto &line : lines(path))
        if (text(line) == wanted) ++n;
    return n;
}

// Logs numbered probes until one is written to path, as a rotated destination
// reopens on its own thread; returns the number of that probe, or -1.
int probe(Log &log, const std::string &path, const std::string &tag)
{
    // With 10 ms between tries this waits at least five seconds before giving up. Probes sent
    // before the reopening may sit in the old file, which is why callers also check that one.
    for (int k = 0; k < 500; ++k)
    {
        Proxy(log, info) << tag << k;
        log.flush();
        if (count(path, tag + std::to_string(k)) > 0) return k;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// Every probe up to last was written once, to one of the two files.
void expectEachProbeOnce(const std::string &a, const std::string &b, const std::string &tag, int last)
{
    // If probe returned 2, then 0, 1 and 2 were logged and nothing later. Adding the counts of
    // both files catches a lost probe (0) as well as one written to both (2).
    for (int k = 0; k <= last; ++k)
    {
        std::string wanted = tag + std::to_string(k);
        EXPECT_EQ(count(a, wanted) + count(b, wanted), 1u) << wanted;
    }
}

} // namespace

TEST(Destinations, LineLayout)
{
    TempDir dir;
    std::string path = dir.path("layout.log");
    Log log;
    std::ostringstream stream;
    Stream streamed(log, stream);
    File file(log, path.c_str());
    // the wall clock the lines are stamped from; time() lags it by up to a tick
    const double before = std::floor(ev_time());
    Proxy(log, info) << "plain text";
    Proxy(log, warning) << "[Database] tagged";
    Proxy(log, critical) << "";
    Proxy(log, static_cast<priority>(7)) << "unknown level";
    // a peer's text that would start a line of its own, a NUL, and the line break that ends a library's text
    Proxy(log, warning) << "from <b@d1.test>\r\n[Info]     [2026-01-01 00:00:00] forged" << std::string("\0x", 2);
    Proxy(log, info) << "library text\n";
    // Both destinations must have finished writing before the stream and the file are read on this
    // thread.
    log.flush();
    const double after = std::floor(ev_time());

    // The fourth label belongs to the message logged with level 7: a level without a name of its
    // own is shown as Info.
    const Strings labels = {"[Info]     ", "[Warning]  ", "[Critical] ", "[Info]     ", "[Warning]  ", "[Info]     "};
    // Six messages must give six lines. The line break and NUL inside the peer's text come out as
    // visible escapes, so the forged entry stays within its line, while the single break ending
    // the last text is dropped.
    const Strings texts = {"plain text",
                           "[Database] tagged",
                           "",
                           "unknown level",
                           "from <b@d1.test>\\r\\n[Info]     [2026-01-01 00:00:00] forged\\x00x",
                           "library text"};
    Strings streamLines;
    std::istringstream streamed_text(stream.str());
    for (std::string line; std::getline(streamed_text, line);)
        streamLines.push_back(line);
    for (const Strings &written : {lines(path), streamLines})
    {
        ASSERT_EQ(written.size(), texts.size());
        for (size_t i = 0; i < written.size(); ++i)
        {
            EXPECT_EQ(written[i].substr(0, 11), labels[i]) << written[i];
            EXPECT_EQ(text(written[i]), texts[i]);
            // the time is UTC, whole seconds
            double stamp = Norvander::Toolbox::DateTime(written[i].substr(12, 19).c_str()).time();
            EXPECT_GE(stamp, before) << written[i];
            EXPECT_LE(stamp, after) << written[i];
        }
    }
    // Splitting with getline hides a missing final line break, so it is checked on the raw stream.
    EXPECT_EQ(stream.str().back(), '\n');
}

TEST(File, FollowsMoveAndDeletion)
{
    TempDir dir;
    std::string path = dir.path("kestrom.log"), moved = dir.path("kestrom.log.1");
    Log log;
    File file(log, path.c_str());
    Proxy(log, info) << "first";
    log.flush();

    // A rename does not affect an open descriptor, so lines go on landing in the moved file until
    // the destination reopens the old name.
    ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
    int k = probe(log, path, "after move ");
    ASSERT_GE(k, 0) << "no line reached a new file under the old name";
    expectEachProbeOnce(path, moved, "after move ", k);
    EXPECT_EQ(count(moved, "first"), 1u);
    EXPECT_EQ(count(path, "first"), 0u);

    // a change of mode alone keeps writing to the same file
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    Proxy(log, info) << "after chmod";
    log.flush();
    struct stat again;
    ASSERT_EQ(stat(path.c_str(), &again), 0);
    // The same inode number shows that the file was kept and not replaced by a new one.
    EXPECT_EQ(status.st_ino, again.st_ino);
    EXPECT_EQ(count(path, "after chmod"), 1u);

    // the kernel reports a deletion while the name can still be looked up; repeat to meet that window
    for (int round = 0; round < 30; ++round)
    {
        ASSERT_EQ(unlink(path.c_str()), 0);
        // The round keeps the tags distinct, and the trailing space separates it from the probe
        // number: round 1 probe 12 would otherwise read the same as round 11 probe 2.
        std::string tag = "after delete " + std::to_string(round) + " ";
        ASSERT_GE(probe(log, path, tag), 0) << "deleted file not recreated in round " << round;
    }
    Proxy(log, info) << "last";
    log.flush();
    EXPECT_EQ(count(path, "last"), 1u);
}

TEST(File, FollowsLogrotate)
{
    const char *logrotate = "/usr/sbin/logrotate";
    ASSERT_EQ(access(logrotate, X_OK), 0) << "logrotate missing: run scripts/install-deps";
    // "create" would race with the destination, which makes the new file itself the
    // moment the old one is moved: configurations for this program say nocreate,
    // or copytruncate, which the destination follows without reopening.
    for (const char *mode : {"nocreate", "copytruncate"})
    {
        TempDir dir;
        std::string path = dir.path("app.log");
        // Keeping three old files lets the first round's file survive the second rotation, as
        // ".2".
        dir.write("logrotate.conf", path + " {\n    rotate 3\n    " + mode + "\n    missingok\n}\n");
        Log log;
        File file(log, path.c_str());
        for (int round = 1; round <= 2; ++round)
        {
            Proxy(log, info) << "round " << round;
            log.flush();
            // -f rotates even when no rotation is due, and the state file stays in the temporary
            // directory, apart from the system's own.
            std::string command = std::string(logrotate) + " -f -s " + dir.path("state") + " " +
                                  dir.path("logrotate.conf") + " 2>" + dir.path("errors");
            ASSERT_EQ(std::system(command.c_str()), 0) << mode << ": " << contents(dir.path("errors"));
            std::string tag = "rotated " + std::to_string(round) + " ";
            int k = probe(log, path, tag);
            ASSERT_GE(k, 0) << mode << ": no line after rotation " << round;
            expectEachProbeOnce(path, path + ".1", tag, k);
            EXPECT_EQ(count(path + ".1", "round " + std::to_string(round)), 1u) << mode;
        }
        Proxy(log, info) << "last";
        log.flush();
        EXPECT_EQ(count(path, "last"), 1u) << mode;
        // The second rotation shifted ".1" to ".2", taking the first round's line with it.
        EXPECT_EQ(count(path + ".2", "round 1"), 1u) << mode;
        EXPECT_EQ(count(path + ".1", "last") + count(path + ".2", "last"), 0u) << mode;
    }
}

TEST(File, ConstructionErrors)
{
    TempDir dir;
    Log log;
    struct
    {
        std::string path, error;
    } cases[] = {
        {dir.path(""), "Path does not point to a valid file!"},
        {dir.path("missing/app.log"), "Cannot access file/directory for reading: " + dir.path("missing/app.log")},
        {"", "Cannot access file/directory for reading: "},
    };
    for (const auto &c : cases)
    {
        try
        {
            File file(log, c.path.c_str());
            ADD_FAILURE() << "no error for '" << c.path << "'";
        }
        catch (const std::runtime_error &error)
        {
            // The expected text is a std::string, so this compares characters and not pointers.
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

TEST(Options, DestinationLists)
{
    struct
    {
        const char *list;
        bool out, err, sys;
        Strings files;
    } cases[] = {
        {"syslog,/var/log/kestrom/kestrom.log", false, false, true, {"/var/log/kestrom/kestrom.log"}},
        {" stderr , /tmp/a.log,stderr", false, true, false, {"/tmp/a.log"}},
        {"syslog,syslog", false, false, true, {}},
        {"\tstdout \n", true, false, false, {}},
        {"Stdout", false, false, false, {"Stdout"}},
        {"a.log,a.log", false, false, false, {"a.log", "a.log"}},
        {"a,,b", false, false, false, {"a", "", "b"}},
        {"a,", false, false, false, {"a"}},
        {"  ", false, false, false, {""}},
        {"", false, false, false, {}},
    };
    // The table fixes these rules: blanks around an entry are trimmed, the special names are
    // case-sensitive and may repeat without effect, and repeated files are kept. An empty entry
    // between commas becomes an empty file name, a trailing comma adds nothing, and a list of
    // blanks gives one empty name where an empty list gives none.
    for (const auto &c : cases)
    {
        Options options(c.list);
        EXPECT_EQ(options.stdout(), c.out) << c.list;
        EXPECT_EQ(options.stderr(), c.err) << c.list;
        EXPECT_EQ(options.syslog(), c.sys) << c.list;
        EXPECT_EQ(options.files(), c.files) << c.list;
    }
}

TEST(Listeners, FilesAreCreatedForTheUserAndListedTwiceWriteTwice)
{
    struct passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    TempDir dir;
    std::string created = dir.path("new.log"), existing = dir.write("old.log", "");
    ASSERT_EQ(chmod(existing.c_str(), 0600), 0);
    // A fixed mask keeps the mode checked below independent of the environment. A plain 0666
    // creation would give 0644 under it, not the expected 0640.
    mode_t old = umask(022);
    Log log;
    {
        Listeners listeners(log, Options(created + "," + existing + "," + created), "nobody");
        umask(old);
        Proxy(log, info) << "hello";
        log.flush();
        // standard output joins only when it is a terminal, which it is not here
        EXPECT_EQ(listeners.listeners().size(), isatty(1) ? 4u : 3u);
    }
    struct stat status;
    ASSERT_EQ(stat(created.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(status.st_uid, nobody->pw_uid);
    EXPECT_EQ(status.st_gid, nobody->pw_gid);
    // A file that was already there keeps its mode and its owner, which is root because the test
    // runs as root.
    ASSERT_EQ(stat(existing.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(count(created, "hello"), 2u);
    EXPECT_EQ(count(existing, "hello"), 1u);
}

TEST(Listeners, FailureDestroysWhatWasMade)
{
    TempDir dir;
    std::string first = dir.path("first.log");
    Log log;
    try
    {
        // The entries are first.log, an empty name and never.log, so the failure comes after one
        // destination was made and before the last is reached.
        Listeners listeners(log, Options(first + ",," + dir.path("never.log")), nullptr);
        ADD_FAILURE() << "an empty file name must fail";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_EQ(std::string(error.what()), "Cannot access file/directory for reading: ");
    }
    // The log outlives the failed construction. Were the first destination still attached, this
    // message would show up in its file.
    Proxy(log, info) << "after the failure";
    log.flush();
    EXPECT_EQ(contents(first), "");
    EXPECT_NE(access(dir.path("never.log").c_str(), F_OK), 0);
}

TEST(Listeners, TerminalOnStandardOutputGetsAStream)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    // Text still buffered for the real standard output must leave before descriptor 1 is pointed
    // at the terminal.
    std::cout.flush();
    int saved = dup(1);
    dup2(terminal, 1);
    // Kept outside the block so that the checks run after descriptor 1 is restored; a failure
    // reported earlier would be printed to the pseudo-terminal.
    size_t made = 0;
    {
        Log log;
        Listeners listeners(log, Options(""), nullptr);
        made = listeners.listeners().size();
        Proxy(log, info) << "to the terminal";
        log.flush();
    }
    std::cout.flush();
    dup2(saved, 1);
    close(saved);
    // With descriptor 1 restored, this closes the test's last descriptor for the terminal side. If
    // nothing was written, the read below then ends instead of blocking.
    close(terminal);
    // Zero-filled and read one byte short, so the buffer stays terminated.
    char buffer[256] = {};
    ssize_t got = read(master, buffer, sizeof buffer - 1);
    close(master);
    EXPECT_EQ(made, 1u);
    ASSERT_GT(got, 0);
    // Searches instead of comparing, since the line also carries its label and time, and a
    // terminal may change the line break.
    EXPECT_NE(std::string(buffer).find("to the terminal"), std::string::npos) << buffer;
}
