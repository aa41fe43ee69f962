#include "email/deliveryreport.h"

#include "dns/hostname.h"
#include "email/address.h"
#include "email/dsn.h"
#include "email/jsonaddress.h"
#include "email/message.h"
#include "foundation/toolbox/datetime.h"
#include "mail/message.h"
#include "mime/address.h"
#include "mime/capabilities.h"
#include "mime/datetime.h"
#include "mime/randomboundary.h"
#include "mime/randomid.h"
#include "status/mtas/mtainfo.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Email
{

namespace
{

using Encoding = Norvander::Mime::ContentTransferEncoding;

const Norvander::Mime::Header blank;
const Norvander::Dns::Hostname nohost;

bool eightbit(const char *text)
{
    if (text == nullptr) return false;
    for (; *text != '\0'; ++text)
        if ((static_cast<unsigned char>(*text) & 0x80) != 0) return true;
    return false;
}

bool international(const Norvander::Dns::Hostname &name)
{
    return name.utf8() != nullptr && name.ascii() != nullptr && strcasecmp(name.utf8(), name.ascii()) != 0;
}

/// A status value from outside (an address, an envelope id, a remote answer) on one line: it adds no field.
std::string field(const char *text)
{
    std::string result(text == nullptr ? "" : text);
    std::replace_if(
        result.begin(), result.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return result;
}

/// The receiving server's name from its greeting, which it chose: one that is no host name is left out (no
/// Remote-MTA) rather than losing the notification.
Norvander::Dns::Hostname remoteName(const char *text)
{
    try
    {
        return Norvander::Dns::Hostname(text);
    }
    catch (const std::exception &)
    {
        return {};
    }
}

std::string date(long time)
{
    return Norvander::Mime::DateTime(static_cast<time_t>(time)).str(true);
}

const char *text(Action action)
{
    switch (action)
    {
    case Action::Delivered:
        return "delivered";
    case Action::Relayed:
        return "relayed";
    default:
        return "failed";
    }
}

/// The last result appended decides: a success is delivered when the next hop took the DSN request.
Action action(const Message &message)
{
    if (!message.results.delivered()) return Action::Failed;
    return message.results.relayed() ? Action::Delivered : Action::Relayed;
}

/// "Original-Recipient" from an ORCPT that parses strictly (behind its address type, when it has one).
std::string original(const char *orcpt, bool &intl)
{
    if (orcpt == nullptr) return {};
    const char *semicolon = strrchr(orcpt, ';');
    const char *start = semicolon == nullptr ? orcpt : semicolon + 1;
    try
    {
        Norvander::Mime::Address address(start, strlen(start), true);
        intl = intl || address.international;
        return std::string("Original-Recipient: ") + (address.international ? "utf-8" : "rfc822") + ";" + address.utf8 +
               "\n";
    }
    catch (const std::exception &)
    {
        // an unreadable ORCPT is left out; the notification is still whole
        return {};
    }
}

std::string reportingFields(const char *envid, const Norvander::Dns::Hostname &reporting)
{
    std::string result;
    if (envid != nullptr) result += "Original-Envelope-Id: " + field(envid) + "\n";
    if (reporting.utf8() != nullptr && *reporting.utf8() != '\0')
        result += std::string("Reporting-Mta: dns; ") + reporting.utf8() + "\n";
    return result;
}

/// A leaf of the report: its content type, the encoding when one is written, and its text.
void leaf(Norvander::Mime::Object &part, const char *type, const char *encoding, const std::string &data, bool eight)
{
    part.header.set("Content-Type", type);
    if (encoding != nullptr) part.header.set("Content-Transfer-Encoding", encoding);
    part.body.assign(data.data(), data.size(), eight ? Encoding::EightBit : Encoding::SevenBit);
}

/// The report message with its header and parts; returns its text.
std::string compose(const std::shared_ptr<Status::MtaInfo> &mta, const std::string &to, const char *datename, long time,
                    const std::vector<std::shared_ptr<Norvander::Mime::Object>> &parts)
{
    Norvander::Mime::Object report{Norvander::Mime::Body(&blank, nullptr, 0)};
    Norvander::Mime::Header &header = report.header;
    if (mta != nullptr) header.set("from", mta->postmaster());
    header.set("to", to.c_str());
    header.set("subject", "Delivery Status Notification");
    header.set(datename, Norvander::Mime::DateTime(static_cast<time_t>(time)));
    header.set("message-id", static_cast<const std::string &>(Norvander::Mime::RandomID()).c_str());
    // a MIME message without it is not one for strict readers
    header.set("MIME-Version", "1.0");
    std::string type = "multipart/report; report-type=delivery-status; boundary=\"" +
                       static_cast<std::string>(Norvander::Mime::RandomBoundary()) + "\"";
    header.set("Content-Type", type.c_str());
    for (const auto &part : parts)
    {
        part->body.depth = 1;
        report.body.parts.push_back(part);
    }
    return report.str(true);
}

Norvander::JSON::Value record(const std::shared_ptr<Status::MtaInfo> &mta, const Norvander::JSON::Value &recipient,
                              const std::string &mime)
{
    // deep copies: the record goes to a publisher thread while the message and the MTA facts live on
    Norvander::JSON::Value result(fjson_type_object);
    result.set("ips", mta != nullptr ? mta->addresses().clone(true) : Norvander::JSON::Value(fjson_type_array));
    result.set("recipient", recipient.clone(true));
    result.set("mime", Norvander::JSON::Value(mime));
    result.set("dsn", NoDSN());
    return result;
}

const Norvander::Dns::Hostname &reporting(const std::shared_ptr<Status::MtaInfo> &mta)
{
    return mta != nullptr ? mta->hostname() : nohost;
}

} // namespace

NoDSN::NoDSN() : Norvander::JSON::Value(fjson_type_object)
{
    set("notify", Norvander::JSON::Value("NEVER"));
}

DeliveryExplanation::DeliveryExplanation(Action action, const JsonAddress &recipient)
    : Norvander::Mime::Object(Norvander::Mime::Body(&blank, nullptr, 0))
{
    bool intl = false;
    if (recipient.null())
        _text = "Your message could not be delivered. The address is missing.";
    else if (!recipient.valid())
    {
        _text = "Your message to " + field(recipient.raw()) + " could not be delivered. The address is malformed.";
        intl = eightbit(recipient.raw());
    }
    else
    {
        intl = recipient.international();
        _text = "Your message to " + recipient.utf8();
        switch (action)
        {
        case Action::Failed:
            _text += " could not be delivered.";
            break;
        case Action::Relayed:
            _text += " has successfully been relayed. However, the mail system to which it was relayed does not "
                     "guarantee that it was actually placed in the inbox.";
            break;
        case Action::Delivered:
            _text += " has been delivered.";
            break;
        }
    }
    _text += "\n\n";
    fill(intl);
}

DeliveryExplanation::DeliveryExplanation(const DeliveryRecipients &recipients)
    : Norvander::Mime::Object(Norvander::Mime::Body(&blank, nullptr, 0))
{
    bool intl = false;
    _text = "Your message to the following recipients has been delivered:\n\n";
    for (const DeliveryRecipient &recipient : recipients)
    {
        intl = intl || recipient.address->international();
        _text += recipient.address->utf8() + "\n";
    }
    _text += "\n";
    fill(intl);
}

void DeliveryExplanation::fill(bool international)
{
    leaf(*this, international ? "text/plain; charset=utf-8" : "text/plain; charset=us-ascii",
         international ? "8bit" : "7bit", _text, international);
}

/// What a result says, with the defaults of the action.
struct DeliveryStatus::Values
{
    Values(const Norvander::JSON::Value &result, Action action)
        : remote(remoteName(result["mta"].c_str())),
          time(static_cast<long>(std::floor(Norvander::Toolbox::DateTime(result["time"].c_str()).time())))
    {
        auto value = result["description"];
        if (value.type() != fjson_type_null) description = value.str();
        value = result["status"];
        status = value.boolean() ? value.str() : action == Action::Failed ? "5.0.0" : "2.0.0";
        value = result["code"];
        code = value.boolean() ? value.str() : action == Action::Failed ? "554" : "250";
        hasDescription = result["description"].type() != fjson_type_null;
    }

    Norvander::Dns::Hostname remote;
    long time;
    std::string description, status, code;
    bool hasDescription = false;
};

DeliveryStatus::DeliveryStatus(const std::shared_ptr<Message> &message, const Norvander::Dns::Hostname &reporting,
                               Action action, const Norvander::JSON::Value &result)
    : DeliveryStatus(message, reporting, action, Values(result, action))
{
}

DeliveryStatus::DeliveryStatus(const std::shared_ptr<Message> &message, const Norvander::Dns::Hostname &reporting,
                               Action action, const Values &values)
    : DeliveryStatus(message->dsn, reporting, values.remote, message->recipient, action, values.code.c_str(),
                     values.status.c_str(), values.hasDescription ? values.description.c_str() : nullptr, values.time)
{
}

DeliveryStatus::DeliveryStatus(const Dsn &options, const Norvander::Dns::Hostname &reporting,
                               const Norvander::Dns::Hostname &remote, const JsonAddress &recipient, Action action,
                               const char *code, const char *status, const char *description, long time)
    : Norvander::Mime::Object(Norvander::Mime::Body(&blank, nullptr, 0))
{
    bool intl = international(reporting) || international(remote) || eightbit(options.envid) || eightbit(description);
    _text = reportingFields(options.envid, reporting) + "\n" + original(options.orcpt, intl);
    if (recipient.valid())
    {
        intl = intl || recipient.international();
        _text += std::string("Final-Recipient: ") + recipient.prefix() + ";" + recipient.utf8() + "\n";
    }
    else
    {
        intl = intl || eightbit(recipient.raw());
        _text += "Final-Recipient: rfc822;" + field(recipient.raw()) + "\n";
    }
    _text += std::string("Action: ") + text(action) + "\n";
    _text += "Status: " + field(status) + "\n";
    if (action == Action::Failed && code != nullptr && description != nullptr)
        _text += "Diagnostic-Code: smtp; " + field(code) + " " + field(description) + "\n";
    _text += "Last-Attempt-Date: " + date(time) + "\n";
    if (remote.utf8() != nullptr && *remote.utf8() != '\0')
        _text += std::string("Remote-MTA: dns;") + remote.utf8() + "\n";
    fill(intl);
}

DeliveryStatus::DeliveryStatus(const Norvander::Dns::Hostname &reporting, const char *envid,
                               const DeliveryRecipients &recipients, long time)
    : Norvander::Mime::Object(Norvander::Mime::Body(&blank, nullptr, 0))
{
    bool intl = international(reporting) || eightbit(envid);
    _text = reportingFields(envid, reporting);
    for (const DeliveryRecipient &recipient : recipients)
    {
        intl = intl || recipient.address->international();
        // appended piece by piece: chained temporaries of operator+ trip GCC 12's -Wrestrict at -O3
        _text.append("\n").append(original(recipient.orcpt, intl));
        _text.append("Final-Recipient: ").append(recipient.address->prefix()).append(";");
        _text.append(recipient.address->utf8()).append("\n");
        _text.append("Action: delivered\nStatus: 2.0.0\nLast-Attempt-Date: ").append(date(time)).append("\n");
    }
    fill(intl);
}

void DeliveryStatus::fill(bool international)
{
    leaf(*this, international ? "message/global-delivery-status" : "message/delivery-status", nullptr, _text,
         international);
}

DeliveryOriginal::DeliveryOriginal(const Norvander::Mime::Object *message)
    : Norvander::Mime::Object(Norvander::Mime::Body(&blank, nullptr, 0)), _bytes(message->str(true))
{
    bool eight = message->header.eightbit() || message->body.eightbit();
    leaf(*this, eight ? "message/global" : "message/rfc822", nullptr, _bytes, eight);
}

DeliveryHeaders::DeliveryHeaders(const Norvander::Mime::Object *message)
    : Norvander::Mime::Object(Norvander::Mime::Body(&blank, nullptr, 0)), _bytes(message->header.str(true))
{
    bool eight = message->header.eightbit();
    leaf(*this, eight ? "message/global-headers" : "text/rfc822-headers", eight ? "8bit" : "7bit", _bytes, eight);
}

DeliveryReport::DeliveryReport(const std::shared_ptr<Message> &message, const std::shared_ptr<Status::MtaInfo> &mta,
                               const Norvander::JSON::Value &result, const Norvander::Mail::Message *loaded)
{
    const Action what = action(*message);
    auto status = std::make_shared<DeliveryStatus>(message, reporting(mta), what, result);
    std::vector<std::shared_ptr<Norvander::Mime::Object>> parts{
        std::make_shared<DeliveryExplanation>(what, message->recipient), status};
    if (loaded != nullptr)
    {
        if (message->dsn.headersOnly)
            parts.push_back(std::make_shared<DeliveryHeaders>(loaded->object()));
        else
            parts.push_back(std::make_shared<DeliveryOriginal>(loaded->object()));
    }
    long time = static_cast<long>(std::floor(Norvander::Toolbox::DateTime(result["time"].c_str()).time()));
    _record =
        Email::record(mta, message->envelope.value(), compose(mta, message->envelope.utf8(), "Date", time, parts));
}

DeliveryReport::DeliveryReport(long time, const std::shared_ptr<Status::MtaInfo> &mta, const Address &sender,
                               const char *envid, bool full, const DeliveryRecipients &recipients,
                               const Norvander::Mime::Object *received)
{
    std::vector<std::shared_ptr<Norvander::Mime::Object>> parts{
        std::make_shared<DeliveryExplanation>(recipients),
        std::make_shared<DeliveryStatus>(reporting(mta), envid, recipients, time)};
    if (full)
        parts.push_back(std::make_shared<DeliveryOriginal>(received));
    else
        parts.push_back(std::make_shared<DeliveryHeaders>(received));
    _record =
        Email::record(mta, Norvander::JSON::Value(sender.utf8()), compose(mta, sender.utf8(), "date", time, parts));
}

} // namespace Email
