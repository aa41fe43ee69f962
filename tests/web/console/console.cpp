/*
 * Runs the whole application inside the test process and sends it requests from outside, mostly
 * through a spawned curl. One shared Console owns the configuration, database and application, and
 * a Site puts a second web server beside it that uses the same application. The server's work
 * partly depends on the main loop, which runs only while a test waits, so waiting goes through
 * Console::until, and spawn waits for its child that way too. Options must be set before the first
 * Console::get(), and a changed rest_tokens row takes effect only after reload(). Announcements
 * listens on the cluster exchange for what requests cause.
 */
#include "console.h"

#include "config/directorypool.h"
#include "database/loader.h"
#include "database/rows.h"
#include "database/snapshot.h"
#include "database/tables.h"
#include "database/updateflag.h"
#include "fixtures/command.h"
#include "fixtures/freeports.h"
#include "fixtures/rununtil.h"
#include "fixtures/systemfiles.h"
#include "foundation/json/value.h"
#include "local/tokens.h"
#include "rabbitmq/check.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/topology/broker.h"
#include "sql/connection.h"
#include "sql/statement.h"
#include "web/console/authenticated.h"

#include <arpa/inet.h>
#include <ev.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace ConsoleTest
{

namespace
{

// The workers' resolvers read the system's setup: a silent name server. Before any thread starts.
class SystemFiles : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Fixtures::SystemFiles::install(std::string("nameserver ") + nameserver + "\noptions timeout:1 attempts:1\n",
                                       "127.0.0.1 localhost\n");
    }
    // The console ends here, while main still runs, and not during the destruction of statics,
    // whose order across files is not fixed.
    void TearDown() override { Console::release(); }
};
// Registered during static initialization, hence before RUN_ALL_TESTS can start; googletest owns
// the object and deletes it.
const auto *const systemFiles = ::testing::AddGlobalTestEnvironment(new SystemFiles);

// A static inside a function exists from its first use, so callers in other files do not depend on
// initialization order.
std::unique_ptr<Console> &shared()
{
    static std::unique_ptr<Console> console;
    return console;
}

std::vector<std::string> &extra()
{
    static std::vector<std::string> options;
    return options;
}

/// The fixture's options, then the binary's own.
std::vector<std::string> with(std::vector<std::string> options)
{
    options.insert(options.end(), extra().begin(), extra().end());
    return options;
}

