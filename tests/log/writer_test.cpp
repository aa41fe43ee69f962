/*
 * Runs the log writers against real files and checks what their background thread does with them:
 * concurrent appends, order, timed flushes, and opening files again after they were moved,
 * removed, replaced or changed. append() passes a record on, and its effect is either awaited with
 * eventually() or settled by destroying the writer at the end of a block. Two tests use the record
 * file and the text file alone, without a writer, and call open() or swap() themselves, so the
 * moment of reopening is fixed. Eager derives from the writers' base class to check that no
 * callback comes before the derived object is complete.
 */
#include "ferrolyn/output.h"
#include "foundation/event/loop.h"
#include "foundation/toolbox/tempdir.h"
#include "helpers.h"
#include "log/downloads.h"
#include "log/file.h"
#include "log/formattedfile.h"
#include "log/outputfile.h"
#include "log/owner.h"
#include "log/received.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>

namespace
{

using LogTest::eventually;
using LogTest::lines;
using LogTest::records;

// The number becomes the message id, which lets a line be traced back to the append that made it.
Norvander::JSON::Value received(int n)
{
    return Norvander::JSON::parse(("{\"received\":\"2024-05-01 12:00:00\",\"message-id\":\"<" + std::to_string(n) +
                                   ">\",\"envelope\":\"a@x\",\"recipient\":\"b@y\"}")
                                      .c_str());
}

/// How many descriptors of this process are open on the path.
int descriptors(const std::string &path)
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code error;
        // The entries are links to what each descriptor has open. With an error code, read_symlink
        // returns an empty path on failure instead of throwing, so a descriptor closed during the
        // walk is simply not counted.
        if (std::filesystem::read_symlink(entry.path(), error) == path) ++count;
    }
    return count;
}

// Tells whether a path still leads to the same file, which its name alone cannot show; 0 if stat
// fails.
ino_t inode(const std::string &path)
{
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(Writer, TwoWritersShareOneTextFile)
{
    LogTest::Setup shared;
    // The path lies in the setup's own directory, so the setup has to exist before its
    // configuration is built again with both text logs on that path.
    const std::string path = shared.path("shared.log");
    shared.config = shared.build({"--received-log=" + path, "--download-log=" + path});
    constexpr int threads = 8;
    constexpr int each = 200;
    {
        Log::Received first(shared.files, shared.config->receivedLog());
        Log::Downloads second(shared.files, shared.config->downloadLog());
        // Both writers took the path from the same shared.files, and one descriptor shows that
        // they were given one open file.
        EXPECT_EQ(descriptors(path), 1);
        std::vector<std::thread> appenders;
        for (int t = 0; t < threads; ++t)
            appenders.emplace_back(
                [&, t]
                {
                    for (int i = 0; i < each; ++i)
                    {
                        first.append(received(t * each + i));
                        // The run of p identifies the thread, from 100 letters for thread 0 to 107
                        // for thread 7, so no two appends produce the same line.
                        second.append("https://example.com/" + std::string(100 + t, 'p') + std::to_string(i), 0.0);
                    }
                });
        for (auto &appender : appenders)
            appender.join();
    }
    // Every line is one of the two forms, whole: a line cut by another would match neither.
    std::set<std::string> expected;
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < each; ++i)
        {
            expected.insert("[2024-05-01 12:00:00] <" + std::to_string(t * each + i) + "> <a@x> <b@y> [-] [-]");
            expected.insert("[1970-01-01 00:00:00] https://example.com/" + std::string(100 + t, 'p') +
                            std::to_string(i));
        }
    const auto written = lines(path);
    // The count is needed beside the set, which would hide a line written twice: 2 writers times 8
    // threads times 200 gives 3200.
    EXPECT_EQ(written.size(), 2u * threads * each);
    EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), expected);
}

