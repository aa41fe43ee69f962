#pragma once
#include "dns/hostname.h"
#include "email/smarthost.h"
#include "result/internal.h"
#include "result/state.h"
#include "result/type.h"
#include "status/base/tags.h"

#include <cstddef>
#include <memory>

namespace Capacity
{
class Connection;
class Reduced;
} // namespace Capacity

namespace Norvander::Network
{
class TcpSocket;
}

namespace Responses
{
class Matches;
}

namespace Status
{
class MtaInfo;
class PipeOwner;
class PipePair;
} // namespace Status

namespace Smtp
{

class Answer;
class Client;
class Features;
class Multiline;

/**
 * What an outgoing SMTP session reports to, and what it reads of the
 * connection it makes: the sending MTA's facts, the pair of addresses, the
 * message's smarthost, the name the remote server should answer to, the
 * sending pair towards the domain group (with its response rules), the
 * connection limits of its capacity (read live), the tags and whether
 * STARTTLS must be skipped. A `Status::Pipe` is one.
 *
 * Every callback runs on the session's SMTP worker, with the session as its
 * first argument. After `onClosed` or `onLost` the sender deletes the session
 * and calls nothing on it; no callback deletes the sender. The context is set
 * on the main loop before the session exists and does not change while it
 * runs, except the tags, which the main loop replaces before it hands over
 * the next message.
 */
class Sender
{
public:
    Sender(const Sender &) = delete;
    Sender &operator=(const Sender &) = delete;
    /// Lowers the sending pair's count of live connections.
    virtual ~Sender();

    /// Ready for messages: after EHLO or HELO, STARTTLS and AUTH as they apply (also when STARTTLS was refused).
    virtual void onConnected(const Client *client, const Features &features) = 0;
    /// TLS is up; the certificate and cipher are read from the socket.
    virtual void onSecured(const Client *client, const Norvander::Network::TcpSocket *socket) = 0;
    /// The connection broke during the TLS handshake.
    virtual void onSecureFailed(const Client *client, const Norvander::Network::TcpSocket *socket) = 0;
    /// The final reply to the message data was 250.
    virtual void onConfirmedDelivery(const Client *client, const Multiline &reply) = 0;
    /// The final reply did not come and the connection flags count the message as delivered.
    virtual void onUnconfirmedDelivery(const Client *client) = 0;
    /// RSET was answered with 250.
    virtual void onReset(const Client *client) = 0;
    /// Connect failures, timeouts and losses, with a code of the result tables; `onLost` follows.
    virtual void onError(const Client *client, Result::State state, Result::Internal internal) = 0;
    /// A failure carrying the server's reply.
    virtual void onError(const Client *client, Result::State state, Result::Type type, const Multiline &reply) = 0;
    /// A failure with a text of `length` bytes, not terminated.
    virtual void onError(const Client *client, Result::State state, Result::Type type, const char *text,
                         size_t length) = 0;
    /// The message cannot be prepared now and is to be tried again in `seconds`.
    virtual void onReschedule(const Client *client, long seconds) = 0;
    /// Idle after a delivery: the next message may follow without RSET.
    virtual void onReusable(const Client *client) = 0;
    /// The message failed on a working connection; the sender answers with `reset` or `close`.
    virtual void onInvalid(const Client *client) = 0;
    /// The response rules that matched a reply the session did not expect; `matches` may be null.
    virtual void onPatterns(const Client *client, const Answer &answer,
                            const std::shared_ptr<const Responses::Matches> &matches) = 0;
    /// The first flood response that matched such a reply; called before `onPatterns`.
    virtual void onCapacity(const Client *client, const Answer &answer, const Capacity::Reduced *reduced) = 0;
    /// A close the sender asked for is complete.
    virtual void onClosed(Client *client) = 0;
    /// The connection ended in any other way.
    virtual void onLost(Client *client) = 0;

    const std::shared_ptr<Status::MtaInfo> &mtainfo() const { return _mtainfo; }
    /// Gives the local and the remote address and the remote IP's reverse name.
    Status::PipeOwner *mtaip() const { return _mtaip; }
    const Email::Smarthost &smarthost() const { return _smarthost; }
    /// The name under which the recipient domain knows the remote IP; its certificate must match it.
    const Norvander::Dns::Hostname &hostname() const { return _hostname; }
    Status::PipePair *mtadomaingroup() const { return _mtadomaingroup; }
    /// The pair's connection limits, timeouts, security and flags, which the main loop may change at any time.
    const Capacity::Connection &connection() const { return *_connection; }
    const Status::Tags &tags() const { return _tags; }
    /// A TLS handshake with this remote IP failed not long ago.
    bool nostarttls() const { return _nostarttls; }

protected:
    /// Raises the sending pair's count of live connections. Main loop.
    Sender(const std::shared_ptr<Status::MtaInfo> &mtainfo, Status::PipeOwner *mtaip, const Email::Smarthost &smarthost,
           const Norvander::Dns::Hostname &hostname, Status::PipePair *mtadomaingroup,
           const Capacity::Connection *connection, const Status::Tags &tags, bool nostarttls);

    /// The tags of the message about to be handed over. Main loop, before the hand-over.
    void tags(const Status::Tags &tags) { _tags = tags; }

private:
    std::shared_ptr<Status::MtaInfo> _mtainfo;
    Status::PipeOwner *_mtaip;
    Email::Smarthost _smarthost;
    Norvander::Dns::Hostname _hostname;
    Status::PipePair *_mtadomaingroup;
    const Capacity::Connection *_connection;
    Status::Tags _tags;
    bool _nostarttls;
};

} // namespace Smtp
