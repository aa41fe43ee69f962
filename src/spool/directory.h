#pragma once
/*
 * The spool directory intake: message files written into a directory enter
 * the system without SMTP, as one inbox record per To, Cc and Bcc address.
 *
 * Owns a loop and the "spooldir" thread that runs it (the directory watch for
 * closes after writing, the listing at start, the delay, the non-blocking
 * reading of files, the queue and the count of files in progress), and the
 * "spoolworker" threads of its pool, which build and publish the records. At
 * most "spool-open-files" files are in progress at once, from the moment a
 * file leaves the queue until the broker answered for all its records and the
 * file was removed, moved to the fail directory or left; each is held open,
 * locked and read completely meanwhile. Files that arrive by rename are taken
 * like files closed after writing; files made by a link, at the next start.
 * Symbolic links are never followed, and a file with more than one link is
 * never read: it is set aside.
 *
 * The creating thread builds and destroys it; nothing else may be called. The
 * inbox must outlive it.
 *
 * The spool directory intake (namespace `Spool`): `Directory` with its own loop and "spooldir" thread
 * (close-after-write and moved-in events of the files of one directory through a `DirWatcher`, plus `Files`, the
 * listing at start, which leaves symbolic links out), the queue and the count of files in progress (at most
 * "spool-open-files", from leaving the queue until the broker answered), `FileLoader` (the "spool-delay" timer) and
 * `File` (opened read-only, non-blocking and never through a link, only a regular file of one link, an exclusive
 * `flock` held until the task ends, read in 1024-byte pieces on the loop); `setAside`, which moves a file into the
 * fail directory (or leaves it) with a warning that says why; `Threadpool` with its "spoolworker" `Worker`s, which
 * take all pending tasks per wake-up, and `Task` (an `Email::Received` per file: the envelope from Return-Path,
 * From or Sender before the x-ks- lines are applied as trusted, one record per To, Cc and Bcc address with
 * `MetaData` as "spool", published with the task as caller; the file is removed only when every record was
 * confirmed, else renamed into the fail directory as "<name>.<ms>.<five digits>" without replacing anything, or
 * left); `Inbox`, where the records go, and `Publishers`, the next publisher of the broker layer's set in turn.
 *
 * It links: rabbitmq, email, config, global, foundation_event, foundation_filter, foundation_json, foundation_logging,
 * foundation_toolbox.
 */
#include "foundation/event/dirwatcher.h"
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "spool/file.h"
#include "spool/inbox.h"
#include "spool/threadpool.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace Config
{
class Spool;
}

namespace RabbitMQ
{
class Publishers;
}

namespace Spool
{

/// The regular files of a directory (symbolic links left out), by name, in the order the listing gives.
class Files
{
public:
    explicit Files(const std::string &path) : _path(path) {}

    /// A directory that cannot be opened gives nothing.
    void traverse(const std::function<void(const std::string &name)> &callback) const;

private:
    std::string _path;
};

class Directory : private Norvander::Event::DirHandler,
                  private Norvander::Event::SyncHandler,
                  private FileLoader::Handler,
                  private Threadpool::Handler
{
public:
    /**
     * Starts the intake over the publisher set (not owned). Throws std::runtime_error
     * "Cannot access file/directory for reading: <path>", "Path does not point to a valid
     * directory!" or "unable to watch directory: <path>"; nothing is left running then.
     */
    Directory(RabbitMQ::Publishers *publishers, const Config::Spool &config);
    /// The same towards any inbox (not owned).
    Directory(Inbox *inbox, const Config::Spool &config);
    Directory(const Directory &) = delete;
    Directory &operator=(const Directory &) = delete;
    /**
     * Stops taking files and joins every thread. Files still being loaded stay untouched; tasks already taken
     * run to their end, which includes waiting for the broker's answers to their records.
     */
    ~Directory() override;

private:
    Directory(std::unique_ptr<Inbox> own, Inbox *inbox, const Config::Spool &config);

    void run();
    void add(const std::string &path);
    void next();

    void onClosed(const std::string &path, bool written) override;
    void onMovedTo(const std::string &path, unsigned int cookie) override;
    void onLoaded(const FileLoader *loader, std::unique_ptr<File> file) override;
    void onFailed(const FileLoader *loader) override;
    void onFinished(const Task *task) override;
    /// The stop signal.
    void onSynchronize() override;

    std::unique_ptr<Inbox> _own;
    Inbox *_inbox;
    const Config::Spool &_config;
    Norvander::Event::ThreadLoop _loop;
    Norvander::Event::DirWatcher _watcher;
    Norvander::Event::SyncWatcher _stop;
    Threadpool _pool;
    std::deque<std::string> _queue;
    std::map<const FileLoader *, std::unique_ptr<FileLoader>> _loaders;
    uint64_t _loading = 0;
    std::optional<std::string> _fail;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace Spool
