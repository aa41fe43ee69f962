/*
 * Runs a web server and its loop on a thread of their own, and reads WebSocket frames over a plain
 * blocking socket on another. The server's objects live on its thread's stack and are reached from
 * outside through atomic pointers, which are set before the port is published. The client sends
 * its upgrade request while it is being constructed, then its thread does the reading and leaves
 * its results in two atomics. Both destructors first make their thread's blocking call return and
 * then join it.
 */
#pragma once
// What the benchmarks that stream to browsers share: a web server on its own loop and thread whose upgrades go to
// the endpoints a factory makes, and a browser that reads as fast as it can, counts the complete messages and
// answers every ping.
#include "dns/ipaddress.h"
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "httpd/handler.h"
#include "httpd/server.h"
#include "httpd/websocket.h"

#include <ev.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace Bench
{

// The constructor returns once the server listens, so `port` can be used at once.
class WebSite : public Norvander::Httpd::Handler, private Norvander::Event::SyncHandler
{
public:
    using Factory = std::function<Norvander::Httpd::Endpoint *(const Norvander::Httpd::Header &)>;

    /// Listens on a free port of 127.0.0.1; `make` runs on the server's thread for every upgrade.
    explicit WebSite(Factory make) : _make(std::move(make))
    {
        _thread = std::thread(
            [this]
            {
                Norvander::Event::ThreadLoop loop;
                Norvander::Httpd::Server server(&loop, nullptr, this, 0);
                server.listen(Norvander::Dns::IpAddress("127.0.0.1"), 0, false);
                Norvander::Event::SyncWatcher stop(&loop, this);
                // Both pointers are stored before `port`: the constructor waits for the port
                // alone, so the destructor finds them set.
                _stop = &stop;
                _loop = &loop;
                port = server.port(false);
                // Blocks until onSynchronize breaks the loop; the watcher, the server and the loop
                // are then destroyed in that order, on the thread that used them.
                ev_run(loop.loop(), 0);
                _stop = nullptr;
            });
        while (port == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~WebSite() override
    {
        // ev_break has to run on the loop's own thread, so the destructor only signals the
        // watcher. The join comes before the members go, as the thread still uses them.
        _stop.load()->synchronize();
        _thread.join();
    }
    Norvander::Httpd::Endpoint *onConnect(Norvander::Httpd::Connection *,
                                          const Norvander::Httpd::Header &header) override
    {
        return _make(header);
    }

    // 0 until the server listens.
    std::atomic<uint16_t> port{0};

private:
    void onSynchronize() override { ev_break(_loop.load()->loop(), EVBREAK_ALL); }

    Factory _make;
    std::thread _thread;
    // These point into the server thread's stack and hold only while its loop runs.
    std::atomic<Norvander::Event::SyncWatcher *> _stop{nullptr};
    std::atomic<Norvander::Event::Loop *> _loop{nullptr};
};

/// A browser that reads as fast as it can, counts the complete messages (final frames of data) and answers pings.
class Reader
{
public:
    explicit Reader(uint16_t port, const std::string &target = "/")
    {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &in.sin_addr);
        if (connect(_fd, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0) throw std::runtime_error("connect");
        const std::string head = "GET " + target +
                                 " HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        (void)::write(_fd, head.data(), head.size());
        _thread = std::thread([this] { run(); });
    }
    ~Reader()
    {
        _stop = true;
        // Wakes a read that would otherwise wait on a quiet connection. The descriptor is closed
        // only after the join, so its number cannot be reused under the reading thread.
        shutdown(_fd, SHUT_RDWR);
        _thread.join();
        close(_fd);
    }
    std::atomic<uint64_t> messages{0};
    // Set once the blank line after the upgrade's answer is read; it stays set when the connection
    // ends.
    std::atomic<bool> open{false};

private:
    /// A masked pong with the ping's payload (at most 125 bytes, as every control frame).
    void pong(const char *payload, size_t size)
    {
        // 0x8a is the final bit with opcode 10, and 0x80 the mask bit beside the length: a payload
        // of 4 bytes gives 0x84 and a frame of 10 bytes.
        std::string frame = {static_cast<char>(0x8a), static_cast<char>(0x80 | size), 0, 0, 0, 0};
        frame.append(payload, size);
        (void)::write(_fd, frame.data(), frame.size());
    }
    void run()
    {
        std::string input;
        bool head = true;
        char chunk[65536];
        while (!_stop)
        {
            ssize_t n = ::read(_fd, chunk, sizeof chunk);
            if (n <= 0) return;
            input.append(chunk, static_cast<size_t>(n));
            size_t at = 0;
            if (head)
            {
                const size_t end = input.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                // Bytes behind the blank line are already frames and are parsed in this same pass.
                at = end + 4;
                head = false;
                open = true;
            }
            for (;;)
            {
                // Each break leaves `at` on the start of an incomplete frame, which is parsed
                // again from its first byte after the next read.
                if (input.size() - at < 2) break;
                const auto b0 = static_cast<unsigned char>(input[at]);
                uint64_t length = static_cast<unsigned char>(input[at + 1]) & 0x7f;
                size_t header = 2;
                if (length == 126)
                {
                    if (input.size() - at < 4) break;
                    // Big-endian: 0x01 0x00 is 256.
                    length =
                        (static_cast<unsigned char>(input[at + 2]) << 8) | static_cast<unsigned char>(input[at + 3]);
                    header = 4;
                }
                else if (length == 127)
                {
                    if (input.size() - at < 10) break;
                    length = 0;
                    for (int i = 0; i < 8; ++i)
                        length = (length << 8) | static_cast<unsigned char>(input[at + 2 + i]);
                    header = 10;
                }
                if (input.size() - at < header + length) break;
                // Opcodes from 8 up are control frames. A message split into 0x01, 0x00 and 0x80
                // counts once, at its last frame.
                if ((b0 & 0x80) && (b0 & 0x0f) < 8) messages.fetch_add(1, std::memory_order_relaxed);
                if ((b0 & 0x0f) == 9) pong(input.data() + at + header, length);
                at += header + length;
            }
            // Erasing once per chunk, not per frame, moves the remaining bytes only once.
            input.erase(0, at);
        }
    }
    int _fd;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

} // namespace Bench
