#pragma once
/*
 * Submission from the command line: one message read from standard input is
 * published to the broker's inbox queue as one received-message record per
 * recipient (the recipients given as arguments, then with "extract-recipients"
 * those of its To, Cc and Bcc headers). This is how local programs hand mail to
 * the system without an SMTP connection. Nothing else of the server is built.
 *
 * Without "ignore-dot" the input is SMTP data: a line holding only "." (ended
 * by CR LF or by LF alone) ends it and the first dot of every other line that
 * starts with one is removed; input that ends without that line publishes
 * nothing. With "ignore-dot" the whole input is the message, byte for byte,
 * followed by one CR LF. A message may be at most 10 MiB.
 *
 * Built, run and destroyed on the start thread. The destructor waits until the
 * publisher has handed every record to the broker.
 */
#include "foundation/event/handler.h"
#include "rabbitmq/parent.h"
#include "storage/parent.h"

#include <exception>
#include <memory>

namespace Config
{
class File;
class Cli;
} // namespace Config

namespace Norvander::Event
{
class MainLoop;
class IoWatcher;
} // namespace Norvander::Event

namespace RabbitMQ
{
class Outboxes;
class Watchers;
class Publisher;
} // namespace RabbitMQ

namespace Storage
{
class Connection;
}

namespace Cli
{

class Collector;

class Interface : private Norvander::Event::IoHandler, private RabbitMQ::Parent, private Storage::Parent
{
public:
    /**
     * Builds the store connections and the publisher, checks the envelope and
     * recipient addresses and the inbox queue's name, and starts reading
     * standard input. Throws std::runtime_error with the operator's text.
     */
    explicit Interface(const Config::File &config);
    Interface(const Interface &) = delete;
    Interface &operator=(const Interface &) = delete;
    ~Interface() override;

    /**
     * Reads the message and hands its records to the publisher; returns 0, also
     * when the input ended without an end line and nothing was published. Throws
     * std::runtime_error for a message that is too large or a store failure.
     */
    int run();

private:
    void onReadable(int fd) override;
    /// The store failed: the run ends with "NoSQL error: " and the store's text.
    void onError(Storage::Connection *connection, const char *message) override;

    // The publisher's reports: a submission neither waits for nor reports confirmations.
    void reserve(int) override {}
    void emit(Threads::Worker *) override {}
    void emit(RabbitMQ::Handler *, std::shared_ptr<Email::Message> &&) override {}
    void report(const char *) override {}
    void finish() override {}

    /// Builds and publishes the records once the input is complete.
    void send();
    /// Ends reading: the loop then has nothing left to run.
    void stop();

    const Config::File &_config;
    Norvander::Event::MainLoop *_loop;
    std::unique_ptr<Norvander::Event::IoWatcher> _input;
    std::unique_ptr<Storage::Connection> _storage;
    std::unique_ptr<RabbitMQ::Outboxes> _outboxes;
    std::unique_ptr<RabbitMQ::Watchers> _watchers;
    std::unique_ptr<RabbitMQ::Publisher> _publisher;
    std::unique_ptr<Collector> _collector;
    const Config::Cli &_cli;
    /// An error of a loop callback, thrown again once the loop has returned.
    std::exception_ptr _failure;
};

} // namespace Cli
