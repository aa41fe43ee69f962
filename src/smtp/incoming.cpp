/*
 * Carries one received message from MAIL FROM to its records. send parses the collected data,
 * fills the record and either reports at once or starts the configured checks; a message that
 * cannot be parsed goes through fallback, and one over a limit through refuse. Check answers
 * arrive in the onResolved, onError and onChecked callbacks, which collect verdicts in _checks,
 * _results and _dmarc. _outstanding counts the shares still held, and giving back the last one in
 * finished runs onAuthenticated, which writes the records. Each way out calls release and then the
 * session's onHandedOver.
 */
#include "smtp/incoming.h"

#include "config/smtp.h"
#include "dns/dmarcrecords.h"
#include "dns/hostname.h"
#include "dns/resolver.h"
#include "dns/resolver/bits.h"
#include "dns/spfstatus.h"
#include "email/checkresults.h"
#include "email/deliveryreport.h"
#include "email/received.h"
#include "mail/message.h"
#include "mime/arcstatus.h"
#include "mime/authenticationresults.h"
#include "mime/census.h"
#include "mime/dmarcstatus.h"
#include "mime/mailbox.h"
#include "mime/signaturestatus.h"
#include "mime/verificationcache.h"
#include "smtp/command.h"
#include "smtp/events.h"
#include "smtp/receiver.h"
#include "spamassassin/client.h"
#include "status/mtas/mtainfo.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace Smtp
{

namespace
{

/// The ASCII form of a HELO name; the name as given when it is no host name.
std::string ascii(const std::string &name)
{
    try
    {
        Norvander::Dns::Hostname hostname(name.c_str(), false);
        if (hostname.ascii() != nullptr) return hostname.ascii();
    }
    catch (const std::exception &)
    {
        // SPF judges the name as the client wrote it
    }
    return name;
}

} // namespace

// _checks starts as an array because the callbacks append to it. A null spamassassin is allowed
// and skips the spam check.
Incoming::Incoming(Receiver *session, const Config::SMTP &config, Norvander::Dns::Resolver *resolver,
                   Norvander::SpamAssassin::Client *spamassassin)
    : recipients(config.dsnAdvertise()), data(config.maxSize()), _session(session), _config(config),
      _resolver(resolver), _spamassassin(spamassassin), _checks(fjson_type_array)
{
}

Incoming::~Incoming() = default;

bool Incoming::mailfrom(const Command &command)
{
    // a sender without a domain is none, "postmaster" too
    if (command.invalid || command.postmaster) return false;
    envelope.emplace(command.address);
    const char *ret = command["RET"];
    _ret = ret != nullptr ? Norvander::JSON::Value(ret) : Norvander::JSON::Value();
    // a second MAIL FROM without ENVID keeps the one before
    if (const char *envid = command["ENVID"])
        _envid = Norvander::JSON::Value(Command::xtext(envid, std::strlen(envid)));
    return true;
}

// With all false, the HELO name and its flags stay for the next transaction. _outstanding is not
// touched and running lookups read what is dropped here, so no check may be pending.
void Incoming::clear(bool all)
{
    envelope.reset();
    begun = false;
    _ret = Norvander::JSON::Value();
    _envid = Norvander::JSON::Value();
    recipients.clear();
    data.clear();
    _verification.reset();
    _received.reset();
    _results.reset();
    _dmarc.reset();
    _checks = Norvander::JSON::Value(fjson_type_array);
    _parsed = false;
    _report = false;
    _refusal = nullptr;
    _waiting = false;
    if (!all) return;
    helo.clear();
    hasHelo = false;
    extended = false;
}

// Chooses the sending addresses for the record. Without defaults the MTA's own addresses are used,
// or an empty array when there is no MTA. With defaults, those are the answer unless the client is
// mappable and not unmappable: the unmappable list is asked first, so a client on both lists gets
// the defaults, and so does one on neither.
Norvander::JSON::Value Incoming::ips() const
{
    const Norvander::JSON::Value &defaults = _config.defaultIps();
    const Norvander::JSON::Value local = _mta ? _mta->addresses() : Norvander::JSON::Value(fjson_type_array);
    if (defaults.size() == 0) return local;
    const auto &client = _session->from().address();
    if (_config.unmappableIps().contains(client)) return defaults;
    if (_config.mappableIps().contains(client)) return local;
    return defaults;
}

void Incoming::send()
{
    const double now = _session->now();
    const std::string_view text = data.text();
    _parsed = false;
    _report = false;
    _refusal = nullptr;
    // The census counts fields and parts while the message is parsed. Exceeded ends in a refusal,
    // whereas other parse errors still yield a record through fallback.
    Norvander::Mime::Census census(maximumFields, maximumParts);
    _verification.reset();
    try
    {
        _received = std::make_unique<Email::Received>(now, text.data(), text.size(), &census);
    }
    catch (const Norvander::Mime::Census::Exceeded &)
    {
        return refuse(census.parts() > maximumParts ? "552 5.3.4 Too many MIME parts\r\n"
                                                    : "552 5.3.4 Too many header fields\r\n");
    }
    catch (const std::exception &)
    {
        // A throw during construction leaves the old pointer in place, so it is dropped by hand.
        _received.reset();
        return fallback(now);
    }
    if (_received->message().header.length > maximumHeader) return refuse("552 5.3.4 Header too large\r\n");
    try
    {
        _received->traced(data.whole().size() - text.size());
        // fields under our own name are taken as our findings downstream and by ARC sealing: none may come in
        if (_mta) _received->forget(_mta->hostname().ascii(), _mta->hostname().utf8());
        // without a login engine every admitted client is authenticated, and so trusted
        if (_config.extract()) _received->extract(_session->authenticated());
        Norvander::JSON::Value &record = _received->record();
        // An envelope already in the record is kept, as are ips or a pool below; connection, mta
        // and report are set regardless.
        if (!record.contains("envelope")) record.set("envelope", envelope->json());
        record.set("connection", _session->json());
        record.set("mta", _mta && _mta->hostname().utf8() != nullptr ? Norvander::JSON::Value(_mta->hostname().utf8())
                                                                     : Norvander::JSON::Value());
        _report = _config.reports() && _received->report();
        record.set("report", Norvander::JSON::Value(_report));
        if (!record.contains("ips") && !record.contains("pool")) record.set("ips", ips());
        _parsed = true;
    }
    catch (const std::exception &)
    {
        // A half-filled record is thrown away; fallback starts again from the raw data, which is
        // still held.
        _received.reset();
        return fallback(now);
    }
    report(_session->_spies);
    if (_config.checkSpf() || _config.checkDkim() || _config.checkDmarc() || _config.checkSpam() || _config.checkArc())
        return startAuthentication();
    report(true);
    report(false);
    rest(now);
    release();
    _session->onHandedOver();
}

// Makes a record by hand from the raw bytes when no message object is left, and hands it to reject
// for local and non-local recipients alike. No checks run and no preview is sent.
void Incoming::fallback(double now)
{
    Norvander::JSON::Value record(fjson_type_object);
    const std::string_view whole = data.whole();
    record.set("mime", Norvander::JSON::Value(whole.data(), whole.size()));
    record.set("received", Norvander::JSON::Value(Email::Received::stamp(now)));
    record.set("envelope", envelope->json());
    record.set("connection", _session->json());
    record.set("mta", _mta && _mta->hostname().utf8() != nullptr ? Norvander::JSON::Value(_mta->hostname().utf8())
                                                                 : Norvander::JSON::Value());
    record.set("ips", ips());
    recipients.reject(*_session, true, record, _ret, _envid);
    recipients.reject(*_session, false, record, _ret, _envid);
    release();
    _session->onHandedOver();
}

void Incoming::refuse(const char *reply)
{
    // refused before its 250, the message stays the client's: nothing of it goes anywhere
    _refusal = reply;
    release();
    _session->onHandedOver();
}

void Incoming::release()
{
    // the lookups' shared work points into the message
    _verification.reset();
    _received.reset();
    data.clear();
}

void Incoming::startAuthentication()
{
    // The results field is built only if a side that wants it has recipients: with the option on
    // for local and off for non-local, a message with just non-local recipients leaves _results
    // null.
    if ((_config.authResultsLocal() && recipients.local() > 0) ||
        (_config.authResultsNonlocal() && recipients.nonlocal() > 0))
    {
        _results = std::make_unique<Norvander::Mime::AuthenticationResults>(
            _mta && _mta->hostname().ascii() != nullptr ? _mta->hostname().ascii() : "");
    }
    // Undone by attach at the end of onAuthenticated, so every check started below has to give its
    // share back, or the session stays detached.
    _session->detach();
    // one share of our own while checks are started, so none that reports at once can complete the transaction
    ++_outstanding;
    if (_spamassassin != nullptr && _config.checkSpam())
    {
        // Counted before the call, as with the other checks, so an immediate answer gives back a
        // share that exists.
        ++_outstanding;
        const std::string_view text = data.text();
        _spamassassin->check(text.data(), text.size(), this);
    }
    // The DMARC answer replaces _dmarc, so SPF and DKIM verdicts added before it would be lost;
    // hence those checks wait for it.
    if (_config.checkDmarc())
    {
        const auto &header = _received->message().header;
        std::unique_ptr<Norvander::Mime::Mailbox> from;
        if (header.contains("from"))
        {
            const auto &value = header.get("from");
            try
            {
                from = std::make_unique<Norvander::Mime::Mailbox>(value.data, value.size, true);
            }
            catch (const std::exception &)
            {
                // a From that is not one mailbox has no domain to judge
            }
        }
        // Without a usable From domain no lookup starts and _dmarc is not set here.
        const char *domain = from ? from->address.hostname.ascii() : nullptr;
        if (domain != nullptr && *domain != '\0')
        {
            ++_outstanding;
            _waiting = true;
            // Made with empty records to hold the host name: from is gone once this function
            // returns, and both DMARC callbacks read the name from here.
            _dmarc =
                std::make_unique<Norvander::Mime::DmarcStatus>(from->address.hostname, Norvander::Dns::DmarcRecords());
            _resolver->dmarcrecords(domain, DNS::Bits(), this);
        }
    }
    // With a DMARC lookup under way, its callback makes this call instead.
    if (!_waiting) proceedAuthentication();
    // Example with spam, DMARC and SPF: our own share, spam and DMARC make 3, and this leaves 2.
    // The DMARC answer then adds one for proceedAuthentication and one for SPF, making 4, and
    // gives two back, so spam and SPF remain.
    finished();
}

void Incoming::onResolved(const char *domain, Norvander::Dns::DmarcRecords &&records)
{
    (void)domain;
    // The new status is complete before the assignment frees the old one, so the host name read
    // from the old one is still valid.
    _dmarc = std::make_unique<Norvander::Mime::DmarcStatus>(_dmarc->hostname(), records);
    _waiting = false;
    // the other checks start while the DMARC lookup's own share is still held
    proceedAuthentication();
    finished();
}

void Incoming::onError(const char *domain, Norvander::Dns::Error kind, const char *message)
{
    (void)domain;
    const bool temporary = kind == Norvander::Dns::Error::ServerFailure || kind == Norvander::Dns::Error::Timeout ||
                           kind == Norvander::Dns::Error::TemporaryFailure;
    // A failed lookup still leaves a _dmarc, with an error status, so later verdicts are added to
    // it and a DMARC result is recorded.
    _dmarc = std::make_unique<Norvander::Mime::DmarcStatus>(
        _dmarc->hostname(), temporary ? Norvander::Mime::Status::temperror : Norvander::Mime::Status::permerror,
        message != nullptr ? message : "");
    _waiting = false;
    proceedAuthentication();
    finished();
}

void Incoming::proceedAuthentication()
{
    ++_outstanding;
    if (_config.checkSpf())
    {
        ++_outstanding;
        const auto &sender = envelope->address();
        const std::string name = ascii(helo);
        const char *receiver = _mta && _mta->hostname().ascii() != nullptr ? _mta->hostname().ascii() : "";
        // A null sender passes nullptr, leaving the HELO name for SPF to judge.
        _resolver->spfstatus(receiver, _session->from().address(), name.c_str(),
                             sender ? sender->ascii().c_str() : nullptr, this);
    }
    if (_config.checkDkim())
    {
        // a verifier may stop after some (RFC 6376 section 6.1): each costs a key lookup and a pass over the body
        const auto &signatures = _received->signatures();
        // With 12 signatures and a limit of 10, indexes 0 to 9 are looked up and 10 and 11 are
        // recorded as unchecked; a limit of 0 makes no cache and no lookup.
        const size_t checked = std::min(signatures.signatures.size(), _config.dkimSignatures());
        if (checked > 0)
            _verification = std::make_unique<Norvander::Mime::VerificationCache>(_received->message(), &signatures);
        for (size_t k = 0; k < signatures.signatures.size(); ++k)
        {
            const Norvander::Mime::DkimSignature &signature = *signatures.signatures[k];
            if (k >= checked)
            {
                unchecked(signature);
                continue;
            }
            ++_outstanding;
            (new DkimLookup(this, *_verification, signature))->start(_resolver);
        }
    }
    if (_config.checkArc())
    {
        ++_outstanding;
        // a message without sets, or with malformed ones, is judged inside start()
        (new ArcLookup(_resolver, this, _received->message()))->start();
    }
    finished();
}

void Incoming::onResolved(Norvander::Dns::SpfStatus &&status)
{
    if (_dmarc) _dmarc->add(status);
    if (_results) _results->add(status);
    _checks.append(Email::SpfResult(status));
    // Comes last here as in the other callbacks, because it may run onAuthenticated, which reads
    // _checks and frees the message.
    finished();
}

void Incoming::onResolved(const Norvander::Mime::DkimStatus &status)
{
    if (_dmarc) _dmarc->add(status);
    if (_results) _results->add(status);
    _checks.append(Email::DkimResult(status));
    finished();
}

void Incoming::unchecked(const Norvander::Mime::DkimSignature &signature)
{
    // no verdict on the signer, so nothing for DMARC to align
    Norvander::Mime::DkimStatus status(signature, Norvander::Mime::Status::policy, "too many signatures");
    if (_results) _results->add(status);
    _checks.append(Email::DkimResult(status));
}

void Incoming::onResolved(const Norvander::Mime::ArcStatus &status)
{
    // Unlike SPF and DKIM, an ARC verdict is not added to _dmarc.
    if (_results) _results->add(status);
    _checks.append(Email::ArcResult(status));
    finished();
}

void Incoming::onChecked(const Norvander::SpamAssassin::Client *client, bool spam, float score, float limit)
{
    (void)client;
    _checks.append(Email::SpamResult(spam, score, limit));
    finished();
}

void Incoming::onError(const Norvander::SpamAssassin::Client *client, const char *message)
{
    (void)client;
    // A failed spam check is recorded too and gives its share back, so the transaction goes on.
    _checks.append(Email::SpamResult(message));
    finished();
}

void Incoming::finished()
{
    if (--_outstanding > 0) return;
    onAuthenticated();
}

void Incoming::onAuthenticated()
{
    if (_dmarc)
    {
        // Added last, when no SPF or DKIM verdict can still be missing.
        if (_results) _results->add(*_dmarc);
        _checks.append(Email::DmarcResult(*_dmarc));
    }
    _received->record().set("checks", _checks);
    // the records without our field go first, while "mime" is still the text as it came
    if (!_config.authResultsLocal()) report(true);
    // Example with the field on for local and off for non-local recipients: this writes the
    // non-local record now, and the local one follows after the field is added.
    if (!_config.authResultsNonlocal()) report(false);
    // the text is made anew from the message, with the field
    if (_results) _received->add(*_results);
    if (_config.authResultsLocal()) report(true);
    if (_config.authResultsNonlocal()) report(false);
    rest(_session->now());
    release();
    _session->onHandedOver();
    _session->attach();
}

void Incoming::report(Web::Spies &spies)
{
    if (!spies.wantrender()) return;
    try
    {
        // read, not sent: the wrapper adds no field to the received tree
        Norvander::Mail::Message message(const_cast<Norvander::Mime::Object *>(&_received->message()), false);
        spies.render(Events::Email(message));
    }
    catch (const std::exception &)
    {
        // a preview that cannot be made is only missing
    }
}

void Incoming::rest(double now)
{
    if (!_session->_spies.empty()) _session->_spies.sleep(now);
}

void Incoming::report(bool local)
{
    if ((local ? recipients.local() : recipients.nonlocal()) == 0) return;
    const Norvander::JSON::Value &record = _received->json();
    if (!recipients.accepted) return recipients.reject(*_session, local, record, _ret, _envid);
    recipients.accept(*_session, local, record, _ret, _envid, *envelope);
    // Success notices are for local recipients and need a sender to go to; the null sender gets
    // none. accept has run by now, so a failure below does not undo it.
    if (!local || !envelope->address() || recipients.notifications() == 0) return;
    Email::DeliveryRecipients notified;
    for (auto &recipient : recipients)
    {
        if (!recipient->local() || recipient->notify().type() != fjson_type_string ||
            std::strstr(recipient->notify().c_str(), "SUCCESS") == nullptr)
            continue;
        // Raw pointers into the recipient, good while recipients is unchanged; the report is built
        // from them within this call.
        notified.push_back({recipient->address().get(), recipient->orcpt().c_str()});
    }
    try
    {
        // FULL is matched without regard to case; without RET, _ret is no string and full is
        // false.
        const bool full = _ret.type() == fjson_type_string && strcasecmp(_ret.c_str(), "FULL") == 0;
        Email::DeliveryReport notification(static_cast<long>(_session->now()), _mta, *envelope->address(),
                                           _envid.c_str(), full, notified, &_received->message());
        _session->confirm(notification.record());
    }
    catch (const std::exception &)
    {
        // a notification that cannot be built leaves the message itself delivered
    }
}

} // namespace Smtp
