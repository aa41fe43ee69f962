#pragma once
/*
 * The attempt log "send" and what reads attempts: `Attempts` (a `Base<AttemptRecord>`; `append` from the publisher
 * threads queues the message and one result, two shared handles, nothing formatted there; `append` of a whole
 * message: one per result it gained since consumption, oldest
 * first), `AttemptRecord` (identifier 1000, exactly 14 scalars in a fixed order that readers address by place:
 * strings or null, the attempt 0 and code, messages and size -1 when absent, the envelope and recipient in UTF-8 or
 * "", the tags as spaced JSON text or "null"; the line variables "email", "result", "attempt" and "date"; the
 * result's members taken in one pass, which the line template's `$result` also reads); the two views of an attempt
 * behind `Attempt`: `AttemptQrv` over a record read back (recipient domain and tags parsed on first use) and
 * `AttemptJson` over a live one (the monitor's JSON: result members shared, "bytes" for "size", "domain" in UTF-8
 * only for an address that parses, "attempt" set in place); `Filter` and `FilterText`, the console's choice of
 * attempts from its request variables and a settings snapshot (texts byte for byte, domains and words ASCII
 * case-blind, "tags" decoded once more, dates in the four forms, the pool by a live attempt's own name or a
 * record's local address among the snapshot's `Local::Pools`); built on the web server thread, then only read; the
 * console's streams: `Monitor` ("/log", moved onto the writer's loop, which it never keeps running; each written
 * attempt's `AttemptJson` built once for every monitor, with "skipped" added; a ping after every message and a
 * hold-back after two unanswered ones, while matching attempts are only counted; a pong answers at most an
 * outstanding ping), `ReverseInput` (a record file newest first, one split's matching records at a time, each made
 * into its JSON object only when handed out; whatever cannot be read skipped), `Downloader` ("/logfile": a
 * "logreader" thread with a private loop per download, paging backwards by the client's counts, sent in slices of
 * 256 each once the socket has sent the last, and, with "stitch", through the older rotated files in `rotation`
 * order by `extract`ed number) and `Downloaders`, the registry the attempt log cancels and waits for before its
 * writer stops.
 *
 * It links: as above, email, local, database, mime, web, httpd.
 */
#include "log/attemptrecord.h"
#include "log/base.h"
#include "log/downloader.h"

#include <condition_variable>
#include <memory>
#include <string>
#include <vector>

namespace Norvander::Httpd
{
class Variables;
}
namespace Database
{
class Snapshot;
}

namespace Log
{

class Monitor;

/**
 * The attempt log ("send"): one per process, made by the broker connection and appended to by its publisher
 * threads, once for every result a message gained since it was consumed (`append` of the message). The publisher
 * only queues two shared handles; the record, the line and all JSON are made on the writer thread.
 *
 * It also feeds the console: live monitors ("/log") are moved onto the writer thread and get every written
 * attempt that passes their filter, built once per attempt for all of them; downloads ("/logfile") read the record
 * file backwards on threads of their own. Destroying the log cancels the downloads and waits for them first, then
 * stops the writer; monitors still open then are left as they are (the process is ending).
 */
class Attempts final : public Base<AttemptRecord>
{
public:
    Attempts(Files &files, const Config::Log &config, double interval = 30.0)
        : Base(files, config, interval), _path(config.binary())
    {
        start();
    }
    Attempts(Files &files, const char *binary, const char *text, const Tessarin::Source &format,
             const std::string &user, double interval = 30.0)
        : Base(files, binary, text, format, user, interval), _path(binary != nullptr ? binary : "")
    {
        start();
    }
    ~Attempts() override
    {
        _downloads.shutdown();
        stop();
    }

    /// Any thread. Dropped when the log has neither a record file nor a text file.
    void append(const std::shared_ptr<const Email::Message> &message, const Norvander::JSON::Value &result)
    {
        push(AttemptRecord(message, result));
    }
    /// Any thread: every result the message gained since it was consumed, oldest first.
    void append(const std::shared_ptr<const Email::Message> &message);

    /**
     * Web server thread: a live monitor with the request's filter, the endpoint of a "/log" WebSocket. It is in no
     * list until its stream connects; from then on it owns itself.
     */
    Monitor *monitor(const Norvander::Httpd::Variables &variables,
                     const std::shared_ptr<const Database::Snapshot> &snapshot);
    /// Web server thread: a download of the record file, the endpoint of a "/logfile" WebSocket; owned by the log.
    Downloader *downloader(const Norvander::Httpd::Variables &variables,
                           const std::shared_ptr<const Database::Snapshot> &snapshot);

    /// Any thread (a monitor whose stream connected): attached at the writer's next wake-up.
    void add(Monitor *monitor);
    /// Writer thread (a monitor whose stream closed).
    void remove(Monitor *monitor);

    /**
     * Main thread, at shutdown while the web server still exists: the writer starts the close of every live
     * monitor's stream, and this waits at most `seconds` until their clients have answered and the monitors are gone;
     * then the writer drops the connections of those that did not answer, and this waits for them to go (at most
     * `seconds` more, for a writer busy elsewhere).
     */
    void close(double seconds);

    /// Downloads registered now.
    size_t downloads() { return _downloads.size(); }

protected:
    void write(const AttemptRecord &record) override;
    void onSynchronize() override;

private:
    /// The record file; empty when none is configured.
    std::string _path;
    /// Attached to the writer's loop; writer thread only.
    std::vector<Monitor *> _active;
    /// Handed over, not yet attached; under the queue's mutex.
    std::vector<Monitor *> _pending;
    Downloaders _downloads;
    /// Monitors handed over and not yet removed; under the queue's mutex, like the flag.
    size_t _open = 0;
    bool _closing = false;
    /// The close's grace ran out: the streams still open are dropped.
    bool _aborting = false;
    std::condition_variable_any _closed;
};

} // namespace Log
