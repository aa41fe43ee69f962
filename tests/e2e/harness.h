#pragma once
/*
 * The end-to-end harness: the whole program against real peers, all inside a private mount and network namespace
 * that the test binary enters before anything else runs (it needs root). Its loopback carries the sending addresses
 * 127.0.0.2-5, the mail exchangers 127.0.0.11-14 and the name server 127.0.0.80; a private /etc/resolv.conf names
 * .80 and a private /etc/hosts knows only localhost, so the machine's resolver and addresses are never touched.
 *
 * Peers, started once for the binary and stopped by pid (each child also dies with the binary):
 * - dnsmasq on 127.0.0.80 with the zone of tests/fixtures/e2e-dns (MX, A, PTR and the DKIM keys' TXT records
 *   of d1.test to d4.test);
 * - a smtp-sink per mail exchanger (mx<N>.test, 127.0.0.1<N>:25), dumping each transaction into its own directory,
 *   restartable with other options (refusals);
 * - a private RabbitMQ node (tests/fixtures/rabbitmq);
 * and the built program as a child process (`Program`), with SQLite settings, persistent messages, durable queues,
 * the success, failure and dsn queues named and no console pages (a "www-dir" that is never made). Records go to the
 * outbox and queues are read through tests/fixtures/e2e-amqp.py (python3-pika).
 */
