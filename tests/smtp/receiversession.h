#pragma once
// What the server-session tests share: a pool with one worker on 127.0.58.1 and raw clients.
#include "config/file.h"
#include "config/helpers.h"
#include "database/snapshot.h"
#include "fixtures/systemfiles.h"
#include "foundation/event/loop.h"
#include "smtp/pool.h"
#include "status/root/mtadata.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ReceiverTest
{

using namespace std::chrono_literals;

class SystemFiles : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // sessions write to clients that hung up, as the server process does
        signal(SIGPIPE, SIG_IGN);
        Fixtures::SystemFiles::install("nameserver 127.0.58.250\n",
                                       "127.0.0.1 localhost\n127.0.58.1 mx-hosts.kestrom.test\n");
    }
};
inline const auto *const systemFiles = ::testing::AddGlobalTestEnvironment(new SystemFiles);

/// No local address is a sending MTA: the greeting uses "smtp-hostname".
class NoMtas : public Status::MtaData
{
public:
    std::shared_ptr<Status::MtaInfo> info(const Norvander::Dns::IpAddress &ip) const override
    {
        (void)ip;
        return nullptr;
    }
};

constexpr const char *address = "127.0.58.1";
constexpr uint16_t port = 10258;

/// A pool whose one worker listens on 127.0.58.1 (or the address given), its main loop run by a thread of its own.
class Session
{
public:
    /// `settings`: the snapshot the workers read (local-delivery rules); none gives an empty one.
    explicit Session(std::vector<std::string> options, const std::string &ip = address, uint16_t listen = port,
                     std::shared_ptr<Database::Snapshot> settings = nullptr)
    {
        if (settings) snapshot = std::move(settings);
        options.insert(options.begin(), {"--smtp-ip=" + ip, "--smtp-port=" + std::to_string(listen),
                                         "--smtp-secure-port=", "--smtp-threads=1", "--smtp-hostname=mx.kestrom.test"});
        config = build(options);
        pool = std::make_unique<Smtp::Pool>(Norvander::Event::MainLoop::instance(), nullptr, nullptr, nullptr, nullptr,
                                            *config, snapshot, mtas);
    }
    ~Session()
    {
        if (!pool) return;
        pool->stop();
        pool.reset();
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::shared_ptr<Database::Snapshot> snapshot = std::make_shared<Database::Snapshot>(Database::Records{});
    NoMtas mtas;
    std::unique_ptr<Smtp::Pool> pool;
};

/// A raw client: what it sends goes out as one packet; replies are read with a bound.
class Client
{
public:
    /// `source`: the local address to connect from, or null for any.
    explicit Client(const char *source = nullptr, const char *target = address, uint16_t to = port)
    {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        if (source != nullptr)
        {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, source, &local.sin_addr);
            if (bind(_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) return;
        }
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(to);
        inet_pton(AF_INET, target, &peer.sin_addr);
        connected = connect(_fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) == 0;
    }
    ~Client() { ::close(_fd); }

    void send(const std::string &text)
    {
        ASSERT_EQ(::send(_fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }

    /// Reads until `lines` complete lines came, the peer closed, or the time passed.
    std::string read(size_t lines, std::chrono::milliseconds within = 5000ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (count() < lines)
        {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd entry{_fd, POLLIN, 0};
            if (poll(&entry, 1, static_cast<int>(left.count())) != 1) break;
            char buffer[4096];
            ssize_t got = recv(_fd, buffer, sizeof buffer, 0);
            if (got <= 0)
            {
                closed = true;
                break;
            }
            _input.append(buffer, size_t(got));
        }
        std::string result;
        for (size_t i = 0; i < lines; ++i)
        {
            size_t end = _input.find('\n');
            if (end == std::string::npos) break;
            result += _input.substr(0, end + 1);
            _input.erase(0, end + 1);
        }
        return result;
    }
    /// The server closed without saying more.
    bool closedSilently(std::chrono::milliseconds within = 5000ms)
    {
        read(1, within);
        return closed && _input.empty();
    }

    int fd() const { return _fd; }

    bool connected = false;
    bool closed = false;

private:
    size_t count() const { return size_t(std::count(_input.begin(), _input.end(), '\n')); }
    int _fd;
    std::string _input;
};

inline const std::string greeting = "220 mx.kestrom.test Kestrom ESMTP\r\n";

} // namespace ReceiverTest
