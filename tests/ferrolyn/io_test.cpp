/*
 * Checks the retrying wrappers around the C stream calls and the FP owner, using a terminal whose
 * other side is closed to make real writes fail with EIO. An unbuffered write is retried with a
 * sleep each time until it gives up and adds a line to the error file, while lost buffered bytes,
 * other errors and end of file return at once. The fixture replaces the process-wide error file
 * and sleeper before each test and puts them back after it. Counted sleeps and the text of the
 * error file show which path a call took.
 */
#include "ferrolyn/io.h"
#include "foundation/toolbox/filecontents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Ferrolyn;

namespace
{

std::atomic<int> sleeps{0};

// Takes the place of the real sleep. A hundred waits of 100000 microseconds would otherwise add
// ten seconds to every write that gives up.
void countSleep(unsigned int microseconds)
{
    EXPECT_EQ(microseconds, 100000u);
    ++sleeps;
}

std::string contents(const std::string &path)
{
    return Norvander::Toolbox::FileContents(path.c_str()).text();
}

bool exists(const std::string &path)
{
    struct stat info;
    // lstat does not follow links, so a symbolic link counts as existing even when its target does
    // not.
    return lstat(path.c_str(), &info) == 0;
}

// Each test gets its own error file and counts the retries' sleeps instead of sleeping.
class FileCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/ferrolyn-io-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        errors = directory + "/errors.txt";
        // The old setting must be read before it is replaced, because TearDown restores it.
        previousFile = errorFile();
        setErrorFile(errors);
        previousSleeper = setSleeper(countSleep);
        sleeps = 0;
    }
    void TearDown() override
    {
        setSleeper(previousSleeper);
        setErrorFile(previousFile);
        std::string command = "rm -rf " + directory;
        EXPECT_EQ(system(command.c_str()), 0);
    }

    /// A terminal whose other side has gone: every write to it fails with EIO.
    FILE *hungUp(const char *mode, bool buffered)
    {
        // O_NOCTTY keeps the pair from becoming the test's controlling terminal, whose hang-up
        // could send the process a signal.
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        // Closing the master is what hangs up the terminal. The slave has to be open by then.
        close(master);
        FILE *file = fdopen(slave, mode);
        EXPECT_NE(file, nullptr);
        // Without a buffer the failure shows in the write itself. With one it shows only when the
        // buffer is flushed, and the fixed 4096 bytes make that moment predictable.
        if (file && !buffered) setvbuf(file, nullptr, _IONBF, 0);
        if (file && buffered) setvbuf(file, buffer, _IOFBF, sizeof buffer);
        return file;
    }

    std::string directory, errors, previousFile;
    Sleeper previousSleeper = nullptr;
    char buffer[4096]; // of the one buffered stream a test opens, closed before the test ends
};

