#pragma once
/*
 * The transaction of one incoming SMTP connection: the HELO name, the sender
 * with RET and ENVID, the recipients, the message text and, once the text is
 * complete, its record, the configured checks and the records per recipient.
 *
 * Owned by its session (`Smtp::Receiver`) for the whole connection and used on
 * the session's worker only. While the checks run the session is detached, so
 * no command touches the transaction; every check reports once, from the
 * worker's loop, and the records are handed on exactly once, after the last.
 * The session must not clear the transaction or go away before that.
 */
#include "dns/handler.h"
#include "foundation/json/value.h"
#include "smtp/arclookup.h"
#include "smtp/dkimlookup.h"
#include "smtp/envelope.h"
#include "smtp/messagedata.h"
#include "smtp/recipients.h"
#include "spamassassin/handler.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Config
{
class SMTP;
}

namespace Email
{
class Received;
}

namespace Norvander::Mime
{
class AuthenticationResults;
class DkimSignature;
class DmarcStatus;
class VerificationCache;
} // namespace Norvander::Mime

namespace Status
{
class MtaInfo;
}

namespace Web
{
class Spies;
}

namespace Smtp
{

class Command;
class Receiver;

class Incoming : private Norvander::Dns::Handler,
                 private ArcHandler,
                 private DkimHandler,
                 private Norvander::SpamAssassin::Handler
{
public:
    /// `spamassassin` may be null (no spamd host); the resolver and the client belong to the worker.
    Incoming(Receiver *session, const Config::SMTP &config, Norvander::Dns::Resolver *resolver,
             Norvander::SpamAssassin::Client *spamassassin);
    Incoming(const Incoming &) = delete;
    Incoming &operator=(const Incoming &) = delete;
    ~Incoming() override;

    /// Stores the sender of MAIL FROM (no address: the null sender), RET and ENVID; false for an invalid address.
    bool mailfrom(const Command &command);
    /// Ends the transaction; `all` forgets the HELO name too.
    void clear(bool all);

    /**
     * The collected text is complete: builds the record, runs the checks and hands
     * the records on through the session. The session is detached meanwhile and
     * hears `onHandedOver` once every record was handed on.
     */
    void send();

    /// The sending IPs of the record: the default ones or the local address, by the client's range.
    Norvander::JSON::Value ips() const;

    /// The identity of the local address the client reached; set by the session before the greeting.
    void mta(std::shared_ptr<Status::MtaInfo> info) { _mta = std::move(info); }
    const std::shared_ptr<Status::MtaInfo> &mta() const { return _mta; }

    /// The message parsed and is a report, with a reports queue configured.
    bool report() const { return _report; }
    /// The text parsed as a message.
    bool parsed() const { return _parsed; }
    /// Why the message is refused before anything of it was handed on (its shape costs too much to hold), or null.
    const char *refusal() const { return _refusal; }

    /// Header fields of a message and all its parts that the server takes; a message with more is refused.
    static constexpr size_t maximumFields = 10000;
    /// MIME parts of a message at any depth that the server takes; a message with more is refused.
    static constexpr size_t maximumParts = 5000;
    /// Bytes of a message's own header that the server takes: each field goes into the record's "extracted" too, so
    /// a header costs the record several times its size.
    static constexpr size_t maximumHeader = size_t(1) << 20;

    std::string helo;
    bool hasHelo = false;
    /// MAIL FROM was answered with success: a transaction runs.
    bool begun = false;
    /// The name came with EHLO: the client speaks ESMTP.
    bool extended = false;
    std::optional<Envelope> envelope;
    Recipients recipients;
    /// The message text, with our Received field on top (put there by the session): that field is on top of every
    /// record's "mime", while the checks and plugins see the text as the client sent it.
    Data data;

private:
    void startAuthentication();
    void proceedAuthentication();
    void onAuthenticated();
    /// Hands on the records of the local (true) or the non-local recipients.
    void report(bool local);
    /// Shows the message to the connection's spies that asked for previews.
    void report(Web::Spies &spies);
    /// The records are handed on: the connection's spies sleep until the next message.
    void rest(double now);
    /// A signature past the bound of those verified: recorded as not checked, with no lookup.
    void unchecked(const Norvander::Mime::DkimSignature &signature);
    /// One check reported; the last one completes the transaction.
    void finished();
    /// The message could not be read: one refused record per recipient with the text as it came.
    void fallback(double now);
    /// The message costs too much to hold: nothing of it is handed on, and the client gets the reply.
    void refuse(const char *reply);
    /// Every record was handed on: the text and its tree go at once, not with the transaction, so that they are not
    /// held beside the copies that the publishers make.
    void release();

    // DMARC records and SPF
    void onResolved(const char *domain, Norvander::Dns::DmarcRecords &&records) override;
    void onError(const char *domain, Norvander::Dns::Error kind, const char *message) override;
    void onResolved(Norvander::Dns::SpfStatus &&status) override;
    void onResolved(const Norvander::Mime::DkimStatus &status) override;
    void onResolved(const Norvander::Mime::ArcStatus &status) override;
    void onChecked(const Norvander::SpamAssassin::Client *client, bool spam, float score, float limit) override;
    void onError(const Norvander::SpamAssassin::Client *client, const char *message) override;

    Receiver *_session;
    const Config::SMTP &_config;
    Norvander::JSON::Value _ret;
    Norvander::JSON::Value _envid;
    std::shared_ptr<Status::MtaInfo> _mta;
    std::unique_ptr<Email::Received> _received;
    Norvander::Dns::Resolver *_resolver;
    Norvander::SpamAssassin::Client *_spamassassin;
    int32_t _outstanding = 0;
    std::unique_ptr<Norvander::Mime::AuthenticationResults> _results;
    Norvander::JSON::Value _checks;
    std::unique_ptr<Norvander::Mime::DmarcStatus> _dmarc;
    /// What the message's DKIM lookups share; points into the received message, so it goes first.
    std::unique_ptr<Norvander::Mime::VerificationCache> _verification;
    /// The DMARC lookup is out: SPF, DKIM and ARC wait for it, since its status collects their results.
    bool _waiting = false;
    bool _parsed = false;
    bool _report = false;
    const char *_refusal = nullptr;
};

} // namespace Smtp
