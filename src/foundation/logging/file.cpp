#include "foundation/logging/file.h"

#include "foundation/event/inotify.h"
#include "foundation/logging/stream.h"

#include <stdexcept>
#include <sys/stat.h>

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
