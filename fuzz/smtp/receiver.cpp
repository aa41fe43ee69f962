// libFuzzer target over whole server sessions: the input is what a client
// sends one `Smtp::Receiver` over TCP, with the session's replies read back and
// checked. Two pools serve it: one with TLS (STARTTLS and an implicit-TLS
// port), a file login engine and every check of received mail, one without
// TLS or logins, so that messages are accepted without a login, and with a
// size limit of 1 KB. Their DNS lookups go to a name server inside this
// process that answers from a fixed table (SPF, DKIM, DMARC, PTR, A, MX, a
// name that fails, one that never answers). The process moves into its own
// network and mount namespaces first, so the addresses it uses and the
// resolv.conf it binds are its own.
//
// The first input byte chooses how the client behaves; the rest is sent as it
// is, in one write up to each STARTTLS line, after which the client waits for
// the reply to it and starts TLS (or not). What must hold: every reply line is
// a well-formed reply, nothing follows a 221, a 421 or a refusal of the
// connection, nothing follows "220 2.0.0 Ready to start TLS" in the clear,
// commands pipelined in the clear behind STARTTLS are never answered, and the
// session ends (the connection counter falls back to 0) once the client is
// gone.
#include "config/file.h"
#include "database/snapshot.h"
#include "fixtures/systemfiles.h"
#include "foundation/event/loop.h"
#include "smtp/pool.h"
#include "status/root/root.h"
#include "threads/connections.h"
#include "threads/function.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr const char *serverIp = "127.0.107.1";
constexpr const char *nameServerIp = "127.0.107.2";
// the trusted PROXY sender, a client inside "smtp-range", and one outside it
constexpr const char *proxyIp = "127.0.107.3";
constexpr const char *clientIp = "127.0.107.4";
constexpr const char *strangerIp = "127.0.107.5";
constexpr uint16_t plainPort = 25, securePort = 465, openPort = 26;

// The public half of the key that signed the DKIM and ARC seeds (selector "sel" of example.test).
constexpr const char *dkimKey = "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQCsm2B5RtC+q0mhO8y3WffXsAd/gTE/"
                                "u4zwYfjIRC1LzSvREbO+LCMjCW9DyT4GQuKdB2DwgDEFORf232jzLpmWGqO9Plw42E/"
                                "1G55Z4rFKfVkvcp1CpNef93fNY+Zi75QyZiPxMcqPcMVoLSKkHEfGOcMpv38X6BRXeGDJmMeVOQIDAQAB";

[[noreturn]] void fail(const std::string &why)
{
    fprintf(stderr, "smtpreceiver_fuzz: %s\n", why.c_str());
    abort();
}

