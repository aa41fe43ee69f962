/*
 * Keeps a record file open at a fixed path while rotation moves or deletes what lies there. The
 * constructor opens the file and starts the watch, throwing on failure; afterwards watcher events
 * lead to open(), which replaces the output and logs errors instead. The output pointer is null
 * from the reset until a reopen succeeds.
 */
#include "log/outputfile.h"

#include "ferrolyn/output.h"
#include "foundation/event/loop.h"
#include "global/log.h"
#include "log/owner.h"

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace Log
{

namespace
{

// inotify reports a deletion only after the last descriptor is closed, and the output still holds
// one, so an unlink first shows up as a metadata change.
constexpr int events = Norvander::Event::FileWatcher::Deleted | Norvander::Event::FileWatcher::Moved |
                       Norvander::Event::FileWatcher::MetadataChanged;

std::unique_ptr<Ferrolyn::Output> reopen(const std::string &path)
{
    return std::make_unique<Ferrolyn::Output>(path.c_str(),
                                              Ferrolyn::Settings(OutputFile::splitSize, OutputFile::blockSize), false);
}

} // namespace

OutputFile::OutputFile(Norvander::Event::Loop *loop, const std::string &path, const Owner &owner)
    : _loop(loop), _path(path), _output(reopen(path)), _watcher(path.c_str(), events, this)
{
    owner.give(_path.c_str());
    if (!_watcher.start(_loop->inotify())) throw std::runtime_error("unable to watch file: " + _path);
}

OutputFile::~OutputFile() = default;

void OutputFile::open()
{
    using Norvander::Logging::Proxy;
    // The old file is closed completely first: its last block is written before anything else looks at the path.
    _output.reset();
    try
    {
        _output = reopen(_path);
    }
    catch (const std::runtime_error &error)
    {
        Proxy(Global::log, Norvander::Logging::warning)
            << "[Logs] failed to open log file " << _path << ": " << error.what() << ". renaming file if exists.";
        (void)rename(_path.c_str(), (_path + ".bad").c_str());
        // Tried again whether or not the rename worked. A rename replaces an earlier ".bad" file,
        // so only the latest one is kept.
        try
        {
            _output = reopen(_path);
        }
        catch (const std::runtime_error &again)
        {
            Proxy(Global::log, Norvander::Logging::warning)
                << "[Logs] binary log disabled for " << _path << ": " << again.what();
            // Leaves the output null and does not renew the watch.
            return;
        }
    }
    // An inotify watch follows the inode, not the name, so the file now at the path needs a new
    // one.
    if (_watcher.start(_loop->inotify()))
        Proxy(Global::log, Norvander::Logging::info) << "[Logs] opened " << _path;
    else
        Proxy(Global::log, Norvander::Logging::warning) << "[Logs] unable to watch file: " << _path;
}

void OutputFile::onDeleted(const std::string &)
{
    open();
}

void OutputFile::onMoved(const std::string &)
{
    open();
}

void OutputFile::onMetadataChanged(const std::string &)
{
    // An unlink while the file is open only changes its link count; chmod and the like leave the path in place.
    if (access(_path.c_str(), F_OK) != 0) open();
}

} // namespace Log
