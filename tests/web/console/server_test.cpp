// The management web server of a build without the console: what every request gets, its www log line, and how
// its thread ends.
#include "config/helpers.h"
#include "log/helpers.h"
#include "web/console/pool.h"
#include "web/console/server.h"

#include "config/web.h"
#include "log/files.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

namespace
{

constexpr const char *address = "127.0.111.1";
/// Where the test's connections come from, so that the log shows the peer and not the listener.
constexpr const char *client = "127.0.111.2";

/// One connection to the server: sends `request` and reads until the server closes (at most ten seconds). An
/// empty answer when the connection is refused.
std::string exchange(uint16_t port, const std::string &request, int *error = nullptr)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, client, &source.sin_addr);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source), 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    inet_pton(AF_INET, address, &target.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0)
    {
        if (error) *error = errno;
        ::close(fd);
        return "";
    }
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    std::string answer;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;)
    {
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

class Application : public Web::Owner
{
public:
    Log::Files &files() override { return _files; }

private:
    Log::Files _files;
};

struct Console : ::testing::Test
{
    ConfigTest::Build build;
    std::unique_ptr<Config::File> config = build({std::string("--www-ip=") + address});
    Application application;
    Web::Pool pool;

    std::unique_ptr<Web::Server> server()
    {
        return std::make_unique<Web::Server>(nullptr, &application, pool, config->web(), nullptr);
    }
};

TEST_F(Console, EveryRequestIs503AndLogged)
{
    const std::string body = Web::Server::unavailable;
    const struct
    {
        const char *what;
        std::string request;
        std::string logged;
    } cases[] = {
        {"a page", "GET /index.html?x=1 HTTP/1.1\r\nHost: console\r\n\r\n", "GET /index.html?x=1"},
        {"a head", "HEAD / HTTP/1.1\r\nHost: console\r\n\r\n", "UNKNOWN /"},
        {"a form",
         "POST /login HTTP/1.1\r\nHost: console\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 7\r\n\r\nuser=me",
         "POST /login"},
        {"a body of another kind", "PUT /x HTTP/1.0\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nhi",
         "PUT /x"},
        {"a WebSocket",
         "GET /log HTTP/1.1\r\nHost: console\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
         "GET /log"},
    };
    {
        auto console = server();
        ASSERT_EQ(console->port(), 8485) << "the default port";
        for (const auto &c : cases)
        {
            const std::string answer = exchange(console->port(), c.request);
            EXPECT_EQ(answer.rfind("HTTP/1.", 0), 0u) << c.what << ": " << answer;
            EXPECT_NE(answer.find(" 503 "), std::string::npos) << c.what << ": " << answer;
            EXPECT_NE(answer.find("connection: close\r\n"), std::string::npos) << c.what << ": " << answer;
            EXPECT_EQ(answer.substr(answer.size() - std::min(answer.size(), body.size())), body) << c.what;
        }
    }
    // the server's end closed its www log
    const auto lines = LogTest::lines(build.dir().path("www.log"));
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string &line = lines[i];
        EXPECT_EQ(line.rfind(std::string(client) + " [", 0), 0u) << cases[i].what << ": " << line;
        EXPECT_EQ(line.substr(line.find("] ") + 2), "(none) " + cases[i].logged) << cases[i].what;
    }
    const auto records = LogTest::records(build.dir().path("www.bin"));
    ASSERT_EQ(records.size(), std::size(cases));
    EXPECT_EQ(records[0].identifier(), 4001u);
    EXPECT_EQ(LogTest::texts(records[0])[0], client);
}

TEST_F(Console, StopJoinsAndClosesTheListener)
{
    auto console = server();
    EXPECT_TRUE(console->running());
    const uint16_t port = console->port();
    EXPECT_NE(exchange(port, "GET / HTTP/1.1\r\nHost: console\r\n\r\n").find(" 503 "), std::string::npos);
    console->stop();
    EXPECT_FALSE(console->running());
    int error = 0;
    EXPECT_EQ(exchange(port, "GET / HTTP/1.1\r\n\r\n", &error), "");
    EXPECT_EQ(error, ECONNREFUSED);
    // a second stop, and the destructor's, find nothing to do
    console->stop();
    console.reset();
}

TEST_F(Console, AnAddressInUseFailsTheConstruction)
{
    auto first = server();
    try
    {
        server();
        ADD_FAILURE() << "a second server on the same port";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "Could not listen on port 8485");
    }
    EXPECT_TRUE(first->running());
}

} // namespace