TEST_F(FileCalls, WriteGivesUpAfterHundredAttempts)
{
    FILE *file = hungUp("w", false);
    ASSERT_NE(file, nullptr);
    // Cleared so that the EIO checked below must come from this call.
    errno = 0;
    EXPECT_EQ(iowrite(file, "abcd", 4), 0u);
    EXPECT_EQ(errno, EIO) << "errno survives the error line";
    // One sleep for each of the hundred attempts, but only a single line in the error file.
    EXPECT_EQ(sleeps, 100);
    EXPECT_EQ(contents(errors), "failed to write 4 bytes to file descriptor " + std::to_string(fileno(file)) + "\n");
    struct stat info;
    ASSERT_EQ(stat(errors.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    fclose(file);
}

// The C library empties the buffer of a stream whose write failed: a retry would write what follows the lost
// bytes and report success, so these calls give up at the first failure.
TEST_F(FileCalls, BufferedBytesLostGiveUpAtOnce)
{
    FILE *file = hungUp("w", true);
    ASSERT_NE(file, nullptr);
    int fd = fileno(file);
    std::string line = "failed to flush file with descriptor " + std::to_string(fd) + "\n";
    EXPECT_EQ(iowrite(file, "abcd", 4), 4u) << "buffered, nothing reached the terminal yet";
    EXPECT_EQ(ioflush(file), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(ioflush(file), 0) << "nothing left to write: the loss was reported once";
    EXPECT_EQ(contents(errors), line);

    // A write that finds the 4096-byte buffer full flushes it first and fails with it.
    std::string full(4096, 'x');
    // Exactly fills the buffer, so the call reports success although no byte has reached the
    // terminal.
    EXPECT_EQ(iowrite(file, full.data(), full.size()), full.size());
    EXPECT_EQ(iowrite(file, "abcd", 4), 0u) << "the buffered bytes went with the failure";
    EXPECT_EQ(errno, EIO);
    line += "failed to write 4 bytes to file descriptor " + std::to_string(fd) + "\n";
    EXPECT_EQ(contents(errors), line);

    // Clears the error indicator left by the failed write, so that the next failure is a new one.
    clearerr(file);
    EXPECT_EQ(iowrite(file, "efgh", 4), 4u);
    EXPECT_EQ(ioclose(file), -1) << "the flush before the close lost the bytes";
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(contents(errors), line + "failed to flush file with descriptor " + std::to_string(fd) + "\n")
        << "the close itself succeeded";
    // The descriptor is no longer valid, so the caller must not close it again after the -1.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closed all the same";
    EXPECT_EQ(sleeps, 0);
}

TEST_F(FileCalls, OtherFailuresAndEndOfFileReturnAtOnce)
{
    errno = 0;
    EXPECT_EQ(ioopen((directory + "/missing").c_str(), "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);

    int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    errno = 0;
    EXPECT_EQ(ioopen(dir, "missing"), nullptr);
    EXPECT_EQ(errno, ENOENT);

    FILE *asDirectory = fopen(directory.c_str(), "r");
    ASSERT_NE(asDirectory, nullptr);
    char buffer[8];
    // A directory can be opened for reading, but reading it fails with EISDIR, an error that is
    // not retried.
    EXPECT_EQ(ioread(asDirectory, buffer, sizeof buffer), 0u);
    EXPECT_EQ(errno, EISDIR);
    fclose(asDirectory);

    FILE *ended = hungUp("r", false);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ioread(ended, buffer, sizeof buffer), 0u) << "a hung-up terminal reads as end of file";
    EXPECT_TRUE(feof(ended));
    fclose(ended);

    FILE *failed = hungUp("w", false);
    ASSERT_NE(failed, nullptr);
    // Sets up a stale EIO and, through the plain fwrite, the stream's error indicator. A result of
    // 0 for a request of 0 bytes must not be mistaken for a failed write and retried.
    errno = EIO;
    EXPECT_EQ(fwrite("x", 1, 1, failed), 0u);
    EXPECT_EQ(iowrite(failed, "", 0), 0u) << "an empty write with the error indicator still set";
    EXPECT_EQ(ioread(failed, buffer, 0), 0u);
    fclose(failed);

    EXPECT_EQ(sleeps, 0);
    EXPECT_FALSE(exists(errors)) << "no line";
    close(dir);
}

TEST_F(FileCalls, OpenReadAndShortCounts)
{
    {
        std::ofstream out(directory + "/data");
        out << "0123456789";
    }
    int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    FP relative(ioopen(dir, "data"));
    // The directory descriptor is needed only for the open. The stream goes on working without it.
    close(dir);
    ASSERT_NE(relative.get(), nullptr);
    char buffer[16] = {};
    EXPECT_EQ(ioread(relative.get(), buffer, 4), 4u);
    EXPECT_EQ(ioread(relative.get(), buffer + 4, 10), 6u) << "a short count is a result";
    EXPECT_STREQ(buffer, "0123456789");
    EXPECT_EQ(ioread(relative.get(), buffer, 1), 0u);
    int fd = fileno(relative.get());
    EXPECT_EQ(relative.close(), 0);
    EXPECT_EQ(relative.get(), nullptr);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);

    // Holds only the descriptor's number, so it can be tested after the owner has gone out of
    // scope.
    int kept;
    {
        FP owner(ioopen((directory + "/data").c_str(), "a"));
        ASSERT_NE(owner.get(), nullptr);
        EXPECT_EQ(iowrite(owner.get(), "ab", 2), 2u);
        EXPECT_EQ(ioflush(owner.get()), 0);
        kept = fileno(owner.get());
    }
    EXPECT_EQ(fcntl(kept, F_GETFD), -1) << "the owner closed it";
    EXPECT_EQ(contents(directory + "/data"), "0123456789ab");
    EXPECT_EQ(sleeps, 0);
}

TEST_F(FileCalls, ErrorLineOnlyIntoOwnRegularFile)
{
    const std::string target = directory + "/target";
    {
        std::ofstream out(target);
        out << "kept\n";
    }
    const std::string foreign = directory + "/foreign";
    {
        std::ofstream out(foreign);
    }
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0) << "the tests run as root";
    // Writable by everyone, so ownership and not the permission bits is the reason to leave the
    // file alone.
    ASSERT_EQ(chmod(foreign.c_str(), 0666), 0);

    struct Case
    {
        const char *what;
        std::string path;
    } cases[] = {
        {"a symbolic link to a file", errors},
        {"a file of another user", foreign},
        {"a directory", directory},
        {"a path in a missing directory", directory + "/missing/errors.txt"},
    };
    // The fixture's error file path becomes the link. This works only because nothing has failed
    // yet in this test and created a file there.
    ASSERT_EQ(symlink(target.c_str(), errors.c_str()), 0);
    for (const auto &c : cases)
    {
        setErrorFile(c.path);
        FILE *file = hungUp("w", false);
        ASSERT_NE(file, nullptr);
        // Counts each case by itself, otherwise the second would end at 200.
        sleeps = 0;
        EXPECT_EQ(iowrite(file, "abcd", 4), 0u) << c.what;
        // The caller still sees the error of the write, not the one met while trying to open the
        // error file.
        EXPECT_EQ(errno, EIO) << c.what;
        EXPECT_EQ(sleeps, 100) << c.what;
        fclose(file);
    }
    EXPECT_EQ(contents(target), "kept\n") << "the link's target received nothing";
    EXPECT_EQ(contents(foreign), "");
    EXPECT_FALSE(exists(directory + "/missing"));
}

} // namespace
