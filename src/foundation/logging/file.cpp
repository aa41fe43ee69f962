#include "foundation/logging/file.h"

#include "foundation/event/inotify.h"
#include "foundation/logging/stream.h"

#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace Norvander::Logging
{

File::File(Log &log, const char *path)
    : Listener(log), _stream(path, std::ios::out | std::ios::app),
      _watcher(path, Event::FileWatcher::MetadataChanged | Event::FileWatcher::Moved, this)
{
    if (!_stream.is_open()) throw std::runtime_error("failed to open logfile");
    add();
    loop([this](Event::Loop *loop) { _watcher.start(loop->inotify()); });
}

File::~File()
{
    remove();
    loop([this](Event::Loop *) { _watcher.stop(); });
    _stream.close();
}

void File::write(const priority &level, const std::string &text)
{
    const std::string formatted = Stream::line(level, text);
    _stream.write(formatted.data(), static_cast<std::streamsize>(formatted.size()));
    _stream.flush();
}

void File::onMetadataChanged(const std::string &path)
{
    // An unlinked file that is still open reports a change of its link count,
    // not its deletion. The kernel sends that before the name is gone from its
    // cache, so a lookup right then may still find the file; its link count,
    // already 0, tells the truth.
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || status.st_nlink == 0) swap(path);
}

void File::swap(const std::string &path)
{
    // An unlink reports the link count before it takes the name away, and an open
    // of the name until then (the kernel looks a name up before it takes the
    // directory's lock) finds the dying file: reopening that, and watching it,
    // would lose every later line. Its link count tells when the name is free.
    struct stat status;
    for (int tries = 0; tries < 100000 && stat(path.c_str(), &status) == 0 && status.st_nlink == 0; ++tries)
        std::this_thread::yield();
    std::ofstream next(path, std::ios::out | std::ios::app);
    if (!next.is_open()) return;
    loop(
        [this](Event::Loop *loop)
        {
            _watcher.stop();
            _watcher.start(loop->inotify());
        });
    _stream.swap(next);
}

} // namespace Norvander::Logging
