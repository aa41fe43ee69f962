#pragma once
/*
 * The console's live events of SMTP sessions that only the SMTP code sends: an incoming connection, the end of a
 * wait, a failed connect, an idle outgoing connection, the preview of a message ("email"), and the conversation of
 * a connection ("connect" of an outgoing one, "received", "sent", "closed", "lost"). They are built only when a spy
 * follows the session.
 */
#include "status/monitors/events.h"

#include <string_view>

namespace Norvander::Mail
{
class Message;
}

namespace Status
{
class Tags;
}

namespace Events
{

/// "connect": an outgoing connection starts, "from" the local side, "to" the remote one.
class Connect : public Message
{
public:
    /// {"ip": the address as text, "hostname": the name in UTF-8 form, null without one}.
    class Address : public Norvander::JSON::Value
    {
    public:
        Address(const Norvander::Dns::IpAddress &ip, const Norvander::Dns::Hostname *hostname);
    };

    Connect(const Address &from, const Address &to);
    ~Connect() override;
};

/// "received": "message", one reply line of the remote server. A listener that falls behind may drop it.
class Received : public Message
{
public:
    explicit Received(std::string_view line);
    ~Received() override;
    bool skippable() const override;
};

/// "sent": "message", the bytes of one write. A listener that falls behind may drop it.
class Sent : public Message
{
public:
    explicit Sent(std::string_view data);
    ~Sent() override;
    bool skippable() const override;
};

/// "closed": the connection ended in order.
class Closed : public Message
{
public:
    Closed();
    ~Closed() override;
};

/// "lost": the connection broke.
class Lost : public Message
{
public:
    Lost();
    ~Lost() override;
};

/// "connect" of an incoming connection: "from" the client's address text, "to" ours.
class Accepted : public Message
{
public:
    Accepted(const Norvander::Dns::IpAddress &from, const Norvander::Dns::IpAddress &to);
    ~Accepted() override;
};

/// "timeout": the server did not answer in time.
class Timeout : public Message
{
public:
    Timeout();
    ~Timeout() override;
};

/// "failure": the connection could not be made.
class Failure : public Message
{
public:
    Failure();
    ~Failure() override;
};

/// "idle": the connection waits for a message; "duration" the seconds until the next one, when it is planned.
class Idle : public Message
{
public:
    Idle();
    explicit Idle(double duration);
    ~Idle() override;
};

/**
 * "email": what the message shows its reader: "subject", "html" and "text" when it has them, "from" a mailbox
 * {"name", "address"}, and "to", "cc", "bcc", "replyto" each a list of mailboxes when not empty (the members of
 * groups too; a field that does not parse adds none). An outgoing message adds "tags" when it has some. A listener
 * that falls behind may drop it.
 */
class Email : public Message
{
public:
    explicit Email(const Norvander::Mail::Message &message);
    Email(const Norvander::Mail::Message &message, const Status::Tags &tags);
    ~Email() override;
    bool skippable() const override;
};

} // namespace Events
