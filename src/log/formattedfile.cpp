#include "log/formattedfile.h"

#include "foundation/event/loop.h"
#include "foundation/toolbox/escapecontrols.h"
#include "global/log.h"
#include "log/file.h"
#include "log/owner.h"
#include "log/record.h"
#include "tessarin/data.h"

#include <exception>
#include <stdexcept>

namespace Log
{

namespace
{

constexpr int events = Norvander::Event::FileWatcher::Deleted | Norvander::Event::FileWatcher::Moved |
                       Norvander::Event::FileWatcher::MetadataChanged;

const std::shared_ptr<File> &present(const std::shared_ptr<File> &file)
{
    if (!file) throw std::runtime_error("file does not exist");
    return file;
}

} // namespace

FormattedFile::FormattedFile(Norvander::Event::Loop *loop, const std::shared_ptr<File> &file, const Owner &owner,
                             const Tessarin::Source &format)
    : _loop(loop), _file(file), _template(format), _watcher(present(file)->path().c_str(), events, this)
{
    owner.give(_file->path().c_str());
    if (!_watcher.start(_loop->inotify())) throw std::runtime_error("unable to watch file: " + _file->path());
}

namespace
{
/// Written at once beyond this size, so that a long batch holds no more than this.
constexpr size_t block = 64 * 1024;
} // namespace

FormattedFile::~FormattedFile()
{
    flush();
}

bool FormattedFile::render(const Record &record, std::string &text) const
{
    try
    {
        Tessarin::Data data;
        record.write(data);
        // a field with a line break would end the line, and start one the program never wrote
        text = _template.process(data, _template.encoding(), Norvander::Toolbox::escapeControls);
        return true;
    }
    catch (const std::exception &error)
    {
        // The record file already holds the entry; one bad line must not stop the log.
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "[Logs] failed to render a line for " << _file->path() << ": " << error.what();
        return false;
    }
}

void FormattedFile::write(const Record &record)
{
    flush();
    std::string text;
    if (!render(record, text)) return;
    std::lock_guard lock(_file->mutex());
    _file->line(text);
}

void FormattedFile::add(const Record &record)
{
    std::string text;
    if (!render(record, text)) return;
    _pending.append(text).push_back('\n');
    if (_pending.size() >= block) flush();
}

void FormattedFile::flush()
{
    if (_pending.empty()) return;
    {
        // one write for the whole block: the lines of other writers of the file come before or after it, whole
        std::lock_guard lock(_file->mutex());
        _file->lines(_pending);
    }
    _pending.clear();
}

void FormattedFile::swap()
{
    // what was added before the event belongs to the file that was open then
    flush();
    using Norvander::Logging::Proxy;
    const std::string &path = _file->path();
    bool lost = false;
    {
        std::lock_guard lock(_file->mutex());
        // Another writer of the same file may have opened the path again already. A path that exists may still
        // hold another file: rotation that creates the new file itself does so before this event is seen.
        if (!_file->current()) lost = !_file->reopen();
    }
    if (lost)
    {
        _watcher.stop();
        Proxy(Global::log, Norvander::Logging::warning) << "[Logs] Failed to swap log file: " << path;
        return;
    }
    if (_watcher.start(_loop->inotify()))
        Proxy(Global::log, Norvander::Logging::info) << "[Logs] Re-opened log file: " << path;
    else
        Proxy(Global::log, Norvander::Logging::warning) << "[Logs] Unable to watch log file: " << path;
}

} // namespace Log
