/*
 * Builds a private mail world for a test binary: a network namespace of its own, a name server,
 * one SMTP sink per domain, a broker and the program itself as child processes. Entering the
 * namespace happens during static initialisation; the servers start at the first
 * Harness::instance() and end in the test environment's tear-down. Records go in through
 * publish(), the program sends them to the sinks, and results come back through the drains of the
 * outcome queues, while dumps and logs are read from the harness's directory. Program::settings()
 * fills the settings database before a start, and edit() changes it while a program runs. Child
 * carries the process handling that the servers and the program share.
 */
#include "e2e/harness.h"

#include "fixtures/rununtil.h"
#include "fixtures/systemfiles.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace E2e
{

namespace
{

/**
 * The namespaces are entered while the binary is still one thread, before any test or fixture runs: every process
 * it starts afterwards (the broker, the name server, the sinks, the program) lives in them, and the network
 * namespace goes when the last of them ends.
 */
std::string enter()
{
    // A failure is returned as text, since no test exists yet that could fail; Harness::start()
    // copies it into `error`, where the fixtures look for it.
    if (unshare(CLONE_NEWNET) != 0)
        return std::string("no private network namespace (the end-to-end test needs root): ") + strerror(errno);
    // An exception that left a static initialiser would end the binary before any test could
    // report the reason, so it becomes text here.
    try
    {
        Fixtures::SystemFiles::install("nameserver 127.0.0.80\noptions timeout:1 attempts:2\n",
                                       "127.0.0.1 localhost\n");
    }
    catch (const std::exception &failure)
    {
        return failure.what();
    }
    return "";
}
// Evaluated before main(), in this translation unit's order of definition. Harness::start() reads
// it, so no static initialiser of another translation unit may call Harness::instance(): this
// string might not be constructed by then.
const std::string entered = enter();

std::string fixture(const std::string &name)
{
    return std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/" + name;
}

/// Bounded: whether a TCP connection to the address succeeds within `seconds`.
bool listening(const std::string &address, int port, double seconds)
{
    // Each try takes a new socket, because the state of a socket after a failed connect() is not
    // specified. The peers are on loopback, where a port without a listener refuses at once, so a
    // try does not use up the time limit.
    return waitFor(
        [&]
        {
            sockaddr_in where{};
            where.sin_family = AF_INET;
            where.sin_port = htons(uint16_t(port));
            inet_pton(AF_INET, address.c_str(), &where.sin_addr);
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            bool up = connect(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0;
            close(fd);
            return up;
        },
        seconds);
}

/// A shell word of a text without single quotes.
std::string word(const std::string &text)
{
    // The shell expands nothing between single quotes, so blanks, `$` and double quotes pass
    // unchanged. A single quote in the text would end the word early.
    return "'" + text + "'";
}

/// Stops the peers when the binary's tests end, also after failures.
class Environment : public ::testing::Environment
{
public:
    void TearDown() override { Harness::instance().stop(); }
};
// The variable exists for its initialiser, which registers the environment before main() runs the
// tests. GoogleTest owns the object and deletes it.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

std::string text(const Norvander::JSON::Value &value)
{
    // Constructing a std::string from a null pointer is undefined, so a value without text becomes
    // the empty string.
    const char *data = value.c_str();
    return data != nullptr ? data : "";
}

std::string recordDate(std::time_t when)
{
    // The format yields 19 characters and a terminator for a four-digit year, well within 32. The
    // time is UTC: 0 gives "1970-01-01 00:00:00".
    char text[32];
    std::tm parts{};
    gmtime_r(&when, &parts);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

double now()
{
    // The system clock, not the steady one, so that the number can be compared with timestamps
    // that other processes write. The price is that a change of the machine's clock shows in
    // differences between two calls.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string escaped(const std::string &text)
{
    // Covers CR, LF, the double quote and the backslash, and passes everything else through. JSON
    // forbids other raw control characters in a string, a tab for example, so the text must not
    // hold any.
    std::string result;
    for (char c : text)
        if (c == '\r')
            result += "\\r";
        else if (c == '\n')
            result += "\\n";
        else if (c == '"' || c == '\\')
            result += std::string("\\") + c;
        else
            result += c;
    return result;
}

bool waitFor(const std::function<bool()> &done, double seconds)
{
    return Fixtures::waitFor(done, seconds);
}

long statusKb(pid_t pid, const char *field)
{
    // A line reads like "VmHWM:    12345 kB". The field is matched as a prefix, so pass it with
    // its colon; std::stol skips the blanks before the number and stops at the unit. The result is
    // -1 when the process is gone or has no such field.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

double cpuSeconds(pid_t pid)
{
    // The process must still exist, though a zombie that nobody has reaped yet will do: its stat
    // line is cut at the command name's closing parenthesis. The last one counts, since the name
    // may itself hold parentheses.
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // the fields after the command name, which may hold blanks, from the state on
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // The numbers are the field positions in proc's stat file, where the state is field 3, user
    // time 14 and system time 15. With 100 ticks a second, 200 user and 50 system ticks give 2.5
    // seconds.
    for (int k = 3; k <= 15 && fields >> field; ++k)
        if (k >= 14) ticks += std::stol(field);
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string curl(const std::vector<std::string> &arguments)
{
    // The status code follows the body after one blank, so a body `ok` comes back as "ok 200". A
    // request that gets no answer ends after 20 seconds instead of hanging the test.
    std::string command = "curl -sS --max-time 20 -w ' %{http_code}'";
    for (const auto &argument : arguments)
        command += " " + word(argument);
    return Fixtures::run(command);
}

std::vector<std::string> logins(const std::string &host)
{
    // The files have fixed names in the harness's directory, so a second call replaces the
    // certificate, key and users of the first. The key is written without a passphrase, as the
    // program starts unattended. The newline that openssl prints after the password hash ends the
    // line in the users file.
    const std::string dir = Harness::instance().dir;
    Fixtures::run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=" +
                  host + " -keyout " + dir + "/key.pem -out " + dir + "/cert.pem 2>&1");
    Fixtures::writeFile(dir + "/users", "alice:" + Fixtures::run("openssl passwd -6 secret"));
    return {"--smtp-auth=file://" + dir + "/users", "--smtp-certificate=" + dir + "/cert.pem",
            "--smtp-privatekey=" + dir + "/key.pem"};
}

std::string tokenRow(const std::string &name, const std::string &token)
{
    // The row holds the SHA-256 digest in hex, not the token. `printf %s` adds no newline that
    // would be hashed along, and the cut to 64 characters drops the newline that ends the
    // command's output.
    const std::string digest = Fixtures::run("printf %s '" + token + "' | sha256sum | cut -c1-64");
    return "insert into rest_tokens (name, token, enabled) values ('" + name + "', '" + digest.substr(0, 64) + "', 1)";
}

std::string limitsRow(const std::string &table, const std::string &columns, const std::string &values,
                      const std::map<std::string, int> &given)
{
    static const char *const limits[] = {"domain_maxmessages",
                                         "domain_maxbytes",
                                         "domain_maxconnects",
                                         "domain_maxconnections",
                                         "domain_maxidle",
                                         "domain_maxconnecting",
                                         "ip_maxmessages",
                                         "ip_maxbytes",
                                         "ip_maxconnects",
                                         "ip_maxconnections",
                                         "ip_maxidle",
                                         "ip_maxconnecting",
                                         "connection_maxmessages",
                                         "connection_maxbytes",
                                         "connection_maxidletime",
                                         "connection_minmessages",
                                         "connection_offlinetime",
                                         "maxqueue"};
    // Each limit gets a column, with -1 where `given` does not name it. With values "7, 'd1.test'"
    // and domain_maxconnects = 5, the row reads "7, 'd1.test', -1, -1, 5, -1, ...". `columns` and
    // `values` must match in number and order, and a name in `given` that is not in the list is
    // silently ignored.
    std::string names = columns, numbers = values;
    for (const char *limit : limits)
    {
        auto found = given.find(limit);
        names += std::string(", ") + limit;
        numbers += ", " + std::to_string(found == given.end() ? -1 : found->second);
    }
    return "insert into " + table + " (" + names + ") values (" + numbers + ")";
}

void Postfix::start(const std::vector<std::string> &listeners)
{
    // Ends an earlier instance while its directory is still known; overwriting _dir first would
    // leave that one running.
    stop();
    char pattern[] = "/tmp/kestrom-postfix-XXXXXX";
    // mkdtemp() makes the directory with mode 0700, which shuts out processes that run as another
    // user, as parts of Postfix do.
    if (mkdtemp(pattern) == nullptr || chmod(pattern, 0755) != 0) throw std::runtime_error("no directory for Postfix");
    // Set before the script runs, so that stop() can clean up even when the start throws.
    _dir = pattern;
    std::string command = fixture("postfix-receiver") + " start " + _dir;
    for (const std::string &listener : listeners)
        command += " '" + listener + "'";
    Fixtures::run(command + " 2>&1");
}

void Postfix::stop()
{
    // An empty _dir means nothing is started, which makes a second stop() harmless.
    if (_dir.empty()) return;
    try
    {
        Fixtures::run(fixture("postfix-receiver") + " stop " + _dir);
    }
    catch (const std::exception &)
    {
        // what it could not stop dies with the namespace
    }
    // The error code keeps remove_all() from throwing. _dir is cleared even if the files are kept,
    // so a later start() takes a new directory.
    std::error_code failed;
    if (getenv("KESTROM_E2E_KEEP") == nullptr) std::filesystem::remove_all(_dir, failed);
    _dir.clear();
}

std::vector<std::string> capacity(int id, const std::string &domain, const std::map<std::string, int> &given)
{
    // The same number is the capacity's id and the rule's capacity_id, which ties the domain to
    // its limits. The statements are returned in that order, so that the row exists before the
    // rule refers to it.
    std::string number = std::to_string(id);
    return {limitsRow("capacity", "id, name", number + ", '" + domain + "'", given),
            "insert into capacity_rules (pool_id, localip, domain, capacity_id) values (-1, '', '" + domain + "', " +
                number + ")"};
}

namespace
{

/**
 * Runs the program as a child of this process (its group's leader) and ends with it. A program that changes its
 * user loses the parent-death signal; this process keeps it and passes every signal it gets on. Only
 * async-signal-safe calls: it runs between fork and exec.
 */
[[noreturn]] void guard(char *const *arguments)
{
    // The program forked below inherits this group, so a signal to the group reaches both
    // processes.
    setpgid(0, 0);
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&signals, signal);
    // Blocked before the fork, so that the SIGCHLD of a program that ends at once stays pending
    // until sigwaitinfo() takes it. Unblocked, it would be discarded by default and the guard
    // would wait forever.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    pid_t program = fork();
    if (program == 0)
    {
        // The signal mask survives execv(), so without this the program would run with SIGTERM
        // blocked.
        sigprocmask(SIG_UNBLOCK, &signals, nullptr);
        execv(arguments[0], arguments);
        _exit(127);
    }
    for (;;)
    {
        int got = sigwaitinfo(&signals, nullptr);
        if (got != SIGCHLD)
        {
            // A negative result is an interrupted wait, not a signal, and has nothing to pass on.
            if (got > 0) kill(program, got);
            continue;
        }
        int status = 0;
        // SIGCHLD also comes when the program is stopped or continued. waitpid() then returns 0
        // and the guard keeps waiting.
        if (waitpid(program, &status, WNOHANG) != program) continue;
        if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
        // the same end as the program's, so that the status reads alike
        signal(WTERMSIG(status), SIG_DFL);
        // The signal to raise may be one that is still blocked, such as SIGTERM; it would stay
        // pending and the process would go on. The exit below covers a signal that does not end
        // the process, with the shell's convention: 143 for SIGTERM (15).
        sigprocmask(SIG_UNBLOCK, &signals, nullptr);
        kill(getpid(), WTERMSIG(status));
        _exit(128 + WTERMSIG(status));
    }
}

} // namespace

void Child::start(const std::vector<std::string> &argv, const std::string &log, int deathSignal, bool guarded)
{
    // One Child holds one process, so an earlier one is ended and reaped before its pid is
    // overwritten.
    stop(SIGKILL);
    pid_t parent = getpid();
    // Built before the fork, since a child of a process with several threads should not allocate
    // memory. The pointers lead into `argv`, which outlives the fork, and execv() does not write
    // to the strings.
    std::vector<char *> arguments;
    for (const std::string &argument : argv)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);
    _guarded = guarded;
    _pid = fork();
    if (_pid == 0)
    {
        // The order matters: the request covers a parent that dies from now on, and the comparison
        // after it catches one that died between fork() and here. The kernel ties the signal to
        // the thread that forked, so start() belongs on a thread that lives as long as the child.
        prctl(PR_SET_PDEATHSIG, deathSignal);
        if (getppid() != parent) _exit(126);
        int input = open("/dev/null", O_RDONLY);
        // Appending keeps the output of earlier starts in the same log, so a reader who wants one
        // run's lines has to note where it began.
        int output = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(input, 0);
        dup2(output, 1);
        dup2(output, 2);
        // nothing of the binary's stays open in the peer: a lock held by the binary (flock) ends with it
        close_range(3, ~0U, 0);
        if (guarded) guard(arguments.data());
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    // also here, so that a stop right after the start finds the group
    if (guarded) setpgid(_pid, _pid);
    // Forgets how the previous process ended, so that stop() cannot report that status for this
    // one.
    _status = 0;
}

bool Child::running()
{
    if (_pid <= 0) return false;
    int status = 0;
    // WNOHANG returns 0 while the child lives. When it has ended, this call reaps it, so the
    // status must be kept now: a second waitpid() would not find it.
    if (waitpid(_pid, &status, WNOHANG) != _pid) return true;
    // Exit codes are stored as they are and signals as negative numbers, so exit 9 is 9 and
    // SIGKILL is -9. The pid is dropped because the kernel may give it to another process, which a
    // later stop() must not hit.
    _status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    _pid = -1;
    return false;
}

bool Child::wait(double seconds)
{
    return waitFor([this] { return !running(); }, seconds);
}

int Child::stop(int signal, double seconds)
{
    // A process that ended by itself reports its own status here, so a crash before the stop still
    // shows in the result.
    if (!running()) return _status;
    // a guarded program gets the signal itself too, also one its guard cannot pass on (SIGKILL)
    kill(_guarded ? -_pid : _pid, signal);
    // On timeout the test is marked as failed but goes on, and SIGKILL makes sure that the
    // blocking waitpid() below returns. The caller then gets -SIGKILL, unless the process ended by
    // itself just before.
    if (!wait(seconds))
    {
        ADD_FAILURE() << "pid " << _pid << " did not end within " << seconds << " s of signal " << signal;
        kill(_guarded ? -_pid : _pid, SIGKILL);
        int status = 0;
        waitpid(_pid, &status, 0);
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        _pid = -1;
    }
    return _status;
}

void Sink::start(const std::vector<std::string> &options)
{
    // Frees port 25 of the address for the new process. The dumps of the earlier one stay until
    // clear(), so a test can restart a sink with other options and still count what it took
    // before.
    _child.stop();
    std::filesystem::create_directories(dumps());
    std::vector<std::string> argv = {"/usr/sbin/smtp-sink", "-u", "root", "-h", "mx.e2e.test", "-d",
                                     dumps() + "/%H%M%S."};
    // The options must come before the address and the backlog, which smtp-sink takes as its last
    // two arguments.
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(_address + ":25");
    argv.push_back("64");
    _child.start(argv, _directory + "/sink.log", SIGTERM);
    if (!listening(_address, 25, 10)) throw std::runtime_error("smtp-sink did not start on " + _address);
}

void Sink::startCounting()
{
    _child.stop();
    std::filesystem::create_directories(_directory);
    std::error_code failed;
    // The log is opened for appending and counted() reads its last number, so an old file would
    // pass off the previous run's count as this one's. This mode writes no dumps, so
    // transactions() learns nothing from it.
    std::filesystem::remove(_directory + "/count.log", failed);
    // Changing to another user clears the parent-death signal, hence the guard.
    _child.start({"/usr/sbin/smtp-sink", "-u", "nobody", "-c", "-h", "mx.e2e.test", _address + ":25", "256"},
                 _directory + "/count.log", SIGTERM, true);
    if (!listening(_address, 25, 10)) throw std::runtime_error("smtp-sink did not start on " + _address);
}

size_t Sink::counted() const
{
    // the counter rewrites its line after a carriage return: the last number written is the count
    std::string text = Fixtures::readFile(_directory + "/count.log");
    // For "\r12\r13" the last digit is the 3 and the last non-digit before it the second carriage
    // return, so the count is 13. A log without digits, as before the first message, counts as 0.
    size_t end = text.find_last_of("0123456789");
    if (end == std::string::npos) return 0;
    size_t begin = text.find_last_not_of("0123456789", end);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return std::stoul(text.substr(begin, end + 1 - begin));
}

std::map<std::string, std::string> Sink::transactions() const
{
    std::map<std::string, std::string> result;
    // With an error code, a directory that does not exist yet gives an empty map instead of an
    // exception.
    std::error_code failed;
    for (const auto &entry : std::filesystem::directory_iterator(dumps(), failed))
        result[entry.path().filename().string()] = Fixtures::readFile(entry.path());
    return result;
}

void Sink::clear() const
{
    std::error_code failed;
    for (const auto &entry : std::filesystem::directory_iterator(dumps(), failed))
        std::filesystem::remove(entry.path(), failed);
}

Transaction parse(const std::string &dump)
{
    Transaction result;
    std::istringstream lines(dump);
    std::string line;
    // Where the message begins. It moves on after each line that is recognised as one of the
    // sink's own, so the first other line stays part of the message.
    std::streampos body = 0;
    while (std::getline(lines, line))
    {
        // Returns what follows the name, or null if the line starts otherwise. The pointer leads
        // into `line` and ends with the next getline(), so each branch copies the text.
        // X-Client-Proto is recognised merely to be skipped; without that branch it would end the
        // headers early.
        auto value = [&line](const char *name) -> const char *
        {
            size_t length = strlen(name);
            return line.compare(0, length, name) == 0 ? line.c_str() + length : nullptr;
        };
        if (const char *v = value("X-Client-Addr: "))
            result.client = v;
        else if (const char *v = value("X-Helo-Args: "))
            result.helo = v;
        else if (const char *v = value("X-Mail-Args: "))
            result.mail = v;
        else if (const char *v = value("X-Rcpt-Args: "))
            result.recipients.emplace_back(v);
        else if (value("X-Client-Proto: ") == nullptr)
            break;
        body = lines.tellg();
    }
    result.message = dump.substr(size_t(body));
    return result;
}

Harness &Harness::instance()
{
    // Made once, at the first call, and never destroyed, so no destructor runs at exit; stop()
    // does the cleaning. Harness::start() must not use anything that calls instance(), as entering
    // this initialiser again is undefined.
    static Harness *harness = []
    {
        auto *made = new Harness();
        made->start();
        return made;
    }();
    return *harness;
}

void Harness::start()
{
    if (!entered.empty())
    {
        error = entered;
        return;
    }
    try
    {
        char pattern[] = "/tmp/kestrom-e2e-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        // A new namespace has its loopback down. Of the addresses, .2 to .5 are the program's
        // sending addresses, .11 to .14 belong to the sinks and .80 to the name server.
        std::string addresses = "ip link set lo up";
        for (const char *address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.11", "127.0.0.12",
                                    "127.0.0.13", "127.0.0.14", "127.0.0.80"})
            addresses += std::string(" && ip addr add ") + address + "/8 dev lo";
        Fixtures::run(addresses);

        // Writes the servers' files, so it has to come before either of them starts. extraDomains
        // and ttl are read here, and a value set after the first instance() call comes too late.
        Fixtures::run(fixture("e2e-dns") + " " + word(dir + "/dns") + " " + std::to_string(extraDomains) + " " +
                      std::to_string(ttl));
        // it drops capabilities, which clears its parent-death signal: guarded
        if (unbound)
            _dns.start({"/usr/sbin/unbound", "-d", "-c", dir + "/dns/unbound.conf"}, dir + "/dns/unbound.out", SIGTERM,
                       true);
        else
            _dns.start(
                {"/usr/sbin/dnsmasq", "--keep-in-foreground", "--user=root", "--pid-file=", "--conf-file=" + zone()},
                dir + "/dns/dnsmasq.out", SIGTERM, true);
        if (!listening("127.0.0.80", 53, 10)) throw std::runtime_error("the zone's server did not start on 127.0.0.80");

        for (size_t index = 0; index < domains.size(); ++index)
        {
            std::string address = "127.0.0.1" + std::to_string(index + 1);
            _sinks.push_back(std::make_unique<Sink>(address, dir + "/sink" + std::to_string(index + 1)));
            _sinks.back()->start();
        }

        Fixtures::RabbitMQ::Options options;
        options.heartbeat = heartbeat;
        _broker = std::make_unique<Fixtures::RabbitMQ>(options);
        if (!_broker->error.empty()) throw std::runtime_error(_broker->error);
        // the queues' storage that scripts/run gives its node, so that the program runs here as it runs there
        if (_broker->queueVersion(2) != 0) throw std::runtime_error("the broker took no queue-version policy");
    }
    catch (const std::exception &failure)
    {
        // What had started by then keeps running until stop(). Tests must look at `error` before
        // they use the sinks or the broker, which may be missing.
        error = failure.what();
    }
}

void Harness::stop()
{
    // Also runs after a start that failed half way, so each step must cope with a part that never
    // started. `dir` is empty if not even the namespace was made.
    for (auto &sink : _sinks)
        sink->stop();
    _dns.stop();
    _broker.reset();
    std::error_code failed;
    if (!dir.empty() && getenv("KESTROM_E2E_KEEP") == nullptr) std::filesystem::remove_all(dir, failed);
}

std::string Harness::key(const std::string &domain) const
{
    return Fixtures::readFile(dir + "/dns/" + domain + ".key");
}

void Harness::publish(const std::string &queue, const std::vector<std::string> &records) const
{
    // The records go through a file because a large one, such as a document with thousands of
    // images, would exceed the length of a command line. Each takes one line, so a record must not
    // hold a raw newline.
    std::string input = dir + "/publish.jsonl";
    std::string text;
    for (const std::string &record : records)
        text += record + "\n";
    Fixtures::writeFile(input, text);
    Fixtures::run("/usr/bin/python3 " + fixture("e2e-amqp.py") + " publish " + word(url()) + " " + word(queue) + " < " +
                  word(input));
}

std::vector<std::string> Harness::drainRaw(const std::string &queue) const
{
    std::string output =
        Fixtures::run("/usr/bin/python3 " + fixture("e2e-amqp.py") + " drain " + word(url()) + " " + word(queue));
    std::vector<std::string> bodies;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        Norvander::JSON::Value message = Norvander::JSON::parse(line.c_str());
        // A message without a body still adds an empty string, so that the number of bodies equals
        // the number of messages.
        const char *body = message["body"].c_str();
        bodies.emplace_back(body != nullptr ? body : "");
    }
    return bodies;
}

std::vector<Norvander::JSON::Value> Harness::drain(const std::string &queue) const
{
    std::vector<Norvander::JSON::Value> records;
    for (const std::string &body : drainRaw(queue))
        records.push_back(Norvander::JSON::parse(body.c_str()));
    return records;
}

std::vector<Norvander::JSON::Value> Harness::drain(const std::string &queue, size_t count, double seconds) const
{
    // Results are collected over several polls, since a drain takes the messages off the queue.
    // The list may be longer than `count`, or shorter after the timeout, which records no failure:
    // the caller checks the size.
    std::vector<Norvander::JSON::Value> records;
    waitFor(
        [&]
        {
            for (Norvander::JSON::Value &record : drain(queue))
                records.push_back(std::move(record));
            return records.size() >= count;
        },
        seconds);
    return records;
}

size_t Harness::count(const std::string &queue) const
{
    // std::stoul throws if the script prints no number, so a failed count cannot pass for an empty
    // queue.
    return std::stoul(
        Fixtures::run("/usr/bin/python3 " + fixture("e2e-amqp.py") + " count " + word(url()) + " " + word(queue)));
}

std::string Harness::queues() const
{
    // held() splits this listing at its tabs and relies on the order of these columns.
    return Fixtures::run(Fixtures::RabbitMQ::script() + " ctl " + word(_broker->dir) +
                         " list_queues name messages_ready messages_unacknowledged arguments");
}

std::vector<std::string> Program::options(const std::vector<std::string> &extra)
{
    const Harness &harness = Harness::instance();
    const std::string &dir = harness.dir;
    std::vector<std::string> all = {"--ignore-global-config",
                                    "--application-log=stderr",
                                    "--database=sqlite://" + dir + "/settings.sqlite",
                                    "--lock=" + dir + "/kestrom.pid",
                                    "--server-id=1",
                                    "--storage-address=dir://" + dir + "/store",
                                    "--loopback",
                                    "--rabbitmq-address=" + harness.url(),
                                    "--rabbitmq-persistent=true",
                                    "--rabbitmq-durable=true",
                                    "--rabbitmq-outbox=outbox",
                                    "--rabbitmq-success=success",
                                    "--rabbitmq-failure=failure",
                                    "--rabbitmq-dsn=dsn",
                                    "--smtp-default-ips=127.0.0.2,127.0.0.3,127.0.0.4,127.0.0.5",
                                    "--dns-nameserver=127.0.0.80",
                                    "--dns-timeout=1",
                                    "--dns-attempts=2",
                                    "--smtp-ip=127.0.0.1",
                                    "--smtp-port=2525",
                                    "--smtp-secure-port=",
                                    "--smtp-threads=2",
                                    "--www-ip=127.0.0.1",
                                    "--www-port=8485"};
    // none of the machine's installed pages: a directory that is never made
    all.push_back("--www-dir=" + dir + "/www/");
    for (const char *log : {"send", "received", "download", "www"})
    {
        all.push_back("--" + std::string(log) + "-log=" + dir + "/" + log + ".log");
        all.push_back("--" + std::string(log) + "-bin-log=" + dir + "/" + log + ".bin");
    }
    // The extra options come last, so that one given again follows its default; settings()
    // replaces the broker's address this way.
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

void Program::start(const std::vector<std::string> &extra)
{
    // another build of the program (a release build, for figures the sanitisers would distort) when one is named
    const char *other = getenv("KESTROM_E2E_PROGRAM");
    // A variable that is set but empty counts as not set.
    std::vector<std::string> argv = {other != nullptr && *other != '\0' ? other : KESTROM_EXECUTABLE};
    if (shipped) argv.push_back("--config-file=" KESTROM_SOURCE_DIR "/etc/kestrom/config.txt");
    // With the shipped configuration the two broker options are left out, so that the file's own
    // values for them are what the program sees.
    for (std::string &option : options(extra))
        if ((!shipped ||
             (option.rfind("--rabbitmq-persistent=", 0) != 0 && option.rfind("--rabbitmq-durable=", 0) != 0)) &&
            (loopback || option != "--loopback"))
            argv.push_back(std::move(option));
    const std::string log = Harness::instance().dir + "/program.log";
    std::error_code none;
    // Measured before the start: the log is shared by all starts, and ready() must not take an
    // earlier run's announcement for this one's. A missing file counts as size 0.
    const auto size = std::filesystem::file_size(log, none);
    _logFrom = none ? 0 : static_cast<size_t>(size);
    _child.start(argv, log, SIGKILL);
}

bool Program::ready(double seconds)
{
    // The console listens before the application is built; only the announcement follows the whole start.
    const auto announced = [this]
    { return output().find(" is running with pid " + std::to_string(_child.pid()), _logFrom) != std::string::npos; };
    // A program that dies during its start ends the wait at once instead of using up the time, and
    // the second check turns that into false.
    return waitFor([&] { return !_child.running() || announced(); }, seconds) && _child.running();
}

std::string Program::output()
{
    return Fixtures::readFile(Harness::instance().dir + "/program.log");
}

void Program::settings(const std::vector<std::string> &statements)
{
    // the first start makes the tables and ends at the broker check, which nothing answers
    Program tables;
    // Both addresses point at a port without a listener, so this start cannot touch the harness's
    // broker or its queues.
    tables.start({"--rabbitmq-address=amqp://127.0.0.1:9/", "--cluster-address=amqp://127.0.0.1:9/"});
    if (!tables._child.wait(120)) throw std::runtime_error("the start that makes the settings' tables did not end");
    if (statements.empty()) return;
    std::string script = Harness::instance().dir + "/settings.sql";
    std::string text;
    for (const std::string &statement : statements)
        text += statement + ";\n";
    // The statements go through a file because they hold single quotes, which word() cannot
    // enclose. executescript() takes them all at once, where execute() accepts a single statement.
    Fixtures::writeFile(script, text);
    Fixtures::run("/usr/bin/python3 -c \"import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
                  "c.executescript(open(sys.argv[2]).read()); c.commit()\" " +
                  word(Harness::instance().dir + "/settings.sqlite") + " " + word(script));
}

void edit(const std::string &statement)
{
    // The statement is passed as a shell word, so it must not hold single quotes. The commit comes
    // before notify(), so that a program that reads the database again finds the new row.
    Fixtures::run("/usr/bin/python3 -c \"import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
                  "c.execute(sys.argv[2]); c.commit()\" " +
                  word(Harness::instance().dir + "/settings.sqlite") + " " + word(statement));
    notify();
}

void notify()
{
    // A second, short run of the program with the same options, so that it reaches the same broker
    // and database as the one under test.
    std::string command = KESTROM_EXECUTABLE;
    for (const std::string &option : Program::options({"--notify-cluster"}))
        command += " '" + option + "'";
    Fixtures::run(command + " 2>&1");
}

int idOf(const std::string &body)
{
    Norvander::JSON::Value json = Norvander::JSON::parse(body.c_str());
    const char *recipient = json.type() == fjson_type_object ? json["recipient"].c_str() : nullptr;
    if (recipient == nullptr || std::strncmp(recipient, "id", 2) != 0) return -1;
    return std::atoi(recipient + 2);
}

std::vector<std::string> attempts(const std::string &recipient)
{
    std::vector<std::string> lines;
    std::istringstream log(Fixtures::readFile(Program::sendLog()));
    for (std::string line; std::getline(log, line);)
        if (line.find("<" + recipient + ">") != std::string::npos) lines.push_back(line);
    return lines;
}

std::map<int, int> delivered()
{
    std::map<int, int> result;
    for (size_t index = 0; index < domains.size(); ++index)
        for (const auto &[name, dump] : Harness::instance().sink(index).transactions())
        {
            const std::string text = parse(dump).message;
            // Counts each occurrence of the header in the message, so a record that arrived twice
            // has the value 2, and one that never arrived has no entry.
            for (size_t at = text.find(idHeader); at != std::string::npos; at = text.find(idHeader, at + 1))
                ++result[std::atoi(text.c_str() + at + strlen(idHeader))];
        }
    return result;
}

std::map<std::string, size_t> held()
{
    std::map<std::string, size_t> result;
    std::vector<std::string> quorum;
    std::istringstream lines(Harness::instance().queues());
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream columns(line);
        std::string name, ready, unacknowledged, arguments;
        std::getline(columns, name, '\t');
        std::getline(columns, ready, '\t');
        std::getline(columns, unacknowledged, '\t');
        std::getline(columns, arguments);
        // Skips headings and notices of the listing, whose second column is missing or does not
        // start with a digit.
        if (name.empty() || ready.empty() || !std::isdigit(static_cast<unsigned char>(ready[0]))) continue;
        result[name] = std::stoul(ready) + (unacknowledged.empty() ? 0 : std::stoul(unacknowledged));
        if (arguments.find("{\"x-queue-type\",\"quorum\"}") != std::string::npos)
        {
            // For a quorum queue the listed ready number is replaced by a count over AMQP. With 5
            // ready and 2 unacknowledged, the entry goes from 7 to 2 here, and a count of 6 makes
            // it 8 below.
            result[name] -= std::stoul(ready);
            quorum.push_back(name);
        }
    }
    // Without this the script would be called with no queue to count.
    if (quorum.empty()) return result;
    std::string command = "/usr/bin/python3 " + fixture("e2e-amqp.py") + " count " + word(Harness::instance().url());
    for (const std::string &name : quorum)
        command += " " + word(name);
    std::istringstream counts(Fixtures::run(command));
    for (const std::string &name : quorum)
    {
        // The counts come one per line in the order of the names, so a missing line is an error
        // and must not shift the rest.
        std::string count;
        if (!std::getline(counts, count)) throw std::runtime_error("no count of queue " + name);
        result[name] += std::stoul(count);
    }
    return result;
}

bool outcomes(const std::string &queue)
{
    return queue == "success" || queue == "failure" || queue == "dsn";
}

size_t takeOutcomes(std::map<std::string, std::string> &into,
                    const std::function<std::string(bool success, const Norvander::JSON::Value &record)> &describe)
{
    for (const char *queue : {"success", "failure"})
        for (const Norvander::JSON::Value &record : Harness::instance().drain(queue))
            into[text(record["recipient"])] = describe(std::string(queue) == "success", record);
    // The size covers what earlier calls put into the map, so a caller can poll until it reaches
    // the expected number. A second result for the same recipient replaces the first.
    return into.size();
}

void Results::collect()
{
    for (const char *queue : {"success", "failure"})
        for (const std::string &body : Harness::instance().drainRaw(queue))
            if (int id = idOf(body); id >= 0) ++counts[id];
}

bool Results::settled(size_t total)
{
    collect();
    // Both sizes count distinct ids, so duplicates cannot stand in for a missing record. A record
    // that fails without reaching a sink keeps this false, so `total` must count records that are
    // meant to be delivered.
    if (counts.size() < total || delivered().size() < total) return false;
    // Messages in the program's hands count too, as held() includes the unacknowledged ones. The
    // outcome queues are left out, since nothing here empties the one for dsn.
    for (const auto &[name, messages] : held())
        if (!outcomes(name) && messages != 0) return false;
    return true;
}

} // namespace E2e
