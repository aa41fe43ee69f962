#pragma once
/*
 * Log writers: one object per log (attempts, received, downloads, www), each
 * with its own loop and "logwriter" thread. Any thread appends records; the
 * writer thread takes the whole queue per wake-up and writes every record as
 * one record of the log's record file and one line of its text file.
 *
 * Owns: its loop and thread, the record file (`OutputFile`, never shared) and
 * its side of the text file (`FormattedFile`; the stream itself is shared
 * through `Files`). Appending costs one short mutex section and a wake-up;
 * file I/O happens only on the writer thread. The record file is flushed on a
 * timer, the text file after every batch, in one write. Rotated or deleted files are opened
 * again at their paths.
 *
 * The creating thread builds and destroys the writer; nobody may append once
 * destruction has begun. The most derived writer calls start() last in its own
 * constructor and stop() first in its own destructor, so that the writer
 * thread never runs while the object is half built or half destroyed (its
 * callbacks are virtuals of the derived writer and use its members).
 *
 * The log writers (namespace `Log`): `Base<R>`, one per log with its own `ThreadLoop` and "logwriter" thread (a
 * file whose path is not given is left out, and a log with neither file takes nothing), fed from any thread by
 * `append` (one mutex section and a `SyncWatcher` wake-up, the whole queue written per wake-up), writing each
 * `Record` as one `Ferrolyn::Record` (`OutputFile`: 10 MiB splits, 1 MiB blocks, continued, flushed on a timer, 30
 * s by default) and one line of its `Tessarin::Template` (`FormattedFile`; a line whose template fails is skipped
 * with a warning); text files shared by path through the registry `Files` (`File`: one stream, a line written and
 * flushed under its mutex); both files watched through the loop's inotify reader and opened again after `mv` or
 * `rm`, the text file also when rotation has already put another file at its path (a foreign record file found then
 * is renamed to ".bad"); `Owner`, the run-as user who gets the files made at start-up (`lchown`, never through a
 * link); `JsonWrapper`, JSON as a template value ("_" names "-", null prints "-"); the received (2000), download
 * (3000) and www (4001) logs: `Received`/`ReceivedRecord`, `Downloads`/`DownloadRecord`, `Www`/`WwwRecord`.
 *
 * It links: config, ferrolyn, tessarin, httpd, dns, global, foundation_event, foundation_json, foundation_toolbox,
 * foundation_logging.
 */
#include "config/log.h"
#include "ferrolyn/output.h"
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "foundation/logging/log.h"
#include "foundation/toolbox/threadproperties.h"
#include "log/files.h"
#include "log/formattedfile.h"
#include "log/outputfile.h"
#include "log/owner.h"

#include <ev.h>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Log
{

template <typename R> class Base : private Norvander::Event::SyncHandler, private Norvander::Event::TimerHandler
{
public:
    /**
     * Opens both files; `interval` is the seconds between flushes of the record file. Throws (std::runtime_error
     * and its kinds) when a file cannot be opened or watched or the format does not compile. The thread starts
     * with start().
     */
    Base(Files &files, const Config::Log &config, double interval = 30.0)
        : Base(files, config.binary(), config.text(), config.format(), config.user(), interval)
    {
    }
    /**
     * The same with the paths given; a null or empty path is a file that is not configured, which the writer
     * then does without.
     */
    Base(Files &files, const char *binary, const char *text, const Tessarin::Source &format, const std::string &user,
         double interval = 30.0)
        : _loop(std::make_unique<Norvander::Event::ThreadLoop>()), _owner(user.empty() ? nullptr : user.c_str()),
          _binary(configured(binary) ? std::make_unique<OutputFile>(_loop.get(), binary, _owner) : nullptr),
          _text(configured(text) ? std::make_unique<FormattedFile>(_loop.get(), files.get(text), _owner, format)
                                 : nullptr),
          _configured(_binary || _text), _timer(_loop.get(), interval, interval, this), _wakeup(_loop.get(), this)
    {
    }
    Base(const Base &) = delete;
    Base &operator=(const Base &) = delete;

    /// Whether the log has a record file or a text file at all; a log with neither takes nothing.
    bool configured() const { return _configured; }

    virtual ~Base()
    {
        stop();
        _wakeup.stop();
        _timer.stop();
        _text.reset();
        _binary.reset();
    }

protected:
    /// Writer thread: one record to the open files.
    virtual void write(const R &record)
    {
        if (_binary && _binary->output() != nullptr) record.write(*_binary->output());
        if (_text) _text->add(record);
    }

    /**
     * Creating thread, once, at the end of the most derived constructor: starts the writer thread, which writes
     * what was queued before.
     */
    void start()
    {
        _thread = std::thread(&Base::run, this);
        Norvander::Toolbox::ThreadProperties(_thread).setName("logwriter");
    }

    /// Any thread: queues the record and wakes the writer; never waits for file I/O.
    void push(R &&record)
    {
        if (!_configured) return;
        {
            std::lock_guard lock(_mutex);
            _queue.push_back(std::move(record));
        }
        _wakeup.synchronize();
    }

    /**
     * Creating thread: writes what is queued, closes the files on the writer thread and joins it. Records appended
     * after the last batch are discarded. Idempotent.
     */
    void stop()
    {
        if (!_thread.joinable()) return;
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wakeup.synchronize();
        _thread.join();
        std::lock_guard lock(_mutex);
        _queue.clear();
    }

    void onSynchronize() override
    {
        bool stopping;
        {
            std::lock_guard lock(_mutex);
            // The queue gets the last batch's room back, so appenders do not grow it anew under the lock.
            _batch.swap(_queue);
            stopping = _stop;
        }
        for (const auto &record : _batch)
            write(record);
        if (_text) _text->flush();
        _batch.clear();
        if (!stopping) return;
        // The wake-up stays until the join: appending threads may still signal it.
        _timer.stop();
        _binary.reset();
        _text.reset();
        ev_break(_loop->loop(), EVBREAK_ONE);
    }

    void onExpired() override
    {
        if (_binary && _binary->output() != nullptr) _binary->output()->flush();
    }

    /// The thread's body.
    void run() { ev_run(_loop->loop(), 0); }

    /// The writer thread's loop.
    Norvander::Event::Loop *loop() const { return _loop.get(); }
    /// The queue's mutex, for what a derived writer hands to its thread together with the records.
    Norvander::Logging::QueueMutex &mutex() { return _mutex; }
    /// Any thread: wakes the writer without queueing a record.
    void wakeup() { _wakeup.synchronize(); }

private:
    static bool configured(const char *path) { return path != nullptr && *path != '\0'; }

    std::unique_ptr<Norvander::Event::ThreadLoop> _loop;
    Owner _owner;
    std::unique_ptr<OutputFile> _binary;
    std::unique_ptr<FormattedFile> _text;
    bool _configured;
    Norvander::Event::TimerWatcher _timer;
    Norvander::Event::SyncWatcher _wakeup;
    // Held only for one push or one swap: a short spin beats a sleep in the kernel at the tail.
    Norvander::Logging::QueueMutex _mutex;
    std::vector<R> _queue;
    /// The records being written; only the writer thread touches it.
    std::vector<R> _batch;
    bool _stop = false;
    std::thread _thread;
};

} // namespace Log