#include "fixtures/command.h"
#include "fixtures/rabbitmq.h"
#include "foundation/json/value.h"

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace E2e
{

/// The four destination domains, d1.test to d4.test; domain N has its mail exchanger on 127.0.0.1N.
inline const std::vector<std::string> domains = {"d1.test", "d2.test", "d3.test", "d4.test"};
/// The sending addresses, all of them in the default set of the program.
inline const std::vector<std::string> sources = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
/// The DKIM selector of every domain's key.
inline const char *const selector = "e2e";

/// Whether the program's high-water mark measures what it holds: under ThreadSanitizer its shadow memory and
/// allocator grow it many times over, so memory bounds are left to the other builds there.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool memoryMeasured = false;
#else
inline constexpr bool memoryMeasured = true;
#endif

/// A text as the inside of a JSON string (records' "mime" members): CR, LF, quotes and backslashes escaped.
std::string escaped(const std::string &text);

/// A time as records carry their dates ("maxdelivertime"): whole seconds, in UTC.
std::string recordDate(std::time_t when);

/// The wall clock in seconds.
double now();

/// The text of a JSON string value, "" for any other value.
std::string text(const Norvander::JSON::Value &value);

/// Whether `done` holds within `seconds`, polled every 50 ms.
bool waitFor(const std::function<bool()> &done, double seconds);

/// A field of /proc/<pid>/status in kB ("VmHWM:", "VmRSS:"); -1 when the process or the field is missing.
long statusKb(pid_t pid, const char *field);

/// The CPU seconds (user and system) the process has used so far.
double cpuSeconds(pid_t pid);

/// "body status" of one curl request with these arguments (each a word of its own, without single quotes).
std::string curl(const std::vector<std::string> &arguments);

/// The program's options for a certificate for STARTTLS naming `host` and the user "alice" with the password
/// "secret" in a file login engine, both made in the harness's directory.
std::vector<std::string> logins(const std::string &host);

/// The settings row of an enabled REST token `name` whose bearer text is `token` (tokens are stored hashed).
std::string tokenRow(const std::string &name, const std::string &token);

/// An insert into `capacity` or `flood_responses`: the row's own columns, then every limit column, -1 (not set)
/// unless given.
std::string limitsRow(const std::string &table, const std::string &columns, const std::string &values,
                      const std::map<std::string, int> &given);

/// A capacity row `id` and its rule for one domain, with the limits given and no other.
std::vector<std::string> capacity(int id, const std::string &domain, const std::map<std::string, int> &given);

/// A child process started by fork and exec; it dies with the test binary (a parent-death signal).
class Child
{
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() { stop(); }

    /// Starts `argv` with standard output and error appended to `log`; `guarded` for a program that changes its
    /// user or capabilities (which clears its parent-death signal): it then runs under a guard process that keeps
    /// it and passes it on (so `deathSignal` must be one it can catch).
    void start(const std::vector<std::string> &argv, const std::string &log, int deathSignal = 9, bool guarded = false);
    /// Sends `signal` and waits for the end (at most `seconds`, then SIGKILL); the exit status, -signal for a
    /// death by signal, or the status already collected.
    int stop(int signal = 15, double seconds = 30);
    /// Waits at most `seconds` for an end without sending anything; whether it ended (status() then holds).
    bool wait(double seconds);
    bool running();
    pid_t pid() const { return _pid; }
    int status() const { return _status; }

private:
    pid_t _pid = -1;
    int _status = 0;
    bool _guarded = false;
};

/// One smtp-sink, the mail exchanger of one domain.
class Sink
{
public:
    Sink(std::string address, std::string directory) : _address(std::move(address)), _directory(std::move(directory)) {}
    /// (Re)starts it with extra options, e.g. {"-f", "RCPT"} to refuse recipients for good, {"-r", "RCPT"} for now.
    void start(const std::vector<std::string> &options = {});
    void stop() { _child.stop(); }
    /// (Re)starts it as a counter only, for measurements: `-u nobody -c`, nothing dumped.
    void startCounting();
    /// The messages a counting sink has received since it started.
    size_t counted() const;
    const std::string &address() const { return _address; }
    /// Where it writes one file per completed transaction.
    std::string dumps() const { return _directory + "/dumps"; }
    /// The completed transactions so far, by file name (which orders them by time).
    std::map<std::string, std::string> transactions() const;
    /// Removes the dumps.
    void clear() const;

private:
    std::string _address;
    std::string _directory;
    Child _child;
};

/// Debian's Postfix as a receiving server (tests/fixtures/postfix-receiver) in the binary's namespaces, in a directory
/// of its own that its user can reach (the harness's it cannot); stopped and its directory removed with the object.
class Postfix
{
public:
    Postfix() = default;
    Postfix(const Postfix &) = delete;
    Postfix &operator=(const Postfix &) = delete;
    ~Postfix() { stop(); }

    /// One smtpd per listener as the fixture names them ("ADDRESS:SMTPUTF8[:DEFERRING]"); returns once each listens,
    /// and throws with the fixture's output when one does not.
    void start(const std::vector<std::string> &listeners);
    void stop();
    /// Its log: every session command by command, and each session's counts at its end.
    std::string log() const { return _dir + "/maillog"; }

private:
    std::string _dir;
};

/// What a smtp-sink dump holds: the session attributes it writes first, then the message as received.
struct Transaction
{
    std::string client;                  // X-Client-Addr
    std::string helo;                    // X-Helo-Args
    std::string mail;                    // X-Mail-Args
    std::vector<std::string> recipients; // X-Rcpt-Args
    std::string message;                 // the data as it arrived, dot-stuffing undone by the sink
};
Transaction parse(const std::string &dump);

/// The peers of the binary, started by the first call to `instance()`.
class Harness
{
public:
    static Harness &instance();

    /// Further domains m1.test to m<N>.test served by the zone, domain i with its mail exchanger mx<i % 4 + 1>.test;
    /// set before the first `instance()`.
    inline static size_t extraDomains = 0;
    /// The TTL of the zone's answers in seconds; 0 makes every answer expire as it arrives, so that domain groups are
    /// replaced at every lookup. Set before the first `instance()`.
    inline static unsigned ttl = 300;
    /// The zone served by unbound instead of dnsmasq, which walks its whole list of records for each query and logs
    /// each one: for measurements over thousands of domains. Set before the first `instance()`.
    inline static bool unbound = false;
    /// The seconds the broker proposes for heartbeats: a broker that stops answering is found out after one and a
    /// half of them. Set before the first `instance()`.
    inline static int heartbeat = 1;

    /// Why a peer could not start; tests ASSERT that it is empty.
    std::string error;
    /// The binary's working directory (settings, logs, dumps, keys); removed at the end.
    std::string dir;

    Fixtures::RabbitMQ &broker() { return *_broker; }
    /// The sink of domain index 0-3 (d1.test..d4.test).
    Sink &sink(size_t index) { return *_sinks.at(index); }
    /// The PEM private key of a domain, as made at start.
    std::string key(const std::string &domain) const;
    /// The zone file the name server serves (for readers that need the TXT records' text).
    std::string zone() const { return dir + "/dns/dnsmasq.conf"; }

    /// The broker's AMQP address as the program and the queue helper use it.
    std::string url() const { return _broker->url(false); }

    // queue helpers (tests/fixtures/e2e-amqp.py); a failure throws
    void publish(const std::string &queue, const std::vector<std::string> &records) const;
    /// Takes every message the queue holds: their bodies, parsed (null for a body that is no JSON).
    std::vector<Norvander::JSON::Value> drain(const std::string &queue) const;
    /// Takes what the queue receives until at least `count` messages came, within `seconds`; what came by then.
    std::vector<Norvander::JSON::Value> drain(const std::string &queue, size_t count, double seconds) const;
    /// The raw bodies of every message the queue holds, taken.
    std::vector<std::string> drainRaw(const std::string &queue) const;
    size_t count(const std::string &queue) const;
    /// Every queue of the broker with its ready and unacknowledged messages, a line each (rabbitmqctl).
    std::string queues() const;

    void stop();

private:
    Harness() = default;
    void start();

    std::unique_ptr<Fixtures::RabbitMQ> _broker;
    std::vector<std::unique_ptr<Sink>> _sinks;
    Child _dns;
};

/// The built program as a child, on the harness's peers (KESTROM_E2E_PROGRAM names another build of it to run). Its
/// settings live in `Harness::dir` + "/settings.sqlite" and survive restarts, as do the logs.
class Program
{
public:
    /// The options of the server; `extra` come last and win.
    static std::vector<std::string> options(const std::vector<std::string> &extra = {});

    /// Starts the program; its standard streams go to `Harness::dir` + "/program.log" (appended).
    void start(const std::vector<std::string> &extra = {});
    /// Set before `start`: the program reads the tree's etc/kestrom/config.txt, as scripts/run has it do, and the
    /// harness leaves the records' persistence and the queues' durability to that file.
    bool shipped = false;
    /// Set before `start`: false leaves out the "loopback" switch, which the program otherwise runs with.
    bool loopback = true;
    /// Whether the program has finished starting within `seconds`: it announced that it is running, so its
    /// listeners are open, its handlers set and signals reach a built application.
    bool ready(double seconds = 60);
    int stop(int signal = 15, double seconds = 60) { return _child.stop(signal, seconds); }
    Child &child() { return _child; }
    /// The program's standard streams of every start so far.
    static std::string output();

    /// The settings: the tables are made by a first start that ends at the refused broker check; `rows` are then
    /// executed (SQL statements) before the real start.
    static void settings(const std::vector<std::string> &statements);

    static std::string sendLog() { return Harness::instance().dir + "/send.log"; }
    static std::string sendBin() { return Harness::instance().dir + "/send.bin"; }

private:
    Child _child;
    /// Where this start's output begins in the log the starts share.
    size_t _logFrom = 0;
};

/// Runs the program's own reload announcement ("--notify-cluster"), as after an edit of the settings with the
/// database's client. A running program hears it once its own queue is bound to the cluster exchange.
void notify();
/// Changes the settings of the running program with the database's own client (one SQL statement), then announces
/// the reload as the console would after an edit.
void edit(const std::string &statement);

/// Records that carry an id: the recipient "id<N>@..." and, in the message, the header "X-E2e-Id: <N>".
inline const char *const idHeader = "X-E2e-Id: ";

/// The lines of the running program's send.log that name the recipient.
std::vector<std::string> attempts(const std::string &recipient);
/// The id of a queued record or result, by its recipient; -1 for anything else.
int idOf(const std::string &body);
/// How often each id reached a sink.
std::map<int, int> delivered();
/// Every queue of the broker with the messages it holds, ready or handed out (names may have blanks: parking queues);
/// the ready messages of quorum queues counted by the queue itself, since the broker's listing of them lags.
std::map<std::string, size_t> held();
/// The queues that hold outcomes (success, failure, dsn); every other queue holds messages on their way.
bool outcomes(const std::string &queue);

/// Takes what the success and failure queues hold into `into`: each record under its recipient, as `describe` puts it
/// (`success` for a record from the success queue); the number of recipients `into` then holds.
size_t takeOutcomes(std::map<std::string, std::string> &into,
                    const std::function<std::string(bool success, const Norvander::JSON::Value &record)> &describe);

/// The results of the ids, taken from the success and failure queues as they come.
struct Results
{
    std::map<int, int> counts;
    void collect();
    /// Collects, then whether `total` ids have a result and reached a sink and only the outcome queues hold anything.
    bool settled(size_t total);
};

} // namespace E2e