/// A name server on its own thread that answers from a fixed table, without recursion or compression of its own.
class NameServer
{
public:
    NameServer()
    {
        txt("example.test", "v=spf1 ip4:127.0.107.4 include:_spf.example.net -all");
        txt("_spf.example.net", "v=spf1 a:client.example.test mx ptr ~all");
        txt("example.org", "v=spf1 redirect=example.test");
        txt("loop.test", "v=spf1 include:loop.test -all");
        txt("broken.test", "v=spf1 ip4:300.1.1.1 foo=bar -all");
        txt("_dmarc.example.test", "v=DMARC1; p=reject; adkim=s; aspf=r; pct=100; rua=mailto:dmarc@example.test");
        txt("_dmarc.example.org", "v=DMARC1; p=quarantine; sp=none; fo=1");
        txt("_dmarc.broken.test", "v=DMARC1; p=bogus; pct=1000");
        txt("sel._domainkey.example.test", std::string("v=DKIM1; k=rsa; p=") + dkimKey);
        txt("sel._domainkey.example.org", std::string("v=DKIM1; k=rsa; t=s; h=sha256; p=") + dkimKey);
        txt("bad._domainkey.example.test", "v=DKIM1; k=rsa; p=AAAA");
        ptr("1.107.0.127.in-addr.arpa", "mx.example.test");
        ptr("4.107.0.127.in-addr.arpa", "client.example.test");
        // names a reverse zone may publish, which the greeting must not show as they are
        ptr("8.107.0.127.in-addr.arpa", "two words.example.test");
        ptr("9.107.0.127.in-addr.arpa", "evil\r\n250 injected.example.test");
        a("client.example.test", {127, 0, 107, 4});
        a("mx.example.test", {127, 0, 107, 1});
        mx("example.test", 10, "mx.example.test");
        mx("example.net", 10, "client.example.test");

        _fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        inet_pton(AF_INET, nameServerIp, &address.sin_addr);
        if (_fd < 0 || bind(_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            fail(std::string("no name server: ") + strerror(errno));
        std::thread([this] { serve(); }).detach();
    }

private:
    struct Record
    {
        std::string name;
        uint16_t type;
        std::string data;
    };

    static std::string encoded(const std::string &name)
    {
        std::string result;
        size_t at = 0;
        while (at <= name.size())
        {
            size_t end = name.find('.', at);
            if (end == std::string::npos) end = name.size();
            result.push_back(static_cast<char>(end - at));
            result.append(name, at, end - at);
            at = end + 1;
        }
        return result + '\0';
    }
    void txt(const std::string &name, const std::string &text)
    {
        std::string data;
        for (size_t at = 0; at < text.size(); at += 255)
        {
            const std::string piece = text.substr(at, 255);
            data.push_back(static_cast<char>(piece.size()));
            data += piece;
        }
        _records.push_back({name, 16, data});
    }
    void ptr(const std::string &name, const std::string &target) { _records.push_back({name, 12, encoded(target)}); }
    void a(const std::string &name, std::vector<unsigned char> bytes)
    {
        _records.push_back({name, 1, std::string(bytes.begin(), bytes.end())});
    }
    void mx(const std::string &name, uint16_t preference, const std::string &target)
    {
        _records.push_back({name, 15, std::string{char(preference >> 8), char(preference & 0xff)} + encoded(target)});
    }

    static bool under(const std::string &name, const std::string &zone)
    {
        return name == zone || (name.size() > zone.size() && name.ends_with("." + zone));
    }

    /// The response to one query; empty for no answer at all.
    std::string answer(const unsigned char *query, size_t size) const
    {
        if (size < 12) return {};
        size_t at = 12;
        std::string name;
        while (at < size && query[at] != 0)
        {
            const size_t length = query[at];
            if (length > 63 || at + 1 + length >= size) return {};
            if (!name.empty()) name += '.';
            for (size_t k = 0; k < length; ++k)
                name += static_cast<char>(tolower(query[at + 1 + k]));
            at += 1 + length;
        }
        if (at + 5 > size) return {};
        const uint16_t type = static_cast<uint16_t>((query[at + 1] << 8) | query[at + 2]);
        const size_t end = at + 5;
        if (under(name, "slow.test")) return {};
        int rcode = 0;
        std::string answers;
        uint16_t count = 0;
        bool known = false;
        for (const Record &record : _records)
        {
            if (record.name != name) continue;
            known = true;
            if (record.type != type) continue;
            ++count;
            answers += std::string{'\xc0',
                                   '\x0c',
                                   char(type >> 8),
                                   char(type & 0xff),
                                   0,
                                   1,
                                   0,
                                   0,
                                   1,
                                   0x2c,
                                   char(record.data.size() >> 8),
                                   char(record.data.size() & 0xff)};
            answers += record.data;
        }
        if (under(name, "fail.test"))
            rcode = 2;
        else if (!known)
            rcode = 3;
        std::string response(reinterpret_cast<const char *>(query), end);
        response[2] = static_cast<char>(0x84 | (query[2] & 0x01));
        response[3] = static_cast<char>(0x80 | rcode);
        response[4] = 0;
        response[5] = 1;
        response[6] = static_cast<char>(count >> 8);
        response[7] = static_cast<char>(count & 0xff);
        for (int k = 8; k < 12; ++k)
            response[k] = 0;
        return response + answers;
    }

    void serve()
    {
        for (;;)
        {
            unsigned char query[4096];
            sockaddr_storage from{};
            socklen_t length = sizeof from;
            ssize_t got = recvfrom(_fd, query, sizeof query, 0, reinterpret_cast<sockaddr *>(&from), &length);
            if (got <= 0) continue;
            const std::string response = answer(query, size_t(got));
            if (!response.empty())
                sendto(_fd, response.data(), response.size(), 0, reinterpret_cast<sockaddr *>(&from), length);
        }
    }

    int _fd = -1;
    std::vector<Record> _records;
};

/// No local address is a sending MTA: the greeting names the server after the PTR record of its address.
class NoMtas : public Status::MtaData
{
public:
    std::shared_ptr<Status::MtaInfo> info(const Norvander::Dns::IpAddress &) const override { return nullptr; }
};

/// The counter's limits are far above what one client at a time reaches.
class Unlimited : public Smtp::Handler
{
public:
    void onOutOfConnections(Smtp::Connections *, bool, bool) override { fail("out of connections"); }
    void onConnectionsAvailable(Smtp::Connections *, bool, bool) override {}
};

std::string run(const std::string &command)
{
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) fail("popen failed");
    std::string text;
    char chunk[512];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        text.append(chunk, got);
    if (pclose(pipe) != 0) fail("failed: " + command);
    return text;
}

/// Both pools with what they need, made once per process and kept until it exits.
class World
{
public:
    World()
    {
        // sessions write to clients that hung up, as the server process does
        signal(SIGPIPE, SIG_IGN);
        if (unshare(CLONE_NEWNET) != 0) fail(std::string("a private network namespace needs root: ") + strerror(errno));
        loopbackUp();
        Fixtures::SystemFiles::install(std::string("nameserver ") + nameServerIp + "\n", "127.0.0.1 localhost\n");
        char path[] = "/tmp/kestrom-smtpreceiver-fuzz-XXXXXX";
        if (mkdtemp(path) == nullptr) fail("mkdtemp failed");
        _dir = path;
        static const std::string directory = _dir;
        atexit([] { std::filesystem::remove_all(directory); });
        const std::string key = _dir + "/key.pem", certificate = _dir + "/cert.pem";
        run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=mx.example.test -keyout " +
            key + " -out " + certificate + " 2>&1");
        // alice logs in with "secret", as the seeds do
        std::ofstream(_dir + "/users") << "alice:$6$fuzzsalt$iDTMfLlIWXnU0u/ucN8Rvel1jyy/OslJpB.sv1b7aqQg/Na4Y9B47sFq"
                                          "gSiQ4wv/4SbFVVCnHAGIJVpklv8Rc.\n";
        static NameServer names;
        const std::vector<std::string> common = {"--smtp-ip=" + std::string(serverIp),
                                                 "--smtp-threads=1",
                                                 "--smtp-hostname=",
                                                 "--smtp-protection=0",
                                                 "--smtp-range=127.0.107.3/32;127.0.107.4/32",
                                                 "--smtp-proxy=127.0.107.3/32",
                                                 "--smtp-timeout=60",
                                                 "--smtp-check=spf,dkim,dmarc,arc,spam",
                                                 "--smtp-auth-results=yes"};
        std::vector<std::string> tls = common;
        tls.insert(tls.end(),
                   {"--smtp-port=" + std::to_string(plainPort), "--smtp-secure-port=" + std::to_string(securePort),
                    "--smtp-certificate=" + certificate, "--smtp-privatekey=" + key,
                    "--smtp-auth=file://" + _dir + "/users", "--smtp-maxsize=16KB", "--smtp-validate-address=strict"});
        std::vector<std::string> open = common;
        // a limit that messages of a few lines exceed, and addresses read loosely
        open.insert(open.end(), {"--smtp-port=" + std::to_string(openPort), "--smtp-secure-port=", "--smtp-maxsize=1KB",
                                 "--smtp-validate-address=loose"});
        _tlsConfig = config(tls, "tls");
        _openConfig = config(open, "open");
        connections = std::make_unique<Smtp::Connections>(Norvander::Event::MainLoop::instance(), _tlsConfig->smtp(),
                                                          &_unlimited);
        for (auto *made : {&_tlsPool, &_openPool})
        {
            const Config::File &file = made == &_tlsPool ? *_tlsConfig : *_openConfig;
            *made = std::make_unique<Smtp::Pool>(Norvander::Event::MainLoop::instance(), connections.get(), nullptr,
                                                 nullptr, nullptr, file, _snapshot, _mtas);
            // a lookup that gets no answer costs the least the resolver allows
            Smtp::Context *context = (*made)->context(0);
            context->transfer(new Threads::Function(
                [context]
                {
                    context->resolver()->timeout(0.1);
                    context->resolver()->attempts(1);
                }));
        }
    }

