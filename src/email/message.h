#pragma once
/*
 * The outgoing message record and its values (namespace `Email`): `Message` (held by shared pointer; the consumed
 * record under `Norvander::JSON::Patched`, whose undo list takes the rewrite edits while what the system writes,
 * "seen", "maxdelivertime", "message-id", "nextattempt", "results", "trace", "extracted", and the final cleanup stay;
 * construction, `prepare`, `assign` of the loaded `Mail::Message`, `validated`, `force`, `reschedule`, the outcome:
 * `append` of a success, an untried result or a failure, both `republish`es and `cleanup`, which also removes
 * "smarthost"."password" and every DKIM "key" from a final record; the destructor acks a processed message and
 * rejects the others), `Handler` (the outcome's receiver, any thread, in four roles: `Settler` ack and reject,
 * `Origin` outbox and gone, `Publishing` toOutbox, toDeliveryStatusNotifications, toFailures, toSuccess, `Jobs`
 * onJob), `ParkingLot` and `Peers` (where `park` and `discard` hand a message over), `Smarthost`, `Loader` with its
 * `Loader::Client` (on an SMTP worker, started by a zero-delay timer on the worker's loop: MIME text of the
 * record's "mime" or "body" parsed where it lies in the record, else the "key" fetched through the worker's
 * `Storage::Client` and moved into the parsed message's own buffer; a JSON object, in the record or in the store,
 * becomes a `Responsive::Document`, personalised with an object "data", and is rendered by a heap
 * `Responsive::MIME` (flags 0) on the worker's document proxy, whose first error fails the message unless "force"
 * (a worker without that proxy refuses it as "responsive documents are not available"); exactly one report, success
 * after `Message::assign`, failure with state, internal code and text, or reschedule after the store's time-out,
 * then it deletes itself; `forget` for a client that goes first), `Variables` (the template data of a message: the
 * members of an object "data", JSON types kept as template maps and lists, with the envelope and recipient unless
 * "data" hides them), `Buffers` and `Personalized` (a `Mail::Message` over MIME text it parsed in place,
 * personalised once: From, Subject, every To and List-Unsubscribe line, HTML and text, each compiled as its own
 * template; a line that renders the same but for case is left, rendered header text is kept on one line so that
 * data adds no header line; a failing step throws unless "force", which leaves that step as it was),
 * `DeliveryReport` (a delivery status notification as an outbox record with "ips", "recipient", "mime" and "dsn"
 * {"notify": "NEVER"}, never an "envelope"; the multipart/report with MIME-Version from the MTA's postmaster, the
 * parts `DeliveryExplanation`, `DeliveryStatus` (RFC 3464 fields, values from outside kept on one line;
 * message/global-delivery-status when any name or address in it is international), `DeliveryOriginal` or
 * `DeliveryHeaders`; for an outgoing outcome, and for received mail over the listed recipients), `DeliveryReporter`
 * (a worker job made by the outcome when the sender asked for a notification: loads the message unless it holds one
 * or ended by failing to load, publishes the notification, then the cleaned-up success or failure record; a
 * notification that cannot be composed is logged and the result still goes), and its options, addresses, results,
 * trace, header edits, keys and extracted data, each built from a record member by the thread that holds the
 * message: the address family `Address` (`StrictAddress` over
 * `Mime::Address`, `LooseAddress` split at the last at sign with an IDNA host and an encoded-word ASCII form,
 * `JsonAddress` over a record member, strict or lenient), `Preferences` (the consumed "nextattempt"), `NextAttempt`
 * (the new "nextattempt" written outside the undo list, decision state 0/1/2, a rewrite's decision never
 * overruled), `Interval` (retry delays from "retries" or "retry-interval"), `RoutingKeys` ("queues" or the
 * configured keys), `Dsn` (notify flags only for a parsed envelope and a DSN routing key), `Security`, `Identifier`
 * (seconds since 2015, server byte, per-second counter under one process-wide mutex, base64 of the eight bytes),
 * `Ips` (ordered set of source addresses, shuffled IPv4 and IPv6 lists drawn again per change, `Hash`: the 64-bit
 * FNV variant over addresses, ordering by hash then members), `Results` (the record's "results" array, the attempt
 * number read back from its last element, `update` collecting the address pairs already tried in this attempt into
 * `Attempts`, sorted and hashed with the same FNV variant; `add` appends a stamped deep copy), `Trace` (the "trace"
 * array with `Trace::Event`, `Result`, `Success`, `Transient`, `Failure`, `Queue`, `Consumed`; times to the
 * millisecond, delays and running total, a total read back in whole seconds), `Headers` (the record's header edits
 * in the order remove, prepend, replace, update, add, append; names that are no field names passed over),
 * `DkimKeys` (the record's "dkim" key objects read through `DKIM::FromJson` on every send and attached to a
 * `Mail::Message` as `ExtDkimKey` and `ArcKey`; a bad object is dropped silently), `Extracted` (header fields by
 * lower-case name, the message form with decoded subject, To addresses and From, the outgoing-message form with
 * envelope and recipient, and the split address form; the received form takes the first Subject, To and From lines
 * as they stand), `KsPropertyMap` (the process-wide table of "x-ks-" headers of received mail: `KsValueProperty`,
 * `KsArrayProperty`, `KsObjectProperty`, `KsSeparatedProperty`; nine refused names, and no header writes a member
 * the record already holds, "extracted" or "mime"), `Received` (a received message parsed in place over the
 * caller's text on the thread that handles it: "hostname" and "received" at once, `extract` applying the x-ks-
 * headers only for a trusted source and removing them always, `forget` of the Authentication-Results lines under a
 * given service identifier, `add` of an Authentication-Results line, "mime" byte for byte while the header is
 * untouched, `envelope`, `recipients`, `report` over a copy of the tree through `Mail::Report`), the check entries
 * of a received record (`SpfResult`, `DkimResult`, `ArcResult`, `DmarcResult`, `SpamResult`).
 *
 * It links: config, result, local, global, dkim, mail, mime, dns, openssl, foundation_filter, foundation_json,
 * foundation_toolbox, threads, storage, tessarin, responsive.
 */