TEST(Writer, WritesEveryRecordInOrder)
{
    LogTest::Setup setup;
    const auto &log = setup.config->downloadLog();
    constexpr int count = 2000;
    {
        Log::Downloads downloads(setup.files, log);
        for (int i = 0; i < count; ++i)
            downloads.append(std::to_string(i), 1.0 * i);
    }
    const auto written = lines(log.text());
    const auto read = records(log.binary());
    ASSERT_EQ(written.size(), size_t(count));
    ASSERT_EQ(read.size(), size_t(count));
    for (int i = 0; i < count; ++i)
    {
        // Record i is stamped i seconds after the epoch, so 75 must read 00:01:15. The last one,
        // 1999, is 00:33:19, which is why the hour can be fixed at 00.
        EXPECT_EQ(written[i], "[1970-01-01 00:" + std::string(i / 60 < 10 ? "0" : "") + std::to_string(i / 60) + ":" +
                                  (i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + "] " + std::to_string(i));
        EXPECT_STREQ(read[i].scalar(0).data(), std::to_string(i).c_str());
    }
}

// The records readable from a record file that a writer still holds open.
size_t readable(const std::string &path)
{
    try
    {
        return records(path).size();
    }
    catch (const std::exception &)
    {
        // A file that cannot be read as records yet counts as holding none, so callers can poll it
        // while the writer is at work.
        return 0;
    }
}

TEST(Writer, FirstFlushOneIntervalAfterConstruction)
{
    LogTest::Setup setup;
    const auto &log = setup.config->downloadLog();
    constexpr double interval = 0.4;
    // Taken before the writer exists, so the time measured at the end includes the timer's whole
    // wait and cannot come out shorter than the interval.
    const auto start = std::chrono::steady_clock::now();
    Log::Downloads downloads(setup.files, log, interval);
    downloads.append("x", 0.0);
    ASSERT_TRUE(eventually([&] { return lines(log.text()).size() == 1; }));
    // The line is out; the record waits in the open block until the timer flushes it.
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300))
    {
        // Checked only while less than 300 ms have passed: on a slow machine the 400 ms timer may
        // already have fired, and the record would rightly be there.
        EXPECT_EQ(readable(log.binary()), 0u);
    }
    ASSERT_TRUE(eventually([&] { return readable(log.binary()) == 1; }));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), interval);
}

TEST(Writer, RecordFileMovedOrDeleted)
{
    for (const bool move : {true, false})
    {
        LogTest::Setup setup;
        const auto &log = setup.config->downloadLog();
        const std::string path = log.binary();
        {
            Log::Downloads downloads(setup.files, log, 0.05);
            downloads.append("before", 0.0);
            // The first record has to be on disk before the file is taken away, since it is looked
            // for in the renamed file later.
            ASSERT_TRUE(eventually([&] { return readable(path) == 1; }));
            if (move)
                std::filesystem::rename(path, path + ".1");
            else
                std::filesystem::remove(path);
            // Without this wait the second record could still go into the file that was moved or
            // deleted.
            ASSERT_TRUE(eventually([&] { return setup.logged("[Logs] opened " + path); })) << move;
            downloads.append("after", 0.0);
        }
        const auto now = records(path);
        // The new file starts empty: it holds the second record and no copy of the first.
        ASSERT_EQ(now.size(), 1u) << move;
        EXPECT_STREQ(now[0].scalar(0).data(), "after");
        if (move)
        {
            EXPECT_STREQ(records(path + ".1").at(0).scalar(0).data(), "before");
        }
    }
}