    /// Connections accepted so far by both pools, on every port.
    uint64_t accepted() const
    {
        uint64_t count = 0;
        for (const auto *pool : {&_tlsPool, &_openPool})
            count += (*pool)->context(0)->accepted(false) + (*pool)->context(0)->accepted(true);
        return count;
    }

    std::unique_ptr<Smtp::Connections> connections;

private:
    static void loopbackUp()
    {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        strcpy(request.ifr_name, "lo");
        if (fd < 0 || ioctl(fd, SIOCGIFFLAGS, &request) != 0) fail("no loopback interface");
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) fail(std::string("loopback stays down: ") + strerror(errno));
        close(fd);
    }

    std::unique_ptr<Config::File> config(std::vector<std::string> options, const std::string &name) const
    {
        std::vector<std::string> all = {"kestrom", "--ignore-global-config", "--application-log=/dev/null",
                                        "--database=sqlite://" + _dir + "/" + name + ".sqlite"};
        for (const char *log : {"send", "received", "download", "www"})
        {
            all.push_back("--" + std::string(log) + "-log=" + _dir + "/" + name + "-" + log + ".log");
            all.push_back("--" + std::string(log) + "-bin-log=" + _dir + "/" + name + "-" + log + ".bin");
        }
        all.insert(all.end(), options.begin(), options.end());
        std::vector<const char *> argv;
        for (const auto &argument : all)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        return std::make_unique<Config::File>(static_cast<int>(all.size()), argv.data());
    }

    std::string _dir;
    std::unique_ptr<Config::File> _tlsConfig, _openConfig;
    std::shared_ptr<Database::Snapshot> _snapshot = std::make_shared<Database::Snapshot>(Database::Records{});
    NoMtas _mtas;
    Unlimited _unlimited;
    std::unique_ptr<Smtp::Pool> _tlsPool, _openPool;
};

