#pragma once
/*
 * The SMTP layer: the pool of SMTP worker threads on which all SMTP traffic
 * runs, incoming and outgoing.
 *
 * The pool (this file) owns a fixed set of workers (context.h), each a thread
 * named "smtp" with its own loop, its own services and its own listening
 * sockets (sockets.h) on every SMTP address and port; the kernel spreads
 * incoming connections over the workers through port reuse. Jobs
 * (`Threads::Worker`) go to a worker picked in turn by `get`; finished work
 * comes back to the main loop through the pool's `Threads::Master` (master.h).
 * Every worker keeps the settings snapshot it was last given (data.h).
 *
 * The pool is made, driven and destroyed on the main thread; `get`, `stop`,
 * `pause` and `resume` may be called from any thread (the connection counter's
 * handler pauses the pool from the thread that counted). Users must call `stop`
 * before destroying the pool at shutdown; destroying it waits for every session
 * and job still running on a worker. A stop ends the sessions within the
 * workers' grace (`Context::grace`) whatever their peers do.
 *
 * The SMTP layer: its worker pool, the server sessions, the checks of received mail and the outgoing client:
 * `Smtp::Pool` (a `Threads::Master`, the way back to the main loop with its report queue, which `join` drains on
 * the main thread once the workers have ended, so that what they reported after the loop's last turn, such as the
 * last reports of the pipes of a loop ended at once on a broker error, is delivered and frees them, and the
 * `Threads::Pool` the delivery state and broker layer pick workers from with an atomic round-robin counter;
 * "smtp-threads" workers, at least one; `assign` of each snapshot, `stop`, `pause`, `resume` from any thread;
 * `onModified` of the watched certificate files makes every worker reload them) and `Smtp::Context`, one worker: a
 * thread named "smtp" on its own `ChildLoop`, its `Threads::Data` (the snapshot in use, replaced on the worker from
 * the one published by the main loop), a `Dns::Resolver`, a `Storage::Client` on the worker's loop over the
 * application's store connection (made before the thread starts, freed after it ended; the message loader fetches
 * bodies through it), the `Auth::Context` of "smtp-auth", the server `SslContext` of "smtp-certificate" and
 * "smtp-privatekey" (security level 1, "smtp-ciphers"; a reload whose key does not match keeps the old one), and
 * `Smtp::Sockets`, its own listeners on every "smtp-ip" with every "smtp-port" and "smtp-secure-port" through port
 * reuse; jobs through its locked queue and a wake-up drained whole (once more right after the thread starts its
 * watcher); a stop request lets the loop end with the last session while others may still hand work over, and
 * a stop (or a stop request) tells every session enrolled with the worker (`Threads::Stoppable`) to end, then,
 * once the grace from the first one has run out, that it is overdue;
 * destroying the pool halts every worker first, then joins each. Every accepted connection becomes an
 * `Smtp::Receiver` session (below); a worker with "spamassassin-host" set owns a `SpamAssassin::Client` on its loop
 * (a spamd that cannot be reached fails the pool's start). The checks, on the worker's loop: `Smtp::DkimLookup`
 * (one DKIM-Signature: its key records through the worker's resolver, the d= domain in ASCII form, judged into a
 * `Mime::DkimStatus` with the identity rule; a failed lookup is temperror for the temporary kinds, else permerror,
 * with the resolver's text) reporting once to its `Smtp::DkimHandler`, and `Smtp::ArcLookup` (reads
 * `Mime::ArcSignatures`; without sets, or with malformed ones, reports inside `start`; otherwise one `KeyLookup`
 * per distinct (d=, s=) key, each filing its answer under the key as the chain wrote it, then `Mime::ArcStatus`; a
 * missing key is a fail with its reason, never an exception) reporting once to its `Smtp::ArcHandler`; both delete
 * themselves after the report. The outgoing client `Smtp::Client` (an `Smtp::Session`, made by
 * `Smtp::ClientFactory`, which the application installs with `ClientFactory::install`) runs one connection on a
 * worker's loop through the states of a result (connect, proxy handshake through `Net::HandshakeHandler` over the
 * SOCKS5 and HTTP CONNECT handshakes, greeting, EHLO or HELO, STARTTLS, one AUTH mechanism, MAIL FROM, RCPT TO and
 * DATA or the pipelined block, the message, RSET, QUIT), with one timer never armed for more than 60 seconds
 * (`Smtp::Deadline`); it reports to its `Smtp::Sender` and reads its surroundings through `Smtp::Environment` (the
 * connection counter with its connecting and connected counts, the worker snapshot's flood rules, the pair's
 * addresses and response rules); a password goes in the clear only over TLS or to a server on loopback. Its value
 * classes: `Smtp::Answer` and `Smtp::Multiline` (reply lines and replies), `Smtp::Features` (EHLO extensions, the
 * peer's MIME capabilities), `Smtp::Credentials`, the commands (`EhloMessage` … `PipelineMessage`, with xtext ENVID
 * and ORCPT and only well-formed NOTIFY values) and `Smtp::Hmac` (CRAM-MD5). The data phase after the 354: the
 * message is a plugin's replacement (`Plugin::WrappedEmail`), the MIME the record holds, or loaded first by an
 * `Email::Loader` on the worker (state storage, no time-out; a failure or reschedule ends the connection without
 * QUIT, a client let go meanwhile is never called back); unless it carries keys already it gets the worker's
 * `DKIM::Cache` keys (held by `Threads::Data`, rebound when a snapshot brings new DKIM settings) and the record's
 * `Email::DkimKeys`; a keyed message goes out seven-bit, an unkeyed one with the server's features; `fix`, then the
 * serialiser → `Filter::CombineCalls` → `Smtp::Socket` (in one pass every bare CR or LF as CR LF, leading dots
 * doubled, the end line; pieces under 4096 bytes copied, longer ones sent where they lie, in one writev; the bytes
 * counted as data bytes). `Smtp::Command` splits an incoming command line into verb, arguments, address (strict or
 * loose) and case-sensitive parameters, with `Command::xtext` for ENVID and ORCPT values. The server side:
 * `Smtp::Server` (held by the pool, shared by every worker: MTA data, SMTP section, server identifier, the
 * publishers, and `Smtp::SuspectedIps`, the login-failure table of `Smtp::LoginAttempt`s under a read-write lock,
 * cleaned every minute on the main loop), `Smtp::Plugins`, each session's hook dispatcher (one hook at a time over
 * the plugins in load order; a plugin that holds a hook stops the session's reading until it ends it with
 * `KS_complete`, `KS_continue` or `KS_retry`; the connect, secure, authenticate, MAIL FROM, RCPT TO, data, message
 * and close hooks of the server and the out-data and out-sent hooks of the client, both sessions being
 * `Smtp::Connection`s), and `Smtp::Receiver`, one self-owned session per accepted connection on the worker that
 * accepted it (PROXY v2 header read from the input under a 1-second timer from `smtp-proxy` peers, `smtp-range`,
 * greeting after the login penalty, `Smtp::Methods` dispatching `Smtp::Command`s, fixed replies of
 * `Smtp::Response`, AUTH LOGIN and PLAIN on secure sessions only (`Smtp::PlainCredentials`; the check through the
 * worker's `Auth::Context` with reading suspended, a refusal answered after one more second per failure of the
 * session and recorded in the login-failure table, the user name escaped in its log line), the message through
 * `Smtp::Data` over `SmtpDecode`, STARTTLS, the relay decision over the snapshot's local addresses, the transaction
 * `Smtp::Incoming` (sender with RET and ENVID, `Smtp::Recipients` with NOTIFY and decoded ORCPT, the text, the MTA
 * identity of the local address; after DATA the record of an `Email::Received` with "envelope", "connection",
 * "mta", "report" and "ips" by the client's range, fields under our own service identifier removed, x-ks- headers
 * applied only for an authenticated session; the checks of "smtp-check" with the session detached, spamd alongside,
 * the DMARC record first, then SPF, DKIM per signature and ARC at once, each entry an `Email::SpfResult`,
 * `DkimResult`, `ArcResult`, `SpamResult`, DMARC last as `DmarcResult`, completing once when the last one reported;
 * the records without our Authentication-Results field handed on first, then those with it; an unreadable text
 * refused for every recipient with its raw bytes; one success notification per transaction to the dsn queue),
 * `Smtp::Recipients::accept`/`reject` making the per-recipient shallow copies ("message-id", "recipient", a fresh
 * "extracted", "dsn") that the session publishes to the reports, local, inbox or refused queue, the queued reply
 * once every publish reported; pending publishes and running checks keep the session alive). With log files the
 * pool first makes the one `Pliantdoc::Thread` (its cache's lasting failure goes to the given `Pliantdoc::Parent`,
 * or only to the log) and frees it after the workers; each worker holds a `Pliantdoc::Worker` on its loop,
 * unreferenced, as its `resources()`.
 *
 * It links: status, rabbitmq, local, plugin, dkim, threads, storage, auth, network, dns, openssl, config, database,
 * capacity, email, mail, mime, responses, spamassassin, pliantdoc, global, foundation_event, foundation_filter,
 * foundation_toolbox.
 */