// Reopening on the test's own loop, with a foreign file put at the path by rename, which alone makes no event.
TEST(Writer, ForeignRecordFileIsRenamedOnReopen)
{
    LogTest::Setup setup;
    const std::string path = setup.path("own.bin");
    Norvander::Event::ThreadLoop loop;
    Log::OutputFile file(&loop, path, Log::Owner(nullptr));
    const std::string foreign = setup.build.dir().write("foreign", std::string(4096, 'z'));
    // The rename puts the foreign file in the place of the one that the open output belongs to, so
    // open() meets content that is not a record file.
    std::filesystem::rename(foreign, path);
    file.open();
    ASSERT_NE(file.output(), nullptr);
    const auto messages = setup.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("[Logs] failed to open log file " + path + ": ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(". renaming file if exists."), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], "[Logs] opened " + path);
    // The foreign file is kept under another name with all its 4096 bytes, and the path is free
    // for a new record file.
    EXPECT_EQ(std::filesystem::file_size(path + ".bad"), 4096u);
    file.output()->add(Ferrolyn::Record(7).add("fresh"));
    // Opening once more ends the current output, which puts the added record on disk while the
    // object is still alive.
    file.open();
    EXPECT_EQ(records(path).at(0).identifier(), 7u);
}

// Construction is stricter than reopening: an invalid file makes it throw, and the file stays
// where it is, with its size unchanged and no .bad copy.
TEST(Writer, InvalidRecordFileAtConstruction)
{
    LogTest::Setup setup;
    const auto &log = setup.config->downloadLog();
    setup.build.dir().write("download.bin", std::string(4096, 'z'));
    EXPECT_THROW(Log::Downloads(setup.files, log), std::runtime_error);
    EXPECT_EQ(std::filesystem::file_size(log.binary()), 4096u);
    EXPECT_FALSE(std::filesystem::exists(std::string(log.binary()) + ".bad"));
}

TEST(Writer, TextFileMovedOrChanged)
{
    LogTest::Setup setup;
    const auto &log = setup.config->downloadLog();
    const std::string path = log.text();
    const std::string reopened = "[Logs] Re-opened log file: " + path;
    Log::Downloads downloads(setup.files, log);
    downloads.append("one", 0.0);
    ASSERT_TRUE(eventually([&] { return lines(path).size() == 1; }));

    std::filesystem::rename(path, path + ".1");
    // Waiting for the message makes sure that the next line goes to the new file and not to the
    // renamed one.
    ASSERT_TRUE(eventually([&] { return setup.logged(reopened); }));
    downloads.append("two", 0.0);
    ASSERT_TRUE(eventually([&] { return lines(path).size() == 1; }));
    EXPECT_EQ(lines(path)[0], "[1970-01-01 00:00:00] two");
    EXPECT_EQ(lines(path + ".1").size(), 1u);

    const ino_t before = inode(path);
    // The same message was already logged for the rename, so looking for its text would succeed at
    // once; a growing number of messages shows the second reopening.
    const size_t seen = setup.messages().size();
    // A change of mode makes the writer reopen although the path still leads to the same file. The
    // third line must then follow the second, with nothing truncated and the inode unchanged.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(eventually([&] { return setup.messages().size() > seen; }));
    EXPECT_EQ(setup.messages().back(), reopened);
    downloads.append("three", 0.0);
    ASSERT_TRUE(eventually([&] { return lines(path).size() == 2; }));
    EXPECT_EQ(inode(path), before);
}

TEST(Writer, FilesOfTheRunAsUser)
{
    ASSERT_EQ(geteuid(), 0u) << "giving files away needs root";
    const struct passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    LogTest::Setup setup({"--user=nobody"});
    const auto &log = setup.config->downloadLog();
    // A link planted at the text path: its target must stay root's.
    const std::string target = setup.build.dir().write("target", "");
    std::filesystem::create_symlink(target, log.text());
    {
        // No append is needed: making the writer is enough to create the record file and give it
        // to the user.
        Log::Downloads downloads(setup.files, log);
    }
    struct stat status = {};
    ASSERT_EQ(stat(log.binary(), &status), 0);
    EXPECT_EQ(status.st_uid, nobody->pw_uid);
    EXPECT_EQ(status.st_gid, nobody->pw_gid);
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_gid, 0u);
}

} // namespace

namespace
{

// Both files lose their directory: the record file cannot be made again, nor the text file.
TEST(Writer, FilesThatCannotBeOpenedAgain)
{
    // Declared first and so destroyed last, after the writer that uses paths inside it. Being
    // apart from the setup's directory, its subdirectory can vanish without taking anything else
    // along.
    const TempDir dir;
    const std::string sub = dir.path("sub");
    std::filesystem::create_directory(sub);
    LogTest::Setup setup({"--download-log=" + sub + "/d.log", "--download-bin-log=" + sub + "/d.bin"});
    const auto &log = setup.config->downloadLog();
    const std::string binary = log.binary();
    const std::string text = log.text();
    Log::Downloads downloads(setup.files, log);
    downloads.append("before", 0.0);
    ASSERT_TRUE(eventually([&] { return lines(text).size() == 1; }));
    // the writer may make a file again while the directory goes: removed until it is gone
    ASSERT_TRUE(eventually(
        [&]
        {
            std::error_code failed;
            // The error is ignored because the writer may add a file during the removal; the next
            // round of eventually() tries again.
            std::filesystem::remove_all(sub, failed);
            return !std::filesystem::exists(sub);
        }));
    ASSERT_TRUE(eventually([&] { return setup.logged("[Logs] Failed to swap log file: " + text); }));
    ASSERT_TRUE(eventually(
        [&]
        {
            // Only the start is compared, since a reason follows the colon that the test does not
            // fix.
            for (const auto &message : setup.messages())
                if (message.rfind("[Logs] binary log disabled for " + binary + ": ", 0) == 0) return true;
            return false;
        }));
    // Lost files cost the lines, not the writer: it goes on and ends cleanly.
    downloads.append("after", 0.0);
    // With the directory back, one more append must do no harm; whether its line is written is
    // left open.
    std::filesystem::create_directory(sub);
    downloads.append("later", 0.0);
}

} // namespace

