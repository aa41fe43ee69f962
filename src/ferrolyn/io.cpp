#include "ferrolyn/io.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ferrolyn
{

namespace
{

constexpr int attempts = 100;
constexpr unsigned int pause = 100000;

void sleepFor(unsigned int microseconds)
{
    usleep(microseconds);
}

std::atomic<Sleeper> sleeper{sleepFor};

std::mutex &pathLock()
{
    static std::mutex lock;
    return lock;
}

std::string &path()
{
    static std::string text = "/tmp/glusterfs-errors.txt";
    return text;
}

// Leaves errno as it found it, so the caller's failure still reads as it happened.
void trace(const std::string &line)
{
    int saved = errno;
    std::string name = errorFile();
    int fd = open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid())
        {
            const char *data = line.data();
            size_t left = line.size();
            while (left > 0)
            {
                ssize_t written = write(fd, data, left);
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0) break;
                data += written;
                left -= size_t(written);
            }
        }
        close(fd);
    }
    errno = saved;
}

template <typename... Parts> void trace(const Parts &...parts)
{
    std::ostringstream line;
    (line << ... << parts) << '\n';
    trace(line.str());
}

bool transient()
{
    return errno == EINTR || errno == EIO;
}

/**
 * Runs `attempt` until it succeeds, fails for good, or has failed 100 times;
 * `failed` tells a failure from a result, `reset` runs before each retry and
 * `report` writes the line after the last one. `lost` tells, after a failure,
 * whether the C library dropped buffered bytes with it (glibc empties the
 * buffer of a stream whose write failed): a retry would then only write what
 * follows the gap and report success, so the call gives up at once. Returns
 * the last result.
 */
template <typename Attempt, typename Failed, typename Reset, typename Report, typename Lost>
auto retry(Attempt attempt, Failed failed, Reset reset, Report report, Lost lost)
{
    for (int round = 1;; ++round)
    {
        auto result = attempt();
        if (!failed(result) || !transient()) return result;
        int error = errno;
        if (lost())
        {
            report();
            errno = error;
            return result;
        }
        sleeper.load()(pause);
        errno = error;
        if (round == attempts)
        {
            report();
            return result;
        }
        reset();
        errno = error;
    }
}

template <typename Attempt, typename Failed, typename Reset, typename Report>
auto retry(Attempt attempt, Failed failed, Reset reset, Report report)
{
    return retry(attempt, failed, reset, report, [] { return false; });
}

// Whether output that was waiting in the stream's buffer before an attempt is gone after it failed.
class Pending
{
public:
    explicit Pending(FILE *file) : _file(file) {}
    void before() { _before = __fpending(_file); }
    bool dropped() const { return __fpending(_file) < _before; }

private:
    FILE *_file;
    size_t _before = 0;
};

} // namespace

std::string errorFile()
{
    std::lock_guard<std::mutex> guard(pathLock());
    return path();
}

void setErrorFile(const std::string &name)
{
    std::lock_guard<std::mutex> guard(pathLock());
    path() = name;
}

Sleeper setSleeper(Sleeper next)
{
    return sleeper.exchange(next ? next : sleepFor);
}

FILE *ioopen(const char *name, const char *mode)
{
    return retry([&] { return fopen(name, mode); }, [](FILE *file) { return file == nullptr; }, [] {},
                 [&] { trace("failed to open ", name, " with mode ", mode); });
}

FILE *ioopen(int directory, const char *name)
{
    int fd = retry([&] { return openat(directory, name, O_RDONLY); }, [](int result) { return result < 0; }, [] {},
                   [] { trace("failed to open directory file"); });
    if (fd < 0) return nullptr;
    FILE *file = retry([&] { return fdopen(fd, "r"); }, [](FILE *result) { return result == nullptr; }, [] {},
                       [] { trace("failed to upgrade directory file"); });
    if (file) return file;
    // Nobody else holds the descriptor: leaving it open would leak it.
    int error = errno;
    close(fd);
    errno = error;
    return nullptr;
}

size_t ioread(FILE *file, void *buffer, size_t n)
{
    // Nothing asked, nothing to fail: an error indicator left from before must not start the retries.
    if (n == 0) return 0;
    return retry([&] { return fread(buffer, 1, n, file); },
                 [&](size_t result) { return result == 0 && ferror(file) != 0; }, [&] { clearerr(file); },
                 [&] { trace("failed to read ", n, " bytes from file descriptor ", fileno(file)); });
}

size_t iowrite(FILE *file, const void *data, size_t n)
{
    if (n == 0) return 0;
    Pending pending(file);
    return retry(
        [&]
        {
            pending.before();
            return fwrite(data, 1, n, file);
        },
        [&](size_t result) { return result == 0 && ferror(file) != 0; }, [&] { clearerr(file); },
        [&] { trace("failed to write ", n, " bytes to file descriptor ", fileno(file)); },
        [&] { return pending.dropped(); });
}

int ioflush(FILE *file)
{
    Pending pending(file);
    int result = retry(
        [&]
        {
            pending.before();
            return fflush(file);
        },
        [](int value) { return value != 0; }, [] {},
        [&] { trace("failed to flush file with descriptor ", fileno(file)); }, [&] { return pending.dropped(); });
    return result == 0 ? 0 : -1;
}

int ioclose(FILE *file)
{
    // Bytes that the flush could not write are gone, and the close then finds nothing left to fail on: that close
    // is no success.
    int flushed = ioflush(file);
    int error = errno;
    if (fclose(file) != 0)
    {
        trace("failed to close file descriptor");
        return -1;
    }
    if (flushed == 0) return 0;
    errno = error;
    return -1;
}

int FP::close()
{
    int result = ioclose(_file);
    _file = nullptr;
    return result;
}

} // namespace Ferrolyn