World &world()
{
    static World *made = new World;
    return *made;
}

/// One client connection over TCP, plain or TLS, with the replies it read so far.
class Client
{
public:
    Client(const char *source, uint16_t port)
    {
        _fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source, &local.sin_addr);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        inet_pton(AF_INET, serverIp, &peer.sin_addr);
        const int on = 1;
        setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // a session that stops reading fails the run instead of hanging it
        timeval limit{20, 0};
        setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (bind(_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
            connect(_fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0)
            fail(std::string("cannot connect: ") + strerror(errno));
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
    ~Client()
    {
        if (_ssl != nullptr) SSL_free(_ssl);
        // a reset leaves no TIME_WAIT behind, so the client's ports last through millions of runs
        linger now{1, 0};
        setsockopt(_fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        close(_fd);
    }

    /// False when the handshake failed (the server may have closed meanwhile).
    bool startTls()
    {
        static SSL_CTX *context = SSL_CTX_new(TLS_client_method());
        _ssl = SSL_new(context);
        SSL_set_fd(_ssl, _fd);
        if (SSL_connect(_ssl) == 1)
        {
            // session tickets come after the handshake: a read must never block on a record that holds no reply
            fcntl(_fd, F_SETFL, fcntl(_fd, F_GETFL) | O_NONBLOCK);
            return true;
        }
        SSL_free(_ssl);
        _ssl = nullptr;
        closed = true;
        return false;
    }
    bool tls() const { return _ssl != nullptr; }

    void send(const char *data, size_t size)
    {
        if (closed || size == 0) return;
        while (_ssl != nullptr)
        {
            const int result = SSL_write(_ssl, data, static_cast<int>(size));
            if (result > 0) return;
            const int error = SSL_get_error(_ssl, result);
            if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ)
            {
                closed = true;
                return;
            }
            pollfd entry{_fd, static_cast<short>(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
            if (poll(&entry, 1, 20000) != 1) fail("the session stopped reading");
        }
        while (size > 0)
        {
            ssize_t sent = ::send(_fd, data, size, MSG_NOSIGNAL);
            if (sent < 0 && errno == EAGAIN) fail("the session stopped reading");
            // the session may close first (QUIT, an overlong line): the rest is not wanted
            if (sent <= 0) return;
            data += sent;
            size -= size_t(sent);
        }
    }
    void send(const std::string &text) { send(text.data(), text.size()); }

    /// Ends the client's side; the session must still answer what it read and then close.
    void finish()
    {
        if (_ssl != nullptr) SSL_shutdown(_ssl);
        shutdown(_fd, SHUT_WR);
    }

    /// Reads what arrives within `milliseconds` of quiet, or until `stop` says enough; false once the peer closed.
    template <typename Stop> bool read(int milliseconds, Stop stop)
    {
        while (!closed && !stop())
        {
            if (_ssl == nullptr || SSL_pending(_ssl) == 0)
            {
                pollfd entry{_fd, POLLIN, 0};
                if (poll(&entry, 1, milliseconds) != 1) return true;
            }
            char buffer[4096];
            ssize_t got;
            if (_ssl != nullptr)
            {
                int result = SSL_read(_ssl, buffer, sizeof buffer);
                if (result <= 0)
                {
                    const int error = SSL_get_error(_ssl, result);
                    if (error == SSL_ERROR_WANT_READ) continue;
                    closed = true;
                    break;
                }
                got = result;
            }
            else
                got = recv(_fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EAGAIN) fail("the session neither answered nor closed");
            if (got <= 0)
            {
                closed = true;
                break;
            }
            input.append(buffer, size_t(got));
        }
        return !closed;
    }

    std::string input;
    bool closed = false;

private:
    int _fd;
    SSL *_ssl = nullptr;
};

/// The replies read so far, checked line by line as they complete.
class Replies
{
public:
    /// What must hold of every complete line; sets `ready` at "220 2.0.0 Ready to start TLS".
    void check(const std::string &input)
    {
        size_t end;
        while (!_stopped && (end = input.find('\n', _at)) != std::string::npos)
        {
            const std::string line = input.substr(_at, end + 1 - _at);
            _at = end + 1;
            if (_final) fail("a reply after the session's last one: " + line);
            const bool digits = line.size() >= 6 && isdigit(line[0]) && isdigit(line[1]) && isdigit(line[2]);
            if (!digits || line[0] < '2' || line[0] > '5' || (line[3] != ' ' && line[3] != '-') ||
                !line.ends_with("\r\n"))
                fail("a malformed reply line: " + line);
            for (size_t k = 0; k + 2 < line.size(); ++k)
                if (line[k] == '\r' || line[k] == '\0') fail("a control character inside a reply: " + line);
            if (_first && !line.starts_with("220 ") && line != "554 5.7.1 Access denied\r\n")
                fail("the first reply is no greeting: " + line);
            _first = false;
            if (line.starts_with("221 ") || line.starts_with("421 ") || line == "554 5.7.1 Access denied\r\n")
                _final = true;
            const bool secured = line == "220 2.0.0 Ready to start TLS\r\n";
            if (secured) ready = true;
            if (secured || line == "503 5.5.1 STARTTLS: Inception not supported\r\n" ||
                line == "502 5.5.2 Missing the key to perform this operation\r\n")
                ++startTlsAnswers;
        }
    }
    /// The position where the next check starts.
    size_t at() const { return _at; }
    /// After a handshake: what came over TLS is checked from its own start, and may follow the 220.
    void restart(size_t at)
    {
        _at = at;
        ready = false;
    }
    /// What comes next is not SMTP (a TLS alert on a connection the client did not secure).
    void stop() { _stopped = true; }
    bool stopped() const { return _stopped; }

    bool ready = false;
    /// The replies that can only answer STARTTLS, so far.
    size_t startTlsAnswers = 0;

private:
    size_t _at = 0;
    bool _first = true;
    bool _final = false;
    bool _stopped = false;
};

/// Bytes as printable text and line feeds, the others as \xNN: what a session said may hold TLS records.
std::string escaped(const std::string &bytes)
{
    std::string text;
    for (const unsigned char c : bytes)
        if ((c >= ' ' && c < 127 && c != '\\') || c == '\n')
            text += char(c);
        else
        {
            char code[5];
            snprintf(code, sizeof code, "\\x%02x", c);
            text += code;
        }
    return text;
}

/// Whether the line that ends at `end` (before its LF) holds the STARTTLS command.
bool startTlsLine(const uint8_t *line, size_t size)
{
    while (size > 0 && (line[size - 1] == '\n' || line[size - 1] == '\r'))
        --size;
    return size >= 8 && strncasecmp(reinterpret_cast<const char *>(line), "STARTTLS", 8) == 0 &&
           (size == 8 || line[8] == ' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    World &served = world();
    // bits 0-1: the pool with TLS on its plain port, on its implicit-TLS port, the pool without TLS or logins,
    //           or the TLS pool's plain port from the trusted PROXY sender (the input then starts with the header);
    // bit 2: the client is outside "smtp-range"; bit 3: after "220 2.0.0 Ready to start TLS" the client goes on in
    // the clear; bit 4: the rest of the input goes in the clear behind STARTTLS, in the same packet; bit 5: the
    // client hangs up right after its last byte without reading the replies; bit 6: the client talks before the
    // greeting; bit 7: the client waits out a failed login's delay at the end (else it hangs up when the session has
    // been quiet for a moment)
    const uint8_t options = data[0];
    const unsigned target = options & 3;
    const bool stranger = options & 4, clear = options & 8, behind = options & 16, hangUp = options & 32,
               early = options & 64, patient = options & 128;
    ++data;
    --size;
    const uint16_t port = target == 1 ? securePort : target == 2 ? openPort : plainPort;
    const char *source = stranger ? strangerIp : target == 3 ? proxyIp : clientIp;
    const uint64_t accepted = served.accepted() + 1;
    // where the time went, so that a slow input fails with the step that stalled
    std::string steps;
    auto last = Clock::now();
    const auto step = [&](const char *name)
    {
        const auto now = Clock::now();
        steps += std::string(" ") + name + " " +
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count()) + " ms";
        last = now;
    };
    const auto began = last;
    {
        Client client(source, port);
        step("connect");
        Replies replies;
        if (target == 1 && !client.startTls()) fail("the implicit-TLS port refused a handshake");
        step("handshake");
        size_t at = 0;
        if (target == 3 && !early)
        {
            // the header as its length field announces it; one cut short leaves the session nothing but the end
            at = size < 16 ? size : std::min(size, 16 + size_t((data[14] << 8) | data[15]));
            client.send(reinterpret_cast<const char *>(data), at);
            if (at == size) client.finish();
        }
        // a client that waits for the greeting, as most do: what it then sends meets a session that is ready
        if (!early) client.read(5000, [&] { return client.input.find('\n') != std::string::npos; });
        step("greeting");
        while (at < size && !client.closed)
        {
            // up to and with the next STARTTLS line
            size_t end = at;
            bool startTls = false;
            while (end < size)
            {
                const uint8_t *newline = static_cast<const uint8_t *>(memchr(data + end, '\n', size - end));
                const size_t next = newline == nullptr ? size : size_t(newline - data) + 1;
                startTls = newline != nullptr && startTlsLine(data + end, next - end);
                end = next;
                if (startTls) break;
            }
            if (startTls && behind && !client.tls())
            {
                // the commands after STARTTLS come in the same packet, in the clear: none may be answered
                client.send(reinterpret_cast<const char *>(data + at), size - at);
                at = size;
            }
            else
            {
                client.send(reinterpret_cast<const char *>(data + at), end - at);
                at = end;
            }
            if (!startTls || hangUp) continue;
            // the reply to STARTTLS, or quiet: STARTTLS may have been message text or an AUTH answer
            const size_t answers = replies.startTlsAnswers;
            const auto answered = [&]
            {
                replies.check(client.input);
                return replies.startTlsAnswers > answers;
            };
            client.read(30, answered);
            replies.check(client.input);
            // once the client went on in the clear after "220 Ready", the server speaks TLS (an alert at most) and the
            // replies are no longer read: a later STARTTLS line of the input finds nothing to check
            if (!replies.ready || replies.stopped()) continue;
            // "220 2.0.0 Ready" must be the last thing said in the clear
            if (replies.at() != client.input.size())
                fail("the session went on in the clear after 220 Ready: " + escaped(client.input.substr(replies.at())));
            if (clear)
            {
                replies.stop();
                continue;
            }
            const size_t secured = client.input.size();
            step("until STARTTLS");
            const bool secure = client.startTls();
            step("STARTTLS handshake");
            if (!secure) break;
            replies.restart(secured);
            if (behind)
            {
                // the marker's reply must be the first thing said over TLS
                client.send("XMARK\r\n");
                client.read(5000, [&] { return client.input.find("\r\n", secured) != std::string::npos; });
                const std::string first =
                    client.input.substr(secured, client.input.find("\r\n", secured) + 2 - secured);
                if (first != "502 5.5.1 Command XMARK not recognized\r\n")
                    fail("commands pipelined behind STARTTLS were answered over TLS: " + first);
            }
        }
        step("conversation");
        if (!hangUp)
        {
            // ends a message or a login exchange left open, then the session; the session closes once it answered
            // everything in order, or stays quiet in a failed login's delay
            client.send("\r\n.\r\nQUIT\r\n");
            client.read(patient ? 1500 : 100, [] { return false; });
            if (!replies.stopped()) replies.check(client.input);
            step("end");
        }
        // what the session said, for reading a finding: SMTPRECEIVER_FUZZ_TRANSCRIPT=1 smtpreceiver_fuzz FILE
        // (TLS records the client did not take up, such as an alert, show as bytes)
        if (getenv("SMTPRECEIVER_FUZZ_TRANSCRIPT") != nullptr)
            fprintf(stderr, "---- options %02x, %lld ms\n%s\n", options,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count()),
                    escaped(client.input).c_str());
    }
    // the session must go away once its client did, whatever it was doing
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (served.accepted() < accepted || served.connections->incoming() > 0)
    {
        if (Clock::now() > deadline) fail("a session outlived its client");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    step("session gone");
    if (Clock::now() - began > std::chrono::seconds(10)) fail("an input took long:" + steps);
    return 0;
}