namespace
{

// Rotation that creates the new file itself (rename, then create) before the writer sees the event: the path exists
// again, but it is another file than the open stream's, whose lines would go to the rotated file.
TEST(Writer, TextFileReplacedBeforeTheEvent)
{
    LogTest::Setup setup;
    const auto &log = setup.config->downloadLog();
    const std::string path = log.text();
    Norvander::Event::ThreadLoop loop;
    Log::FormattedFile file(&loop, setup.files.get(path.c_str()), Log::Owner(nullptr), log.format());
    file.write(Log::DownloadRecord("one", 0.0));
    std::filesystem::rename(path, path + ".1");
    setup.build.dir().write("download.log", "");
    // Called directly in place of the event. A swap that kept the open stream would put "two" into
    // the renamed file as its second line.
    file.swap();
    file.write(Log::DownloadRecord("two", 0.0));
    // Both files are read while the object is still open, so write() has to leave whole lines on
    // disk by the time it returns.
    EXPECT_EQ(lines(path + ".1"), std::vector<std::string>{"[1970-01-01 00:00:00] one"});
    EXPECT_EQ(lines(path), std::vector<std::string>{"[1970-01-01 00:00:00] two"});
    EXPECT_TRUE(setup.logged("[Logs] Re-opened log file: " + path));
}

} // namespace

namespace
{

/**
 * A writer whose callbacks use a member of its own and come at once: its record file flushes every 0.1 ms and a
 * record is queued while it is still being built. The writer thread must not run before the object is whole (under
 * ThreadSanitizer the plain flag is a race as soon as it does).
 */
class Eager final : public Log::Base<Log::DownloadRecord>
{
public:
    Eager(Log::Files &files, const Config::Log &config) : Base(files, config, 0.0001)
    {
        push(Log::DownloadRecord("early", 0.0));
        // Has to precede start(). Starting a thread orders earlier writes before everything the
        // thread does, so a plain bool is enough.
        _whole = true;
        start();
    }
    // The thread has to end here, because its callbacks use members of this class, which are gone
    // by the time the base destructor runs.
    ~Eager() override { stop(); }

    std::atomic<int> expired{0};
    std::atomic<int> written{0};
    std::atomic<int> early{0};

protected:
    void write(const Log::DownloadRecord &record) override
    {
        Base::write(record);
        // Raised before the other counter, so once the test sees written at 1, a premature call
        // already shows in early.
        if (!_whole) ++early;
        ++written;
    }
    void onExpired() override
    {
        Base::onExpired();
        if (!_whole) ++early;
        ++expired;
    }

private:
    bool _whole = false;
};

TEST(Writer, ThreadStartsOnceTheDerivedWriterIsWhole)
{
    LogTest::Setup setup;
    const auto &log = setup.config->downloadLog();
    {
        Eager eager(setup.files, log);
        // Waits for both kinds of callback, since a check of early means nothing until each has
        // run.
        ASSERT_TRUE(eventually([&] { return eager.written == 1 && eager.expired >= 3; }));
        EXPECT_EQ(eager.early, 0);
    }
    // A record queued before the thread runs is not lost: it is written once, after the start.
    EXPECT_EQ(lines(log.text()), std::vector<std::string>{"[1970-01-01 00:00:00] early"});
}

} // namespace
