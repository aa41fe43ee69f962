#pragma once
#include <cstdio>
#include <mutex>
#include <string>

namespace Log
{

/**
 * One open text log, shared by every writer whose text path is this one. The mutex is held for a whole line and
 * for a whole reopen, so lines of different writers never mix.
 */
class File
{
public:
    /// Opens (creating) the path for appending; false from open() when that failed.
    explicit File(std::string path);
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    virtual ~File();

    const std::string &path() const { return _path; }
    std::mutex &mutex() { return _mutex; }

    /// Under the mutex: the stream, null while closed.
    FILE *stream() const { return _stream; }
    /// Under the mutex: whether the stream is open on the file that is at the path now.
    bool current() const;
    /// Under the mutex: closes the stream and opens the path again; false when it could not be opened.
    bool reopen();
    /// Under the mutex: text, a newline, and a flush.
    void line(const std::string &text);
    /// Under the mutex: whole lines, each with its newline, in one write.
    void lines(const std::string &text);

private:
    bool open();

    std::string _path;
    std::mutex _mutex;
    FILE *_stream = nullptr;
};

} // namespace Log
