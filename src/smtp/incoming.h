#pragma once
#include "foundation/json/value.h"
#include "smtp/envelope.h"
#include "smtp/messagedata.h"
#include "smtp/recipients.h"

#include <memory>
#include <optional>
#include <string>

namespace Config
{
class SMTP;
}

namespace Smtp
{

class Command;

/**
 * One incoming transaction: the HELO name, the sender, the recipients and the
 * message text, and, once the text is complete, the building of one record per
 * recipient. The session that owns it receives every record through `Owner`.
 */
class Incoming
{
public:
    class Owner
    {
    public:
        /// An accepted record, to the recipient's queue.
        virtual void onReceived(size_t index, Recipient &recipient, Norvander::JSON::Value &record) = 0;
        /// A record of a transaction that was not accepted, to the refused queue.
        virtual void onRejected(size_t index, Norvander::JSON::Value &record) = 0;

    protected:
        ~Owner() = default;
    };

    explicit Incoming(const Config::SMTP &config);
    Incoming(const Incoming &) = delete;
    Incoming &operator=(const Incoming &) = delete;
    virtual ~Incoming() = default;

    /// Stores the sender of MAIL FROM (no address: the null sender); false for an invalid address.
    bool mailfrom(const Command &command);
    /// Ends the transaction; `full` forgets the HELO name too.
    void clear(bool full);

    /**
     * Builds the records of the collected message and hands each to the owner, in
     * RCPT TO order. False when the text is no message: then nothing is handed on.
     */
    bool send(Owner &owner, const Norvander::JSON::Value &connection, double now);

    std::string helo;
    bool hasHelo = false;
    std::optional<Envelope> envelope;
    Recipients recipients;
    Data data;
    /// A refused relay marked the transaction: every record goes to the refused queue.
    bool accepted = true;
    /// The text parsed as a message.
    bool parsed = false;

private:
    bool _strict;
};

} // namespace Smtp
