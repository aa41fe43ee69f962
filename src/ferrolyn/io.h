#pragma once
/*
 * The file calls under every record-file read, write, flush, open and close.
 * A call that fails with EINTR or EIO is tried again, 100 attempts 0.1 s apart;
 * any other errno gives up at once, and so does a failed write or flush that
 * cost bytes the stream had buffered (no retry brings them back). A call that
 * gives up after retrying, or for lost bytes, leaves one line in the error
 * file (a trace for the administrator) and errno as the failure left it. The
 * calls never throw: callers turn the failure values into their own errors.
 *
 * The error file is opened for each line without following a symbolic link and
 * written only when it is a regular file of the effective user, because log
 * writers run as root and its default directory is world-writable. Any thread;
 * a stream belongs to one at a time.
 */
#include <cstddef>
#include <cstdio>
#include <string>

namespace Ferrolyn
{

/// A stream from fopen, or null after 100 failed attempts or at once for an error that a retry cannot mend.
FILE *ioopen(const char *path, const char *mode);
/// `path` relative to the directory descriptor, opened for reading; null on failure.
FILE *ioopen(int directory, const char *path);
/// The bytes read, also when fewer than n; 0 at end of file or after a failure (errno set).
size_t ioread(FILE *file, void *buffer, size_t n);
/// The bytes written; 0 after a failure (errno set).
size_t iowrite(FILE *file, const void *data, size_t n);
/// 0 when the stream's buffer reached the file, -1 otherwise.
int ioflush(FILE *file);
/// Flushes and closes; 0, or -1 when either failed (the stream is closed all the same). Closing is never retried.
int ioclose(FILE *file);

/// The process-wide path of the error file; "/tmp/glusterfs-errors.txt" until set.
std::string errorFile();
void setErrorFile(const std::string &path);

/// How a retry waits; tests replace it. Returns the previous one.
using Sleeper = void (*)(unsigned int microseconds);
Sleeper setSleeper(Sleeper sleeper);

/// Owns an open stream and closes it with ioclose.
class FP
{
public:
    explicit FP(FILE *file = nullptr) : _file(file) {}
    FP(const FP &) = delete;
    FP &operator=(const FP &) = delete;
    virtual ~FP()
    {
        if (_file) close();
    }

    FILE *get() const { return _file; }
    /// ioclose's result; the stream is forgotten either way.
    int close();

private:
    FILE *_file;
};

} // namespace Ferrolyn
