#pragma once
#include "email/dkimkeys.h"
#include "email/dsn.h"
#include "email/interval.h"
#include "email/ips.h"
#include "email/jsonaddress.h"
#include "email/nextattempt.h"
#include "email/options.h"
#include "email/preferences.h"
#include "email/record.h"
#include "email/results.h"
#include "email/routingkeys.h"
#include "email/security.h"
#include "email/smarthost.h"
#include "email/trace.h"
#include "foundation/json/value.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Config
{
class Email;
class Rabbit;
} // namespace Config

namespace Norvander::Mail
{
class Message;
}

namespace Result
{
class Error;
class Failure;
class Success;
class Untried;
} // namespace Result

namespace Status
{
class Mta;
class MtaInfo;
class Root;
} // namespace Status

namespace Cluster
{
class Link;
}

namespace RabbitMQ
{
class Parking;
}

namespace Log
{
class Attempts;
}

namespace Email
{

class Handler;

/**
 * One outgoing message while the system holds it: the consumed record with an
 * undo list for the rewrite edits, the options read from it, its results and
 * trace, the loaded MIME message once there is one, and the handler that
 * receives its outcome. Held only by shared pointer; one thread at a time.
 *
 * What the system itself writes into the record ("results", "trace",
 * "nextattempt", "seen", "maxdelivertime", "message-id", "extracted") goes into
 * the plain value and survives a revert; what rewrite rules and the final
 * cleanup change goes through `record`'s undo list.
 *
 * While it waits the message may hold its record as text (`compact`); the members that refer into the tree let go
 * of it then and find their places again in the tree parsed on the first use.
 */
class Message : public std::enable_shared_from_this<Message>, private Record::Owner
{
public:
    /// Throws the errors of lenient address parsing and of an invalid smarthost host name.
    Message(Handler *handler, const Config::Rabbit &rabbit, const Config::Email &email, double now,
            Norvander::JSON::Value record, unsigned long tag, unsigned char priority);
    Message(const Message &) = delete;
    Message &operator=(const Message &) = delete;
    /// Settles the broker delivery unless that happened already.
    virtual ~Message();

    /**
     * Acknowledges the broker delivery when the message was processed, else rejects it; only the first call
     * settles. Called once the outcome is safe at the broker (the publication that takes the message over is
     * confirmed), so that holders that come later (log writers, reporters) keep no place of the prefetch window.
     */
    void settle();

    /// Stamps the next attempt at `when` (unless a time is set already) and undoes the rewrite edits.
    std::shared_ptr<Message> prepare(long when);
    bool validated() const
    {
        return parsed != nullptr || (record.compacted() ? _extracted : record.value().contains("extracted"));
    }
    /// The record's "maxattempts" when present and not null (as a JSON integer), else the configured default;
    /// 0: no limit. Compared unsigned, so a negative limit never ends the message.
    int64_t attemptlimit() const;
    /// Takes the loaded message (only the first one), edits it as the record asks and records "extracted".
    void assign(std::unique_ptr<Norvander::Mail::Message> message);
    bool force() const { return record.value()["force"].boolean(); }

    /// Defined with the delivery state, which knows the sending MTAs.
    Status::Mta *mta(Status::Root *root) const;
    /**
     * Undoes the rewrite edits and forwards the record to the first cluster peer
     * that owns one of its source addresses (IPv4 list, then IPv6 list); true, and
     * processed, when one took it. Defined with the cluster link.
     */
    bool discard(Cluster::Link *cluster);
    /// Defined with the parking queues.
    void park(RabbitMQ::Parking *parking);
    /// Defined with the attempt log.
    void log(Log::Attempts *attempts) const;

    /// The number of results appended since consumption.
    uint64_t append(const std::shared_ptr<Status::MtaInfo> &mta, const Result::Success &success);
    uint64_t append(const std::shared_ptr<Status::MtaInfo> &mta, const Result::Untried &untried);
    /// 0 when the failure falls back: the caller must route the message elsewhere.
    uint64_t append(const std::shared_ptr<Status::MtaInfo> &mta, const Result::Failure &failure);
    /// Back to the outbox without a new result; always true.
    bool republish();
    /// A retry, or the end of the message, after an error.
    uint64_t republish(const std::shared_ptr<Status::MtaInfo> &mta, const Result::Error &error);
    /// Readies the record for its final publication; publishes nothing.
    std::shared_ptr<Message> cleanup();

    /// Null when absent.
    const char *pool() const { return record.compacted() ? _pool.c_str() : record.value()["pool"].c_str(); }
    const char *key() const { return record.value()["key"].c_str(); }
    bool keepmime() const
    {
        const auto &document = record.value();
        return document["keepmime"].boolean() || document["keepbody"].boolean();
    }
    /// The record's "tags", read also while the record is held as text.
    Norvander::JSON::Value tags() const { return record.compacted() ? _tags : record.value()["tags"]; }
    /// The member "mime" when the record has it, else "body" (null when neither).
    const Norvander::JSON::Value &content() const
    {
        record.value();
        return _content;
    }

    /**
     * Holds the record as its text while the message waits, when no rewrite edit waits to be undone and the
     * message keeps no trace; the tree comes back parsed wherever it is asked for. True when it went.
     */
    bool compact();
    /// Sends the message back until its attempt time.
    void reschedule();

private:
    /// The end of a message after an error: a notification when asked for, else the failure record.
    void finish(const std::shared_ptr<Status::MtaInfo> &mta, const Norvander::JSON::Value &result);
    /// The retry delay after this attempt, not past the deadline by more than a second.
    long capped(long delay) const;
    void warn(const char *text) const;
    void onExpanded(Norvander::JSON::Value &document) override;
    /// Member `member` of `intake` as intake writes it.
    Norvander::JSON::Value intaken(int member) const;
    /// Takes out of the tree, before it goes to text, the members at its end that intake wrote and that are as
    /// intake left them.
    void omit(Norvander::JSON::Value &document);

public:
    /// Declared first: the members below read it.
    Record record;
    JsonAddress envelope;
    JsonAddress recipient;

private:
    /// Declared before the references to them.
    std::shared_ptr<const Options> _options;

public:
    Results results;
    /// Only for a traced message.
    std::unique_ptr<Trace> trace;
    Preferences preferences;
    NextAttempt nextattempt;
    const Interval &interval;

private:
    Norvander::JSON::Value _content;

public:
    std::unique_ptr<Norvander::Mail::Message> parsed;
    Handler *handler;
    double consumed;
    double attempt;
    double deadline = 0.0;
    int64_t maxattempts;
    unsigned long tag;
    unsigned char priority;
    const RoutingKeys &routingkeys;
    const Dsn &dsn;
    Smarthost smarthost;
    Ips ips;
    const Security &security;
    DkimKeys dkim;
    bool seen;
    bool processed = false;
    bool rewritable = true;

private:
    /// Held while the record is text: what the delivery state reads of a waiting message.
    Norvander::JSON::Value _tags;
    Norvander::JSON::Value _pool;
    /// "message-id" while the record is text without it.
    char _identifier[15] = {};
    uint8_t _identifierlength = 0;
    /// Which of the members intake writes last the text leaves out, to be written again as they were.
    uint8_t _omitted = 0;
    bool _extracted = false;
    bool _settled = false;
};

} // namespace Email
