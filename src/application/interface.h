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
 * Built, run and destroyed on the start thread. run() returns once the broker
 * has confirmed every record, and fails when it lost one.
 *
 * The command-line submission on the start thread (namespace `Cli`): `Interface`, built by `cli` when recipients or
 * `extract-recipients` are given, reads standard input on the main loop (an `IoWatcher` on descriptor 0; a regular
 * file works as well) into an `Smtp::Data` of at most 10 MiB (the decoder with `bareLf`; with `ignore-dot` the
 * bytes are kept as they are and one CR LF follows), makes an `Email::Received` of the text (x-ks- lines trusted),
 * adds "cli" (`MetaData` with `Arguments`, the command line with address user-info and "-password" values masked),
 * "envelope" (the `envelope` option, else Return-Path, From or Sender) and "recipient", and hands one record per
 * recipient argument, then per To, Cc and Bcc address, to its own `RabbitMQ::Publisher` (with its `Outboxes`,
 * `Watchers` and `Storage::Connection`) for the inbox queue; `run` returns once the publisher has ended, and fails
 * when the input was too large or unreadable, the store failed, or the broker lost a record.
 *
 * It links: email, mime, smtp, rabbitmq, storage, config.
 */
#include "foundation/event/handler.h"
#include "foundation/json/value.h"
#include "rabbitmq/parent.h"
#include "rabbitmq/publishoperation.h"
#include "storage/parent.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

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

namespace Smtp
{
class Data;
}

namespace Storage
{
class Connection;
}

namespace Cli
{

/**
 * Every command-line argument after the program's name as a JSON string, in
 * order, options included. Secrets are masked as the console masks the
 * configuration file (config/masking.h): the user-info of an address
 * ("amqp://user:secret@host/") and the list of a "hardcoded://" address become
 * "xxxx:xxxx", the value of an option whose key ends in "-password"
 * (also when abbreviated, or given as the next argument) "xxxxxxxx".
 */
class Arguments : public Norvander::JSON::Value
{
public:
    Arguments(int argc, const char *const *argv);
};

/**
 * How the program was called: "command" (the name it was called by, null when
 * there is none), "arguments" (the masked Arguments) and "user" (the login
 * name of the real user id, left out when the password database has none).
 */
class MetaData : public Norvander::JSON::Value
{
public:
    explicit MetaData(const Config::Cli &cli);
};

class Interface : private Norvander::Event::IoHandler,
                  private RabbitMQ::Parent,
                  private Storage::Parent,
                  private RabbitMQ::Caller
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
     * Reads the message and publishes its records; returns 0, also when the
     * input ended without an end line and nothing was published. Throws
     * std::runtime_error for a message that is too large or unreadable, a store
     * failure, or a record that the broker did not take.
     */
    int run();

private:
    void onReadable(int fd) override;
    /// The store failed: the run ends with "NoSQL error: " and the store's text.
    void onError(Storage::Connection *connection, const char *message) override;

    // What a hub does for consumers and deliveries: a submission has none.
    void reserve(int) override {}
    void emit(Threads::Worker *) override {}
    void emit(RabbitMQ::Handler *, std::shared_ptr<Email::Message> &&) override {}
    /// Publisher thread: the broker connection failed; the reason for the error of run().
    void report(const char *message) override;
    void finish() override {}

    // The outcome of each record, on the publisher thread (or where the publisher ends).
    void onPublished(RabbitMQ::PublishOperation *) override {}
    void onFailed(RabbitMQ::PublishOperation *) override { _lost.fetch_add(1); }

    /// Builds and publishes the records once the input is complete.
    void send();
    /// Ends reading: the loop then has nothing left to run.
    void stop();

    // First, so that they outlive the publisher, which reports into them while it ends.
    /// An error of a loop callback, thrown again once the loop has returned.
    std::exception_ptr _failure;
    /// Records handed to the publisher, and those it lost.
    size_t _handed = 0;
    std::atomic<size_t> _lost = 0;
    std::mutex _mutex;
    /// The broker's first complaint, guarded by the mutex.
    std::string _reason;

    Norvander::Event::MainLoop *_loop;
    std::unique_ptr<Norvander::Event::IoWatcher> _input;
    std::unique_ptr<Storage::Connection> _storage;
    std::unique_ptr<RabbitMQ::Outboxes> _outboxes;
    std::unique_ptr<RabbitMQ::Watchers> _watchers;
    std::unique_ptr<RabbitMQ::Publisher> _publisher;
    std::unique_ptr<Smtp::Data> _collector;
    const Config::Cli &_cli;
};

} // namespace Cli
