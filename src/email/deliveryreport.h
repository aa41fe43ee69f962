#pragma once
#include "foundation/json/value.h"
#include "mime/object.h"

#include <memory>
#include <string>
#include <vector>

namespace Norvander::Dns
{
class Hostname;
}

namespace Norvander::Mail
{
class Message;
}

namespace Status
{
class MtaInfo;
}

namespace Email
{

class Address;
class Dsn;
class JsonAddress;
class Message;

/**
 * Delivery status notifications: a multipart/report of an explanation for
 * people, the machine-readable status fields and, when it is at hand, the
 * reported message or its header. A notification is an outgoing record like
 * any other, without an envelope sender and with "dsn" asking for none, so that
 * it never causes another one. Built on the SMTP worker that reports on an
 * outgoing message or that received the message; each object is complete when
 * its constructor returns, and nothing is shared with other threads.
 */

/// The "Action:" of a notification.
enum class Action
{
    Delivered = 0,
    Failed = 1,
    Relayed = 2,
};

/// {"notify": "NEVER"}: the "dsn" of every notification.
class NoDSN : public Norvander::JSON::Value
{
public:
    NoDSN();
};

/// One recipient of received mail that a notification lists; the caller keeps the address alive.
struct DeliveryRecipient
{
    const Address *address;
    /// The recipient's ORCPT, with or without its address type; null when none was given.
    const char *orcpt = nullptr;
};
using DeliveryRecipients = std::vector<DeliveryRecipient>;

/// The explanation part, text/plain.
class DeliveryExplanation : public Norvander::Mime::Object
{
public:
    /// For the recipient of an outgoing message.
    DeliveryExplanation(Action action, const JsonAddress &recipient);
    /// For the listed recipients of received mail, all delivered.
    explicit DeliveryExplanation(const DeliveryRecipients &recipients);
    ~DeliveryExplanation() override = default;

private:
    void fill(bool international);

    std::string _text;
};

/// The status part, message/delivery-status or message/global-delivery-status.
class DeliveryStatus : public Norvander::Mime::Object
{
public:
    /// The fields of the result that ended the message; `reporting` is the reporting MTA.
    DeliveryStatus(const std::shared_ptr<Message> &message, const Norvander::Dns::Hostname &reporting, Action action,
                   const Norvander::JSON::Value &result);
    /// One recipient of an outgoing message; `code` and `description` may be null.
    DeliveryStatus(const Dsn &options, const Norvander::Dns::Hostname &reporting,
                   const Norvander::Dns::Hostname &remote, const JsonAddress &recipient, Action action,
                   const char *code, const char *status, const char *description, long time);
    /// The listed recipients of received mail; `envid` may be null.
    DeliveryStatus(const Norvander::Dns::Hostname &reporting, const char *envid, const DeliveryRecipients &recipients,
                   long time);
    ~DeliveryStatus() override = default;

private:
    struct Values;
    DeliveryStatus(const std::shared_ptr<Message> &message, const Norvander::Dns::Hostname &reporting, Action action,
                   const Values &values);
    void fill(bool international);

    std::string _text;
};

/// The reported message as a whole, message/rfc822 or message/global.
class DeliveryOriginal : public Norvander::Mime::Object
{
public:
    explicit DeliveryOriginal(const Norvander::Mime::Object *message);
    ~DeliveryOriginal() override = default;

private:
    std::string _bytes;
};

/// The header of the reported message, text/rfc822-headers or message/global-headers.
class DeliveryHeaders : public Norvander::Mime::Object
{
public:
    explicit DeliveryHeaders(const Norvander::Mime::Object *message);
    ~DeliveryHeaders() override = default;

private:
    std::string _bytes;
};

/// One notification, as the record to publish with a dsn routing key.
class DeliveryReport
{
public:
    /**
     * The outcome of an outgoing message: `result` is the JSON of the result that
     * ended it, `mta` the MTA that sent or last tried it (null: a notification
     * without sender address and reporting MTA), `loaded` its loaded body or null.
     * Throws the host-name error of an "mta" that is no host name and the MIME
     * layer's errors.
     */
    DeliveryReport(const std::shared_ptr<Message> &message, const std::shared_ptr<Status::MtaInfo> &mta,
                   const Norvander::JSON::Value &result, const Norvander::Mail::Message *loaded);
    /**
     * The success notification of received mail accepted at `time`; `envid` may
     * be null, `full` sends the whole message rather than its header.
     */
    DeliveryReport(long time, const std::shared_ptr<Status::MtaInfo> &mta, const Address &sender, const char *envid,
                   bool full, const DeliveryRecipients &recipients, const Norvander::Mime::Object *received);
    DeliveryReport(const DeliveryReport &) = delete;
    DeliveryReport &operator=(const DeliveryReport &) = delete;
    virtual ~DeliveryReport() = default;

    const Norvander::JSON::Value &record() const { return _record; }

private:
    Norvander::JSON::Value _record;
};

} // namespace Email
