#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Config
{
class SMTP;
}

namespace Email
{
class Deliverable;
}

namespace Norvander::JSON
{
class Value;
}

namespace Threads
{
class Context;
}

namespace Smtp
{

class Sender;

/**
 * One outgoing SMTP session as the pipe that owns it drives it: hand it one
 * message at a time, reset or close it, tell it about idle periods, and read
 * what it sent. `Smtp::Client` is the one kind of session; the SMTP layer
 * installs the factory that makes it, so the delivery state opens sessions
 * without linking that layer.
 *
 * A session lives on one SMTP worker: it is made, called and deleted there
 * only, and it reports through its `Smtp::Sender`. Its owner deletes it after
 * `onClosed` or `onLost` and never before.
 */
class Session
{
public:
    /// Makes sessions; installed once by the SMTP layer before the first pipe connects, and never removed.
    class Factory
    {
    public:
        /// Called on the worker of `context`; the session connects at once and reports to `sender`.
        virtual std::unique_ptr<Session> create(Threads::Context *context, const Config::SMTP &config,
                                                Sender *sender) const = 0;

    protected:
        ~Factory() = default;
    };

    /// The factory must outlive every session it makes. Any thread.
    static void install(const Factory *factory) { slot().store(factory, std::memory_order_release); }
    /// Null before the SMTP layer installed its factory.
    static const Factory *factory() { return slot().load(std::memory_order_acquire); }

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    /// Releases the socket and the message in hand; reports nothing.
    virtual ~Session() = default;

    /// Starts one message; false, and nothing done, unless the session is idle.
    virtual bool send(const Email::Deliverable &deliverable) = 0;
    /// Sends RSET; `onReset` follows the 250 reply.
    virtual void reset() = 0;
    /// Ends the session (QUIT when idle); `onClosed` follows.
    virtual void close() = 0;
    /// The connection is idle for an unknown time.
    virtual void idle() = 0;
    /// The connection is idle and the next message follows in `seconds`.
    virtual void idle(double seconds) = 0;

    /// Messages started on this connection.
    virtual uint64_t messages() const = 0;
    /// Everything written on this connection.
    virtual uint64_t bytes() const = 0;
    /// The size of the last message's data.
    virtual uint64_t dataBytes() const = 0;
    /// "cram-md5", "login" or "plain", null without AUTH.
    virtual const Norvander::JSON::Value &authentication() const = 0;
    /// The first word of the server's greeting, empty before the greeting.
    virtual const std::string &greeting() const = 0;
    /// Whether the socket runs TLS.
    virtual bool secure() const = 0;

protected:
    Session() = default;

private:
    static std::atomic<const Factory *> &slot()
    {
        static std::atomic<const Factory *> installed{nullptr};
        return installed;
    }
};

} // namespace Smtp
