#include "rabbitmq/topology/broker.h"
#include "amqp/address.h"
#include "amqp/deferredconsumer.h"
#include "amqp/flags.h"
#include "amqp/message.h"
#include "fixtures/command.h"
#include "fixtures/rununtil.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace RabbitMQTest
{

Fixtures::RabbitMQ &node()
{
    auto &shared = Fixtures::RabbitMQ::instance();
    EXPECT_EQ(shared.error, "");
    return shared;
}

std::vector<std::string> ctl(const std::string &arguments)
{
    std::string command = Fixtures::RabbitMQ::script() + " ctl " + node().dir + " " + arguments;
    std::vector<std::string> lines;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    std::string line;
    for (int c = fgetc(pipe); c != EOF; c = fgetc(pipe))
    {
        if (c != '\n')
        {
            line.push_back(static_cast<char>(c));
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return lines;
}

std::vector<std::pair<std::string, size_t>> ready(const std::string &prefix)
{
    std::vector<std::pair<std::string, size_t>> result;
    std::string command = "/usr/bin/python3 " + std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/e2e-amqp.py count " +
                          node().url(false);
    std::vector<size_t> quorum;
    for (const auto &line : ctl("list_queues -q --no-table-headers name type messages_ready"))
    {
        auto second = line.rfind('\t');
        auto first = second == std::string::npos || second == 0 ? std::string::npos : line.rfind('\t', second - 1);
        if (first == std::string::npos || line.rfind(prefix, 0) != 0) continue;
        std::string name = line.substr(0, first);
        result.emplace_back(name, std::stoul(line.substr(second + 1)));
        if (line.compare(first + 1, second - first - 1, "quorum") != 0) continue;
        quorum.push_back(result.size() - 1);
        // the names hold spaces and parentheses: quoted for the shell
        std::string quoted = "'";
        for (char c : name)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += " " + quoted + "'";
    }
    if (quorum.empty()) return result;
    std::istringstream counts(Fixtures::run(command));
    for (size_t index : quorum)
    {
        std::string count;
        if (!std::getline(counts, count)) throw std::runtime_error("no count of queue " + result[index].first);
        result[index].second = std::stoul(count);
    }
    return result;
}

void removeParkingQueues()
{
    // a parking queue's name ends with its place in parentheses, as no queue of the topology does
    for (const auto &name : ctl("list_queues -q --no-table-headers name"))
    {
        if (name.find(" (") == std::string::npos) continue;
        EXPECT_EQ(node().ctl("delete_queue '" + name + "'"), 0) << name;
    }
}

int closedPort()
{
    return Fixtures::freePorts(1)[0];
}

Client::Client(const std::string &url) : LibEvHandler(own.loop())
{
    _connection = std::make_unique<AMQP::TcpConnection>(this, AMQP::Address(url));
    _channel = std::make_unique<AMQP::TcpChannel>(_connection.get());
    _channel->onError([this](const char *message) { _error = message; });
    _channel->onReady([this] { _ready = true; });
    // The set-up ends here, on this loop, which otherwise runs only in next(): the broker closes a connection whose
    // handshake took more than ten seconds, which the test's next steps (rabbitmqctl takes up to 20 s a call on a busy
    // machine) would overrun. The connection's own bound of the set-up ends the wait when the broker never answers.
    Fixtures::runUntil(
        own.loop(), [this] { return _ready || !_error.empty(); }, 120);
    EXPECT_EQ(_error, "");
}

Client::~Client()
{
    _channel.reset();
    // the loop runs out of watchers once the connection is gone
    if (_connection->close()) ev_run(own.loop(), 0);
    // the handler must outlive the connection's last report
    _connection.reset();
}

void Client::onError(AMQP::TcpConnection *, const char *message)
{
    _error = message;
}

void Client::consume(const std::string &queue)
{
    start(queue, AMQP::noack);
}

void Client::hold(const std::string &queue)
{
    start(queue, 0);
}

void Client::start(const std::string &queue, int flags)
{
    // what reaches the queue from now on is delivered, also while this loop stands
    bool started = false;
    _channel->consume(queue, "", flags)
        .onSuccess([&started](const std::string &) { started = true; })
        .onMessage([this](const AMQP::Message &message, uint64_t, bool)
                   { _bodies.emplace_back(message.body(), message.bodySize()); });
    EXPECT_TRUE(Fixtures::runUntil(
        own.loop(), [&] { return started || !_error.empty(); }, 120))
        << queue;
    EXPECT_EQ(_error, "") << queue;
}

bool Client::take(const std::string &queue, const std::string &exchange)
{
    bool started = false;
    _channel->removeQueue(queue);
    _channel->declareQueue(queue, AMQP::durable);
    _channel->bindQueue(exchange, queue, queue);
    _channel->consume(queue, "", AMQP::exclusive)
        .onSuccess([&started](const std::string &) { started = true; })
        .onMessage([this](const AMQP::Message &message, uint64_t, bool)
                   { _bodies.emplace_back(message.body(), message.bodySize()); });
    Fixtures::runUntil(
        own.loop(), [&] { return started || !_error.empty(); }, 120);
    return started;
}

void Client::publish(const std::string &exchange, const std::string &key, const std::string &body)
{
    EXPECT_TRUE(_channel->publish(exchange, key, body.data(), body.size()));
}

std::optional<std::string> Client::next(double seconds)
{
    ev_now_update(own.loop());
    ev_timer timer;
    bool expired = false;
    ev_timer_init(
        &timer, [](struct ev_loop *, ev_timer *timer, int) { *static_cast<bool *>(timer->data) = true; }, seconds, 0.);
    timer.data = &expired;
    ev_timer_start(own.loop(), &timer);
    while (_bodies.empty() && !expired && _error.empty())
        ev_run(own.loop(), EVRUN_ONCE);
    ev_timer_stop(own.loop(), &timer);
    EXPECT_EQ(_error, "");
    if (_bodies.empty()) return std::nullopt;
    std::string body = _bodies.front();
    _bodies.erase(_bodies.begin());
    return body;
}

} // namespace RabbitMQTest
