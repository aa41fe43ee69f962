#pragma once
// A broker client on a private libev loop that records what its connection reports.
#include "amqp/address.h"
#include "amqp/libevhandler.h"
#include "amqp/tcpconnection.h"
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace AmqpTransportTest
{

/// Hands the process's libssl to the AMQP library; the TLS tests call it first.
void enableTls();

/// connection.start as a real broker sent it, for the fake brokers.
inline std::string connectionStart()
{
    std::ifstream file(std::string(KESTROM_SOURCE_DIR) + "/tests/amqp/data/connection-start.bin", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

/// Runs `loop` until `done` holds or `seconds` passed; whether `done` held.
bool runUntil(struct ev_loop *loop, const std::function<bool()> &done, double seconds = 10);

class Client : public AMQP::LibEvHandler
{
public:
    std::vector<std::string> errors;
    int attached = 0, connected = 0, ready = 0, closed = 0, lost = 0, detached = 0, heartbeats = 0;
    uint16_t negotiated = 0;
    /// A trust store file loaded before the handshake (the owner that knows its broker's issuer).
    std::string trust;
    bool securing = true;
    /// Replaces the library's own check of the broker when set.
    std::function<bool(const SSL *)> secured;
    std::unique_ptr<AMQP::TcpConnection> connection;

    explicit Client(struct ev_loop *loop) : LibEvHandler(loop) {}
    ~Client() override;

    void connect(const std::string &url)
    {
        connection = std::make_unique<AMQP::TcpConnection>(this, AMQP::Address(url));
    }
    /// Connects and runs the loop until the connection is ready or failed; whether it is ready.
    bool open(const std::string &url);
    bool run(const std::function<bool()> &done, double seconds = 10) { return runUntil(loop(), done, seconds); }

    void onAttached(AMQP::TcpConnection *) override { ++attached; }
    void onConnected(AMQP::TcpConnection *) override { ++connected; }
    bool onSecuring(AMQP::TcpConnection *, SSL *ssl) override;
    bool onSecured(AMQP::TcpConnection *connection, const SSL *ssl) override
    {
        return secured ? secured(ssl) : LibEvHandler::onSecured(connection, ssl);
    }
    uint16_t onNegotiate(AMQP::TcpConnection *connection, uint16_t interval) override
    {
        negotiated = interval;
        return LibEvHandler::onNegotiate(connection, interval);
    }
    void onReady(AMQP::TcpConnection *) override { ++ready; }
    void onHeartbeat(AMQP::TcpConnection *) override { ++heartbeats; }
    void onError(AMQP::TcpConnection *, const char *message) override { errors.emplace_back(message); }
    void onClosed(AMQP::TcpConnection *) override { ++closed; }
    void onLost(AMQP::TcpConnection *) override { ++lost; }
    /// The descriptors the connection asked to watch, in order (flags 0 included).
    std::vector<std::pair<int, int>> monitored;
    void monitor(AMQP::TcpConnection *connection, int fd, int flags) override
    {
        monitored.emplace_back(fd, flags);
        LibEvHandler::monitor(connection, fd, flags);
    }
    void onDetached(AMQP::TcpConnection *connection) override
    {
        ++detached;
        LibEvHandler::onDetached(connection);
    }
};

} // namespace AmqpTransportTest