#include "config/filehandler.h"
#include "pliantdoc/parent.h"
#include "smtp/context.h"
#include "smtp/master.h"
#include "smtp/server.h"
#include "threads/pool.h"
#include "threads/worker.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvander::Event
{
class MainLoop;
}

namespace Config
{
class File;
}

namespace Database
{
class Snapshot;
}

namespace Log
{
class Files;
}

namespace Storage
{
class Connection;
}

namespace Pliantdoc
{
class Thread;
}

namespace Plugin
{
class List;
}

namespace Smtp
{

class Pool : public Threads::Master,
             public Config::FileHandler,
             public Threads::Worker,
             public Threads::Pool,
             private Pliantdoc::Parent
{
public:
    /**
     * Starts "smtp-threads" workers (at least one), each listening on every
     * "smtp-ip" address with every "smtp-port" and "smtp-secure-port" port.
     * With `files` the pool first makes the one document-rendering thread (its
     * download cache reports a lasting failure to `parent`, or only to the log
     * without one), which every worker renders through and which goes last;
     * without `files` the workers render no responsive documents. Every worker
     * gets a message-store client over `storage` (null: clients without a store);
     * the store connection must outlive the pool. The sessions publish what
     * they receive through the publishers of `broker` (null: none, until
     * `server().publishers` is given some). Throws when
     * a worker cannot be made (a port that cannot be listened on, a bad
     * "smtp-auth" address, a "spamassassin-host" that cannot be reached);
     * workers already started are stopped again. With `spies` the sessions
     * report their traffic to the console's spies.
     */
    Pool(Norvander::Event::MainLoop *loop, Smtp::Connections *connections, Log::Files *files,
         Storage::Connection *storage, RabbitMQ::Connection *broker, const Config::File &config,
         const std::shared_ptr<Database::Snapshot> &snapshot, const Status::MtaData &mtas,
         Pliantdoc::Parent *parent = nullptr, Web::Pool *spies = nullptr);
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;
    /// Stops every worker, then waits for each in turn.
    ~Pool() override;

    /// Any thread: the workers in turn, 0, 1, ..., n - 1, 0, ...
    Smtp::Context *get() override;

    /// The main loop: every worker takes the snapshot when it next wakes.
    void assign(const std::shared_ptr<Database::Snapshot> &snapshot);
    /**
     * Main thread, after the main loop's last turn: ends every worker and waits
     * for it, then delivers here what the workers still reported and runs what
     * those reports hand back (a pipe's close, then its last report, which frees
     * it), until nothing is left. A loop ended at once (a broker error) leaves
     * such reports behind.
     */
    void join();
    /// Any thread: the same on every worker, in order (Context::stop, pause, resume).
    void stop();
    void pause();
    void resume();

    /// A watched certificate or key file changed: every worker loads them again (`process`).
    void onModified(const std::string &path) override;
    /// On each worker after onModified; the pool is not freed.
    void process(Threads::Context *context) override;

    size_t size() const { return _contexts.size(); }
    /// The worker at `index`, in creation order.
    Smtp::Context *context(size_t index) const { return _contexts.at(index).get(); }
    Log::Files *files() const { return _files; }
    /// Null without log files.
    Pliantdoc::Thread *documents() const { return _documents.get(); }

    /// The loaded plugins, read-only on every worker.
    const Plugin::List &plugins() const { return *_plugins; }

    /// What the incoming sessions of every worker share.
    Smtp::Server &server() const { return *_server; }

private:
    void onError(Pliantdoc::Cache *cache, const char *message) override;

    std::unique_ptr<Smtp::Server> _server;
    Log::Files *_files;
    Pliantdoc::Parent *_parent;
    // made before the contexts and freed after them (the destructor frees the contexts itself)
    std::unique_ptr<Pliantdoc::Thread> _documents;
    // loaded before the contexts, unloaded after them
    std::unique_ptr<Plugin::List> _plugins;
    std::vector<std::unique_ptr<Smtp::Context>> _contexts;
    std::atomic<uint64_t> _counter{0};
};

} // namespace Smtp
