#pragma once
/*
 * One spool file on its way in: `File` holds it open and locked while it is
 * read and until its task has ended; `FileLoader` waits for the spool delay,
 * opens the file and hands it over once it is read completely. Both live on the
 * spool thread; a loaded file then belongs to its task, which may read and move
 * it on a worker thread, and is destroyed on the spool thread again.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace Norvander::Event
{
class Loop;
}

namespace Spool
{

class File : public Norvander::Event::IoHandler
{
public:
    /// A regular file with more than one link: it is never read.
    class Linked : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    class Handler
    {
    public:
        /// The whole file is read. The handler may destroy the file in either callback.
        virtual void onLoaded(const File *file) = 0;
        virtual void onFailed(const File *file) = 0;

    protected:
        ~Handler() = default;
    };

    /**
     * Spool thread: opens the file with `open` and starts reading it on the loop.
     * Throws what `open` throws; nothing is left open then.
     */
    File(Norvander::Event::Loop *loop, const std::string &path, Handler *handler);
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    /// Closes the descriptor, which releases the lock.
    ~File() override;

    /**
     * Opens a regular file of one link read-only and non-blocking, never through
     * a symbolic link, and takes an exclusive advisory lock on it without
     * waiting. Returns the descriptor; throws std::runtime_error ("could not open
     * file <errno>", "Could not open <path> (locked by another Kestrom
     * instance)", "The file <path> no longer exists", "<path> is not a regular
     * file") or `Linked` ("<path> has <n> links"). A failed open other than a
     * missing file logs a warning with the path and the error.
     */
    static int open(const std::string &path);

    const std::string &path() const { return _path; }
    /// After the file was moved.
    void path(const std::string &path) { _path = path; }
    int descriptor() const { return _fd; }
    const std::string &content() const { return _content; }

private:
    void onReadable(int fd) override;

    std::string _path;
    int _fd;
    Norvander::Event::IoWatcher _watcher;
    std::string _content;
    Handler *_handler;
};

class FileLoader : private Norvander::Event::TimerHandler, private File::Handler
{
public:
    class Handler
    {
    public:
        /// The file could not be opened or read; it stays untouched. The handler may destroy the loader.
        virtual void onFailed(const FileLoader *loader) = 0;
        /// The file, read completely, now belongs to the handler. The handler may destroy the loader.
        virtual void onLoaded(const FileLoader *loader, std::unique_ptr<File> file) = 0;

    protected:
        ~Handler() = default;
    };

    /// Spool thread; nothing starts before `start` or `load`. A file with more than one link is set aside (`fail`).
    FileLoader(Norvander::Event::Loop *loop, Handler *handler, const std::string &path,
               const std::optional<std::string> &fail);

    /// Opens and reads the file once `seconds` have passed.
    void start(double seconds);
    /// Opens the file now and starts reading it; false (and no callback ever) when it cannot be opened.
    bool load();

    const std::string &path() const { return _path; }

private:
    void onExpired() override;
    void onLoaded(const File *file) override;
    void onFailed(const File *file) override;

    Norvander::Event::Loop *_loop;
    Handler *_handler;
    Norvander::Event::TimerWatcher _timer;
    std::string _path;
    std::optional<std::string> _fail;
    std::unique_ptr<File> _file;
};

} // namespace Spool
