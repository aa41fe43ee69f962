#pragma once
// A server on the test's own loop with a handler that answers the scenarios,
// and the child processes (curl, openssl) and raw peers that talk to it.
#include "fixtures/rawclient.h"
#include "httpd/collector.h"
#include "httpd/connection.h"
#include "httpd/directory.h"
#include "httpd/features.h"
#include "httpd/header.h"
#include "httpd/server.h"
#include "httpd/variables.h"
#include "httpd/websocket.h"
#include "network/loop.h"
#include "openssl/sslcontext.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Testing
{

namespace Httpd = Norvander::Httpd;

// Writes to a peer that already closed must fail, not end the test binary.
inline const bool ignoredPipe = []
{
    signal(SIGPIPE, SIG_IGN);
    return true;
}();

/// Echoes every message back; records what the stream reported.
class Echo : public Httpd::Endpoint
{
public:
    void onMessage(Httpd::WebSocket *socket, const char *data, size_t size) override
    {
        messages.emplace_back(data, size);
        socket->frame(1, data, size, true);
    }
    void onPing(Httpd::WebSocket *) override { ++pings; }
    void onError(Httpd::WebSocket *, const char *message, const char *, size_t) override { errors.push_back(message); }
    void onClosed(Httpd::WebSocket *) override { ++closed; }
    std::vector<std::string> messages, errors;
    int pings = 0;
    int closed = 0;
};

class Site : public Httpd::Handler
{
public:
    Httpd::Pending *onFetch(Httpd::Connection *connection, const Httpd::Header &header) override
    {
        Httpd::Features features(header);
        std::string path = header.resource().path().data
                               ? std::string(header.resource().path().data, header.resource().path().size)
                               : "";
        if (path == "/hello")
            connection->response(features, 200, "text/plain", "hello", 5);
        else if (path == "/thread")
            connection->thread([connection, features]
                               { connection->response(features, 200, "text/plain", "worker", 6); });
        else if (path == "/thread-then-work")
        {
            // The handler goes on with work of its own after handing the answer to a worker.
            connection->thread([connection, features]
                               { connection->response(features, 200, "text/plain", "worker", 6); });
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        else if (path == "/later")
            later.push_back(std::make_unique<Later>(loop, connection, features, "later"));
        else if (directory && path.rfind("/files", 0) == 0)
        {
            std::string rest = header.resource().target + 6;
            auto cut = rest.find('?');
            if (cut != std::string::npos) rest.resize(cut);
            directory->process(connection, features, directory->fullpath(rest.data(), rest.size()));
        }
        else
            connection->close(features, 404, "");
        return nullptr;
    }
    Httpd::Pending *onSubmit(Httpd::Connection *connection, const Httpd::Header &header, const char *data,
                             size_t size) override
    {
        Httpd::Features features(header);
        std::string path(header.resource().path().data, header.resource().path().size);
        if (path == "/thread")
            connection->thread(
                [connection, features, text = "worker " + std::string(data, size)]
                { connection->response(features, 200, "application/octet-stream", text.data(), text.size()); });
        else
            connection->response(features, 200, "application/octet-stream", data, size);
        return nullptr;
    }
    Httpd::Pending *onSubmit(Httpd::Connection *connection, const Httpd::Header &header,
                             const Httpd::Variables &variables) override
    {
        std::string text;
        for (const auto &[name, value] : variables.map())
            text += name + "=" + value + ";";
        connection->response(Httpd::Features(header), 200, "text/plain", text.data(), text.size());
        return nullptr;
    }
    void onConnected(Httpd::Premature *) override { ++connections; }
    Httpd::Endpoint *onConnect(Httpd::Connection *, const Httpd::Header &) override { return &echo; }
    void onError(const Httpd::Premature *, const char *message) override { errors.push_back(message); }

    /// An answer given later from the loop, neither during the call nor by a worker.
    class Later : private Norvander::Event::TimerHandler
    {
    public:
        Later(Norvander::Event::Loop *loop, Httpd::Connection *connection, const Httpd::Features &features,
              std::string text)
            : _connection(connection), _features(features), _text(std::move(text)), _timer(loop, 0.05, 0, this)
        {
        }

    private:
        void onExpired() override { _connection->response(_features, 200, "text/plain", _text.data(), _text.size()); }
        Httpd::Connection *_connection;
        Httpd::Features _features;
        std::string _text;
        Norvander::Event::TimerWatcher _timer;
    };

    std::atomic<int> connections{0};
    std::vector<std::string> errors;
    Echo echo;
    Httpd::Directory *directory = nullptr;
    Norvander::Event::Loop *loop = nullptr;
    std::vector<std::unique_ptr<Later>> later;
};

/// A self-signed certificate for 127.0.0.1, made once per binary with openssl req.
inline const std::string &credentials()
{
    // the tests also leave their large bodies here, so the directory goes with the binary's end
    struct Directory
    {
        std::string path;
        ~Directory() { std::filesystem::remove_all(path); }
    };
    static Directory directory{
        []
        {
            char dir[] = "/tmp/kestrom-httpd-XXXXXX";
            if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
            std::string d = dir;
            std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 2 -keyout " + d +
                                  "/key.pem -out " + d + "/cert.pem >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
            return d;
        }()};
    return directory.path;
}

struct Output
{
    int status = -1;
    std::string out;
};

/// A shell command as a child process, waited for while the loop runs.
inline Output run(Loop &loop, const std::string &command, double seconds = 30)
{
    char name[] = "/tmp/kestrom-httpd-out-XXXXXX";
    int fd = mkstemp(name);
    pid_t pid = fork();
    if (pid == 0)
    {
        setpgid(0, 0);
        dup2(fd, 1);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fd);
    Output output;
    int status = 0;
    bool exited = false;
    bool done = loop.runUntil([&] { return exited = exited || waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (!done)
    {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    output.status = done && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream stream(name, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    output.out = text.str();
    unlink(name);
    return output;
}

/// A blocking loopback client, run on its own thread while the loop runs.
using Client = Fixtures::RawClient;

/// Runs `work` on a thread while the loop runs, until it is done.
inline bool alongside(Loop &loop, const std::function<void()> &work, double seconds = 30)
{
    std::atomic<bool> done{false};
    std::thread thread(
        [&]
        {
            work();
            done = true;
        });
    bool finished = loop.runUntil([&] { return done.load(); }, seconds);
    thread.join();
    return finished;
}

inline uint16_t listen(Httpd::Server &server, bool secure = false)
{
    if (!server.listen(Norvander::Dns::IpAddress("127.0.0.1"), 0, secure)) throw std::runtime_error("listen");
    return server.port(secure);
}

/// A plain server on the test's loop with the scenario handler.
class SiteTest : public ::testing::Test
{
protected:
    // Connections own themselves: the test ends when the last one is gone.
    void TearDown() override
    {
        EXPECT_TRUE(loop.runUntil([&] { return server.connections() == 0; }, 10));
    }
    SiteTest() { site.loop = &loop; }
    Loop loop;
    Site site;
    Httpd::Server server{&loop, nullptr, &site, 0};
    uint16_t port = listen(server);
};

} // namespace Testing
