#pragma once
#include "foundation/event/filewatcher.h"
#include "foundation/logging/listener.h"

#include <fstream>
#include <string>

namespace Norvander::Logging
{

/**
 * A log file that follows rotation: when the path is moved away or deleted, the
 * next line goes to a new file under the same path; a change of owner or mode
 * of a file that is still there changes nothing. The file is kept open for the
 * whole life of the destination; writes, reopening and the watcher all belong
 * to the log's thread.
 */
class File : public Listener, public Event::FileHandler
{
public:
    /**
     * Opens the file for appending (creating it) and watches it. Throws the
     * watcher's std::runtime_error for an unreadable path or a directory, and
     * "failed to open logfile" when it cannot be opened for appending.
     */
    File(Log &log, const char *path);
    ~File() override;

    void write(const priority &level, const std::string &text) override;

    /// The log's thread: reopens path; on failure lines keep going to the old file.
    void swap(const std::string &path);

    void onMoved(const std::string &path) override { swap(path); }
    void onMetadataChanged(const std::string &path) override;

private:
    std::ofstream _stream;
    Event::FileWatcher _watcher;
};

} // namespace Norvander::Logging
