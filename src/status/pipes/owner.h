#pragma once
/*
 * What a connection (`Pipe`) reaches above it, each an interface that the higher role implements, so that the
 * connections link none of the roles that own them: `PipeOwner` (the sending MTA towards the remote IP that made
 * the connection and hears its reports: `MtaIp`), `PipePair` (the pair of that MTA with the domain group, whose
 * limits the connection keeps and whose flood reduction it triggers: `MtaDomainGroup`) and `PipeRoot` (the
 * delivery state's connection count and settings saver: `Root`).
 */
#include <cstdint>
#include <memory>

namespace Capacity
{
class Connection;
}

namespace Database
{
class Saver;
}

namespace Email
{
class Deliverable;
class Smarthost;
} // namespace Email

namespace Norvander::Dns
{
class Hostname;
class IpAddress;
} // namespace Norvander::Dns

namespace Norvander::JSON
{
class Value;
}

namespace Result
{
class Failure;
}

namespace Smtp
{
class Connections;
}

namespace Status
{

class Certificate;
class Cipher;
class DomainGroup;
class Pipe;
class Pipes;
class Pool;
class Tags;

/// The sending MTA towards one remote IP as its connections see it. Main loop.
class PipeOwner
{
public:
    PipeOwner(const PipeOwner &) = delete;
    PipeOwner &operator=(const PipeOwner &) = delete;

    /// The local and the remote address of its connections; the reverse name of the remote one.
    virtual const Norvander::Dns::IpAddress &from() const = 0;
    virtual const Norvander::Dns::IpAddress &to() const = 0;
    virtual std::shared_ptr<const Norvander::Dns::Hostname> reverse() const = 0;
    /// Its connections, which count those closing.
    virtual Pipes &pipes() = 0;
    /// Whether its MTA may send the message (by the message's addresses or pool).
    virtual bool usable(const Email::Deliverable &deliverable, bool check) const = 0;
    /// A TLS handshake with the remote IP failed not long ago, so a new connection skips STARTTLS.
    virtual bool nostarttls(const Email::Smarthost &smarthost) const = 0;

    /// The connections' reports. `host` is the name the connection was opened for, `tls` whether STARTTLS was
    /// offered or the connection is encrypted, `seconds` how long the TLS facts stay valid.
    virtual void onConnected(Pipe *pipe, const Tags &tags, const Norvander::Dns::Hostname &host, bool tls,
                             const std::shared_ptr<const Certificate> &certificate,
                             const std::shared_ptr<const Cipher> &cipher, long seconds) = 0;
    /// The connection is idle and asks for work; may hand it the next message.
    virtual void onIdle(Pipe *pipe, const Tags &tags) = 0;
    virtual void onDelivered(Pipe *pipe, const Tags &tags, uint64_t count) = 0;
    /// The connection started further messages of the run it was handed.
    virtual void onStarted(const Tags &tags, uint64_t count) = 0;
    virtual void onError(Pipe *pipe, const Tags &tags, const std::shared_ptr<const Result::Failure> &failure) = 0;
    /// The connection is gone or closing; the pipe is no longer listed afterwards.
    virtual void onLost(Pipe *pipe, const Tags &tags) = 0;

protected:
    PipeOwner() = default;
    ~PipeOwner() = default;
};

/// The pair of a sending MTA with a domain group as its connections and their SMTP sessions see it.
class PipePair
{
public:
    PipePair(const PipePair &) = delete;
    PipePair &operator=(const PipePair &) = delete;

    /// The connection limits, timeouts, security and flags in force, which the main loop may change at any time.
    virtual const Capacity::Connection &connection() const = 0;
    /// A connection of this pair was made (+1) or destroyed (-1); any thread of the pair's connections.
    virtual void live(int delta) = 0;
    /// A connection matched the flood response `id`. Main loop.
    virtual void reduce(uint32_t id, int code, const Norvander::JSON::Value &text) = 0;
    /// What the session reads: the MTA's local address, its pool and the domain group.
    virtual const Norvander::Dns::IpAddress &from() const = 0;
    virtual Pool *pool() const = 0;
    virtual DomainGroup *domaingroup() const = 0;

protected:
    PipePair() = default;
    ~PipePair() = default;
};

/// The delivery state as its connections see it. Main loop.
class PipeRoot
{
public:
    PipeRoot(const PipeRoot &) = delete;
    PipeRoot &operator=(const PipeRoot &) = delete;

    /// The count of SMTP connections, null when none is kept.
    virtual Smtp::Connections *connections() const = 0;
    /// Where the actions of the response rules store what they change.
    virtual Database::Saver *saver() = 0;

protected:
    PipeRoot() = default;
    ~PipeRoot() = default;
};

} // namespace Status