// The whole file as a string; a file that is missing or unreadable gives an empty string, the same
// as an empty file.
std::string text(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

/// Whether a server could not listen on a port: another process took it between its choice and the bind.
bool taken(const std::runtime_error &error)
{
    // The exception's type is too general to tell a lost port from another failure, so the message
    // decides. These texts must follow the wording of the servers that throw them.
    const std::string text = error.what();
    return text.find("could not be opened") != std::string::npos ||
           text.find("Could not listen on port") != std::string::npos;
}

/// Runs `listen` on two ports chosen just before it, and again on two others when another process took one first
/// (three times at most).
void onFreePorts(const std::function<void(const std::vector<int> &ports)> &listen)
{
    for (int attempt = 1;; ++attempt)
    {
        try
        {
            return listen(Fixtures::freePorts(2));
        }
        catch (const std::runtime_error &error)
        {
            // The third failure, or one that has nothing to do with a port, goes to the caller
            // with its original exception.
            if (attempt == 3 || !taken(error)) throw;
        }
    }
}

// Splits at '\n' only: "200\n404\n" gives two lines with no empty one after them, an empty line in
// between is kept, and a '\r' stays at its line's end.
std::vector<std::string> split(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

std::string Reply::header(const std::string &name) const
{
    // The first of several values; a header that is absent reads as an empty string.
    const auto values = all(name);
    return values.empty() ? "" : values.front();
}

std::vector<std::string> Reply::all(const std::string &name) const
{
    std::vector<std::string> values;
    for (std::string line : split(headers))
    {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(':');
        // The name must fill the line up to its first colon, in either case: "Content-Type:
        // text/html" has its colon at 12, the length of "content-type", and gives "text/html" from
        // 14 on. The status line has no colon, so it is skipped.
        if (colon != name.size() || strncasecmp(line.c_str(), name.c_str(), colon) != 0) continue;
        values.push_back(line.substr(colon + 2));
    }
    return values;
}

Console &Console::get()
{
    // If the constructor throws, the pointer stays empty and the next call tries again from the
    // start.
    if (!shared()) shared().reset(new Console);
    return *shared();
}

void Console::release()
{
    shared().reset();
}

// Replaces the earlier options. They are read while the Console is constructed, so a call after
// the first get() has no effect until release() and another get().
void Console::options(const std::vector<std::string> &options)
{
    extra() = options;
}

// Builds the configuration twice: once to prepare the database and the broker, then with the final
// ports for the application itself. Returns only once the application has loaded.
Console::Console()
{
    const std::string broker = RabbitMQTest::node().url(false);
    // ports[0] is for the web server and ports[1] for SMTP; the remaining options are the same at
    // each call, so both configurations share one directory, database and broker.
    const auto build = [&](const std::vector<int> &ports)
    {
        return _build(with({"--rabbitmq-consumers=1", std::string("--dns-nameserver=") + nameserver,
                            "--dns-timeout=0.2", "--dns-attempts=1", "--smtp-ip=127.0.0.1",
                            "--smtp-port=" + std::to_string(ports[1]), "--smtp-secure-port=", "--smtp-threads=1",
                            "--www-ip=127.0.0.1", "--www-port=" + std::to_string(ports[0]),
                            "--www-dir=" + _build.dir().path("www"), "--server-id=7", "--rabbitmq-address=" + broker,
                            "--cluster-address=" + broker, "--storage-address=dir://" + _build.dir().path("store")}));
    };
    {
        // The application needs its tables and queues from its start, so they are made first. This
        // configuration ends with the block; its ports only complete the options.
        const auto setup = build(Fixtures::freePorts(2));
        Database::Tables(setup->database()).create();
        RabbitMQ::Check check(setup->rabbit().addresses(), true);
        if (!check.run(RabbitMQ::Initialize(setup->rabbit(), setup->delayed(), setup->temporary())))
            throw std::runtime_error("cannot declare the broker's queues");
    }
    // the ports are chosen as late as can be
    onFreePorts(
        [&](const std::vector<int> &ports)
        {
            _port = uint16_t(ports[0]);
            _config = build(ports);
            // When this throws, _application is still empty, so the next attempt can replace
            // _config with nothing left that refers to the old one. _port is set again too, so
            // url() follows the attempt that succeeded.
            _application = std::make_unique<Application>(*_config, nullptr);
        });
    _db = std::make_unique<Norvander::Sql::Connection>(_config->database().dsn());
    // Only the loading bit counts here; the application may still be paused for another reason.
    if (!until([this] { return (_application->paused() & Paused::loading) == 0; }))
        throw std::runtime_error("the application did not load");
}

std::string Console::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

void Console::exec(const std::string &statement)
{
    if (!Norvander::Sql::Statement(_db.get(), statement).execute()) throw std::runtime_error("failed: " + statement);
}

std::vector<std::string> Console::rows(const std::string &query) const
{
    // A connection for this call alone, apart from the one that exec() keeps open.
    Norvander::Sql::Connection db(_config->database().dsn());
    return DatabaseTest::rows(&db, query);
}

// Makes the database impossible to open: a directory takes the file's place, because SQLite could
// simply create a file that is missing. _away is computed from _file, so _file must stay declared
// before it.
DatabaseGone::DatabaseGone(const Config::File &config) : _file(config.database().dsn().file()), _away(_file + ".away")
{
    if (std::rename(_file.c_str(), _away.c_str()) != 0) throw std::runtime_error("cannot move " + _file);
    _gone = true;
    std::filesystem::create_directory(_file);
}

bool DatabaseGone::restore()
{
    // Nothing is moved away any more, so a repeated call changes nothing and reports success.
    if (!_gone) return true;
    _gone = false;
    // The directory must go first, as a file cannot be renamed over a directory.
    std::filesystem::remove(_file);
    return std::rename(_away.c_str(), _file.c_str()) == 0;
}

void Console::clear(const std::string &table)
{
    exec("delete from " + table);
    // SQLite keeps the last AUTOINCREMENT id here, even when the table is empty. Without this row
    // the next insert gets id 1 again, so tests can expect fixed ids.
    exec("delete from sqlite_sequence where name = '" + table + "'");
}

// Asks for a load of the tokens and runs the main loop until the console's own server holds the
// result, so a request sent after this call meets the new tokens.
void Console::reload()
{
    const auto before = _application->webserver()->snapshot();
    _application->loader()->reload(Database::UpdateFlag(Database::UpdateFlag::tokens));
    // a load that was running already is installed first: only a new tokens record is this reload's
    if (!until(
            [&]
            {
                const auto now = _application->webserver()->snapshot();
                return now != before && (!before || now->tokens() != before->tokens());
            }))
        throw std::runtime_error("the tokens were not reloaded");
}

// The table holds the token's digest, while a request must carry the token itself.
void Console::token(const std::string &name, const std::string &token)
{
    exec("insert into rest_tokens (name, token, enabled) values ('" + name + "', '" +
         Web::Authenticated::digest(token) + "', 1)");
    reload();
}

void Console::tokens()
{
    exec("delete from rest_tokens");
    // The rows alone are not enough: the server works from its snapshot, and would go on accepting
    // the deleted tokens until a reload.
    reload();
}

// Runs the main loop until the condition holds or the time is up, and tells which. With a
// condition that stays false it serves to let the loop work for a given time.
bool Console::until(const std::function<bool()> &done, double seconds)
{
    struct ev_loop *loop = Norvander::Event::MainLoop::instance()->loop();
    // the loop may have nothing of its own to wake it while the condition changes elsewhere
    ev_timer tick;
    // Fires each 5 ms with an empty callback, just so that the loop turns and the condition is
    // looked at again.
    ev_timer_init(
        &tick, [](struct ev_loop *, ev_timer *, int) {}, 0.005, 0.005);
    ev_timer_start(loop, &tick);
    const bool result = Fixtures::runUntil(loop, done, seconds);
    // The timer lives on this stack frame, so the loop must let go of it before the return.
    ev_timer_stop(loop, &tick);
    return result;
}

// Runs a command while the main loop goes on, since the command may be waiting for an answer from
// this very process. The result says only whether it started: a failing exit code or a kill at the
// time limit still returns true. The command is taken by value because argv needs writable
// strings.
bool Console::spawn(std::vector<std::string> command, const std::string &output, const std::string &error,
                    double seconds)
{
    std::vector<char *> argv;
    for (auto &argument : command)
        argv.push_back(argument.data());
    // posix_spawnp finds the end of the arguments by this null.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so nonzero means that there is no child to
    // wait for.
    if (spawned != 0) return false;
    int code = 0;
    bool ended = false;
    until(
        [&]
        {
            // the main loop's own SIGCHLD handler may have reaped it already
            if (!ended)
            {
                const pid_t reaped = waitpid(pid, &code, WNOHANG);
                // waitpid returns 0 while the child runs, which keeps the wait going. ECHILD means
                // that there is no such child left to collect, so it counts as ended.
                ended = reaped == pid || (reaped < 0 && errno == ECHILD);
            }
            return ended;
        },
        seconds);
    if (!ended)
    {
        // The time is up: the child is killed, and the blocking wait collects it so that no zombie
        // remains.
        kill(pid, SIGKILL);
        waitpid(pid, &code, 0);
    }
    return true;
}

Reply Console::form(const std::string &bearer, const char *method, const std::string &path,
                    const std::vector<std::pair<std::string, std::string>> &fields)
{
    // The empty --data gives the request a form body even without fields, and -X replaces the POST
    // that --data would imply.
    std::vector<std::string> arguments = {"-H", bearer, "-X", method, "--data", ""};
    for (const auto &[name, value] : fields)
        arguments.insert(arguments.end(), {"--data-urlencode", name + "=" + value});
    arguments.push_back(url(path));
    return curl(arguments);
}

// Headers, body and error message each go to a file of their own, which leaves standard output to
// the status code written by -w. With -sS curl shows no progress but still reports errors.
Reply Console::curl(const std::vector<std::string> &arguments, int seconds)
{
    TempDir scratch;
    const std::string headers = scratch.path("headers"), body = scratch.path("body"), status = scratch.path("status"),
                      error = scratch.path("error");
    std::vector<std::string> all = {"curl", "-sS", "--max-time", std::to_string(seconds), "-D", headers,
                                    "-o",   body,  "-w",         "%{http_code}"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    Reply reply;
    // past curl's own limit, so that its message says what took too long
    if (!spawn(all, status, error, seconds + 20))
    {
        reply.error = "cannot run curl";
        return reply;
    }
    // Without an HTTP answer curl writes 000, so the status is 0 and the reason is in the reply's
    // error.
    reply.status = std::atol(text(status).c_str());
    reply.headers = text(headers);
    reply.body = text(body);
    reply.error = text(error);
    return reply;
}

// One curl process fetches all the URLs, so it can reuse its connections. Each transfer adds a
// line with its status, so the result follows the order of the URLs. It is empty when curl could
// not be started.
std::vector<long> Console::statuses(const std::vector<std::string> &arguments, const std::vector<std::string> &urls)
{
    TempDir scratch;
    std::vector<std::string> all = {"curl", "-sS", "--max-time", "20", "-w", "%{http_code}\n"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    for (const auto &url : urls)
        all.insert(all.end(), {"-o", "/dev/null", url});
    std::vector<long> result;
    if (!spawn(all, scratch.path("out"), scratch.path("error"))) return result;
    for (const auto &line : split(text(scratch.path("out"))))
        result.push_back(std::atol(line.c_str()));
    return result;
}

// A second web server in the console's process, with its own ports, options and routes, but the
// console's application and worker pool. Creating a Site creates the Console when there is none
// yet.
Site::Site(const std::vector<std::string> &options, const Web::Routes &routes, bool secure,
           const Config::Database *sessions)
    : _directories(Norvander::Event::MainLoop::instance())
{
    Console &console = Console::get();
    onFreePorts(
        [&](const std::vector<int> &ports)
        {
            _port = uint16_t(ports[0]);
            // Two ports are chosen in either case; without TLS the second is left unused.
            if (secure) _securePort = uint16_t(ports[1]);
            std::vector<std::string> all = {"--www-ip=127.0.0.1", "--www-port=" + std::to_string(_port),
                                            "--www-dir=" + _build.dir().path("www")};
            if (secure) all.push_back("--www-secure-port=" + std::to_string(_securePort));
            all.insert(all.end(), options.begin(), options.end());
            _config = _build(all);
            _server = std::make_unique<Web::Server>(Norvander::Event::MainLoop::instance(), &console.application(),
                                                    *console.application().webpool(), _config->web(), &_directories,
                                                    routes, sessions);
        });
    // The new server is given the state that the console's server holds at this moment, including
    // its tokens.
    _server->snapshot(console.application().webserver()->snapshot());
}

Site::~Site()
{
    // Members are destroyed after this body, so the server ends while the configuration and
    // directories it was given still exist, whatever their order of declaration.
    _server.reset();
}

std::string Site::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

std::string Site::secureUrl(const std::string &path) const
{
    return "https://127.0.0.1:" + std::to_string(_securePort) + path;
}

// Reads the log again each 10 ms until it has the wanted number of lines, for 5 seconds at most.
// The result may hold fewer lines, or more, so callers must check its size. The main loop does not
// run meanwhile.
std::vector<std::string> Site::www(size_t count)
{
    const std::string path = _build.dir().path("www.log");
    std::vector<std::string> lines;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((lines = split(text(path))).size() < count && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return lines;
}

Pair::Pair(const std::string &host) : host(host)
{
    renew();
}

void Pair::renew()
{
    // Both files are made under other names and then renamed, so a reader does not meet a
    // half-written one. The && chain leaves the old pair in place when openssl fails.
    Fixtures::run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + host + " -keyout " + key +
                  ".new -out " + certificate + ".new 2>&1 && mv " + key + ".new " + key + " && mv " + certificate +
                  ".new " + certificate);
}

// The SHA-256 fingerprint of the certificate a server shows on this port, in the form
// fingerprint() gives for a file, so the two can be compared. It is empty when the command fails.
std::string presented(uint16_t port)
{
    try
    {
        // The empty input makes s_client end after the handshake instead of waiting for something
        // to send.
        return Fixtures::run("openssl s_client -connect 127.0.0.1:" + std::to_string(port) +
                             " </dev/null 2>/dev/null | openssl x509 -noout -fingerprint -sha256 2>/dev/null");
    }
    catch (const std::runtime_error &)
    {
        return "";
    }
}

std::string fingerprint(const std::string &certificate)
{
    return Fixtures::run("openssl x509 -noout -fingerprint -sha256 -in " + certificate);
}

Announcements::Announcements(const std::string &queue)
{
    Console &console = Console::get();
    Web::Server &server = *console.application().webserver();
    // An earlier request announces its change from its worker after its answer, through the main loop's queue to
    // the cluster link, which keeps what it is given until its own queue is bound: so those may still come. Once
    // every connection has ended, a marker queued behind them on the same way tells where this queue's own begin.
    // A link whose connection failed binds again only 10 seconds later, hence the marker's bound.
    if (!console.until([&] { return server.connections() == 0; }))
        throw std::runtime_error("the console's connections did not end");
    TempDir scratch;
    // The queue is not auto-deleted, so it outlives the script's connection until the client
    // consumes from it. The purge drops what an earlier use of the same name left behind.
    if (!console.spawn({"/usr/bin/python3", "-c",
                        "import pika, sys; c = pika.BlockingConnection(pika.URLParameters(sys.argv[1])); "
                        "h = c.channel(); h.queue_declare(queue=sys.argv[3], auto_delete=False); "
                        "h.queue_purge(queue=sys.argv[3]); h.queue_bind(queue=sys.argv[3], exchange=sys.argv[2]); "
                        "c.close()",
                        RabbitMQTest::node().url(false), console.config().cluster().exchange(), queue},
                       scratch.path("output"), scratch.path("error")))
        throw std::runtime_error("cannot run python3");
    _client = std::make_unique<RabbitMQTest::Client>(RabbitMQTest::node().url(false));
    _client->consume(queue);
    // The marker is published through the application's own cluster link, behind the earlier
    // announcements, so its arrival also proves that the link works.
    server.context().application(
        [queue](Application *application)
        {
            Norvander::JSON::Value marker(fjson_type_object);
            marker.set("announcements", Norvander::JSON::Value(queue));
            application->cluster()->publish(marker);
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end)
    {
        console.until([] { return false; }, 0.02);
        // Bodies that come before the marker belong to earlier requests and are dropped.
        if (auto body = _client->next(0.02); body && body->find("\"announcements\"") != std::string::npos) return;
    }
    // spawn() does not report a script that failed, so its error output is added here.
    throw std::runtime_error("the announcements' marker did not arrive " + text(scratch.path("error")));
}

Announcements::~Announcements() = default;

// Collects reload announcements until there are enough or the time is up. Too few is not an error
// here, so a test can also check that none came.
std::vector<std::string> Announcements::take(double seconds, size_t enough)
{
    std::vector<std::string> bodies;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && bodies.size() < enough)
    {
        // the announcement leaves from the main loop, and arrives on the client's own
        Console::get().until([] { return false; }, 0.02);
        // the instances' node messages travel on the cluster exchange too
        if (auto body = _client->next(0.02); body && body->find("\"reload\"") != std::string::npos)
            bodies.push_back(*body);
    }
    return bodies;
}

// Compares the parsed forms, so the spacing of the expected text does not matter.
void same(const Reply &reply, const char *expected)
{
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("content-type"), "application/json");
    auto parsed = Norvander::JSON::parse(expected);
    // Stops at an expected text that does not parse, so that a typing error in a test is not taken
    // for a wrong reply.
    ASSERT_NE(parsed.object(), nullptr) << expected;
    EXPECT_EQ(Norvander::JSON::parse(reply.body.c_str(), reply.body.size()).str(), parsed.str()) << reply.body;
}

void empty(const Reply &reply, long status)
{
    EXPECT_EQ(reply.status, status);
    EXPECT_EQ(reply.body, "");
}

Reply Bearer::get(const std::string &path) const
{
    auto &console = Console::get();
    return console.curl({"-H", _header, console.url(path)});
}

Reply Bearer::send(const char *method, const std::string &path, const std::string &body) const
{
    auto &console = Console::get();
    return console.curl({"-H", _header, "-X", method, "--data", body, console.url(path)});
}

void Bearer::same(const std::string &path, const char *expected) const
{
    // The checks sit in a shared function, so a failure would not tell which path it was about.
    SCOPED_TRACE(path);
    // The qualification is needed: inside the class, the plain name finds the member function.
    ConsoleTest::same(get(path), expected);
}

void Bearer::empty(const std::string &path, long status) const
{
    SCOPED_TRACE(path);
    ConsoleTest::empty(get(path), status);
}

// The Base64 form of 16 bytes: 128 bits fill 22 characters, and \"==\" pads them to 24. The first
// character outside the alphabet must therefore be at 22.
bool base64id(const std::string &id)
{
    return id.size() == 24 &&
           id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") == 22 &&
           id.substr(22) == "==";
}

// Sends the bytes exactly as given, which allows requests that curl would not produce, and returns
// what arrives until the server closes. A connection kept open costs the full 10 seconds and still
// returns what came.
std::string raw(uint16_t port, const std::string &request)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0)
    {
        ::close(fd);
        return "";
    }
    for (size_t sent = 0; sent < request.size();)
    {
        // send() may take only a part, so the rest follows in the next round. MSG_NOSIGNAL turns a
        // closed connection into an error instead of a SIGPIPE that would end the test process; an
        // answer already sent can still be read below.
        const ssize_t got = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (got <= 0) break;
        sent += size_t(got);
    }
    std::string answer;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;)
    {
        // Computed anew each round, so the 10 seconds limit the whole answer and not each piece.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd wait{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wait, 1, int(left.count())) != 1) break;
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        answer.append(buffer, size_t(got));
    }
    ::close(fd);
    return answer;
}

} // namespace ConsoleTest