#include "email/dkimkeys.h"
#include "email/dsn.h"
#include "email/handler.h"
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
#include <stdexcept>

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
class MtaInfo;
}

namespace Email
{

class ParkingLot;
class Peers;

/// A member of a record that cannot be read even leniently; the text names it first.
class InvalidMember : public std::runtime_error
{
public:
    InvalidMember(const char *member, const char *text);
    /// The member's name, a static text.
    const char *member;
};

/**
 * One outgoing message while the system holds it: the consumed record with an
 * undo list for the rewrite edits, the options read from it, its results and
 * trace, the loaded MIME message once there is one, and the handler that
 * receives its outcome. Held only by shared pointer; one thread at a time.
 *
 * What the system itself writes into the record ("results", "trace",
 * "nextattempt", "seen", "maxdelivertime", "message-id", "extracted") goes into
 * the plain value and survives a revert, as does the final cleanup of a record
 * that is never taken back; what rewrite rules change goes through `record`'s
 * undo list.
 *
 * While it waits the message may hold its record as text (`compact`); the members that refer into the tree let go
 * of it then and find their places again in the tree parsed on the first use.
 */
class Message : public std::enable_shared_from_this<Message>, private Record::Owner
{
public:
    /// Throws InvalidMember for an address that even lenient parsing refuses and for an invalid smarthost host name.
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
    /**
     * Settles the delivery as neither done nor given back: it stays unacknowledged at the broker until the channel
     * closes (its outcome could be kept nowhere, and given back at once it would only come round again); only the
     * first settling counts.
     */
    void keep();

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

    /**
     * Undoes the rewrite edits and forwards the record to the first cluster peer
     * that owns one of its source addresses (IPv4 list, then IPv6 list); true, and
     * processed, when one took it.
     */
    bool discard(Peers *peers);
    /// Undoes the rewrite edits and hands the message to the parking lot, which takes it over (processed); a
    /// message whose broker channel is gone stays unprocessed, since the broker gives it out again.
    void park(ParkingLot *parking);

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
    /// Sends the message back for a new try `seconds` after its consumption, without a new result.
    void reschedule(long seconds);

    /// The roles of the handler the message was made with.
    const Origin &origin() const { return *_handler; }
    Publishing &publishing() const { return *_handler; }
    Jobs &jobs() const { return *_handler; }

private:
    /// The end of a message after an error: a notification when asked for, else the failure record.
    void finish(const std::shared_ptr<Status::MtaInfo> &mta, const Norvander::JSON::Value &result);
    /// The retry delay after this attempt, not past the deadline by more than a second.
    long capped(long delay) const;
    void warn(const char *text) const;
    void onExpanded(Norvander::JSON::Value &document) override;
    /// Member `member` of `intake` as intake writes it.
    Norvander::JSON::Value intaken(int member) const;
    /// Whether `value` is what `intaken(member)` makes.
    bool intact(int member, const Norvander::JSON::Value &value) const;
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

private:
    Handler *_handler;

public:
    double consumed;
    double attempt;
    double deadline = 0.0;

private:
    /// The configured default of `attemptlimit`.
    int64_t _maxattempts;
    /// `attemptlimit` while the record is text.
    int64_t _limit = 0;

public:
    unsigned long tag;
    const RoutingKeys &routingkeys;
    const Dsn &dsn;
    Smarthost smarthost;
    Ips ips;
    const Security &security;
    DkimKeys dkim;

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

public:
    /// Last, with the flags above: they fill what the text's identifier leaves of the object's last word.
    unsigned char priority;
    bool seen;
    /// It came back to the outbox after its end more often than allowed: it ends without being tried again.
    bool looping;
    /// The consumer could not take the record as it came (no JSON object, or a member it could not read): the
    /// record says why in its member "delivery", and the message ends with that, untried.
    bool refused = false;
    bool processed = false;
    bool rewritable = true;
};

} // namespace Email
