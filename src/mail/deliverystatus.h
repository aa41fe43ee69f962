#pragma once
/*
 * Bounces: one interface over standard delivery status notifications (the
 * machine-readable message/delivery-status part and its internationalised form)
 * and over the free-text bounces of MTAs and providers that send none, whose
 * facts are found in their fixed wording. Every value is a view into the
 * received bounce or into the one decoded buffer a status owns, so a status must
 * not outlive the received message. Construction failures are runtime errors
 * with fixed texts; accessors never fail.
 */
#include "mail/extracted.h"
#include "mime/object.h"
#include "mime/value.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Norvander::Mail
{

class DeliveryRecipient
{
public:
    virtual ~DeliveryRecipient() = default;

    virtual Mime::Value originalRecipient() const = 0;
    virtual Mime::Value finalRecipient() const = 0;
    virtual Mime::Value action() const = 0;
    virtual Mime::Value status() const = 0;
    virtual Mime::Value remoteMta() const = 0;
    virtual Mime::Value diagnosticCode() const = 0;
    virtual Mime::Value lastAttemptDate() const = 0;
    virtual Mime::Value finalLogID() const = 0;
    virtual Mime::Value willRetryUntil() const = 0;
};

class DeliveryStatus
{
public:
    virtual ~DeliveryStatus() = default;

    virtual Mime::Value originalEnvelopeID() const = 0;
    virtual Mime::Value reportingMta() const = 0;
    virtual Mime::Value dsnGateway() const = 0;
    virtual Mime::Value receivedFromMta() const = 0;
    virtual Mime::Value arrivalDate() const = 0;
    virtual size_t recipients() const = 0;
    /// `index` below recipients(); the single-recipient bounces ignore it.
    virtual const DeliveryRecipient &recipient(size_t index) const = 0;
};

/// One recipient block of a standard notification: its fields as written, type prefixes included.
class NormalDeliveryRecipient : public DeliveryRecipient
{
public:
    NormalDeliveryRecipient(const char *data, size_t size) : _block(data, size), _header(&_block.header) {}

    Mime::Value originalRecipient() const override { return get("original-recipient"); }
    Mime::Value finalRecipient() const override { return get("final-recipient"); }
    Mime::Value action() const override { return get("action"); }
    Mime::Value status() const override { return get("status"); }
    Mime::Value remoteMta() const override { return get("remote-mta"); }
    Mime::Value diagnosticCode() const override { return get("diagnostic-code"); }
    Mime::Value lastAttemptDate() const override { return get("last-attempt-date"); }
    Mime::Value finalLogID() const override { return get("final-log-id"); }
    Mime::Value willRetryUntil() const override { return get("will-retry-until"); }

    /// Bytes of the text the block took, its closing empty line included.
    size_t length() const { return _block.header.length; }

private:
    Mime::Value get(const char *name) const { return field(*_header, name); }

    Mime::Object _block;
    const Mime::Header *_header;
};

class NormalDeliveryStatus : private ExtractedMime, public DeliveryStatus
{
public:
    /// Recipient blocks read; those after them are not. Each block is a parsed object many times the size of its
    /// text, and a report of more recipients is a report all the same.
    static constexpr size_t maximumRecipients = 1000;

    /// From a message/delivery-status or message/global-delivery-status part; an empty one throws.
    explicit NormalDeliveryStatus(const Mime::Object *part);

    Mime::Value originalEnvelopeID() const override { return get("original-envelope-id"); }
    Mime::Value reportingMta() const override { return get("reporting-mta"); }
    Mime::Value dsnGateway() const override { return get("dsn-gateway"); }
    Mime::Value receivedFromMta() const override { return get("received-from-mta"); }
    Mime::Value arrivalDate() const override { return get("arrival-date"); }
    size_t recipients() const override { return _recipients.size(); }
    const DeliveryRecipient &recipient(size_t index) const override { return *_recipients[index]; }

private:
    Mime::Value get(const char *name) const { return field(entity().header, name); }

    std::vector<std::unique_ptr<NormalDeliveryRecipient>> _recipients;
};

/// The one failed recipient of a free-text bounce: its address and, where the wording gives one, its status code.
class ProviderDeliveryRecipient : public DeliveryRecipient
{
public:
    explicit ProviderDeliveryRecipient(Mime::Value address, Mime::Value code = {}) : _address(address), _code(code) {}

    Mime::Value originalRecipient() const override { return _address; }
    Mime::Value finalRecipient() const override { return originalRecipient(); }
    Mime::Value action() const override;
    Mime::Value status() const override { return _code; }
    Mime::Value remoteMta() const override { return {}; }
    Mime::Value diagnosticCode() const override { return {}; }
    Mime::Value lastAttemptDate() const override { return {}; }
    Mime::Value finalLogID() const override { return {}; }
    Mime::Value willRetryUntil() const override { return {}; }

private:
    Mime::Value _address;
    Mime::Value _code;
};

using EximDeliveryRecipient = ProviderDeliveryRecipient;
using TOnlineDeliveryRecipient = ProviderDeliveryRecipient;
using YahooDeliveryRecipient = ProviderDeliveryRecipient;
using GmailDeliveryRecipient = ProviderDeliveryRecipient;
using RediffDeliveryRecipient = ProviderDeliveryRecipient;
using WebDEDeliveryRecipient = ProviderDeliveryRecipient;
using GmxDeliveryRecipient = ProviderDeliveryRecipient;

/// What the free-text bounces share: a copy of the bounce (viewing the same text), its Date, one recipient, and the
/// returned message parsed in place over the bounce's body.
class ProviderDeliveryStatus : public DeliveryStatus
{
public:
    Mime::Value originalEnvelopeID() const override { return {}; }
    Mime::Value dsnGateway() const override { return {}; }
    Mime::Value receivedFromMta() const override { return reportingMta(); }
    Mime::Value arrivalDate() const override { return field(_bounce.header, "date"); }
    size_t recipients() const override { return 1; }
    const DeliveryRecipient &recipient(size_t) const override { return *_recipient; }

    /// Null for a bounce that returns nothing.
    Mime::Object *returned() const { return _returned.get(); }

protected:
    explicit ProviderDeliveryStatus(const Mime::Object &bounce) : _bounce(bounce) {}

    /// The bounce's body as carried, transfer encoding not undone.
    const char *begin() const { return _bounce.body.data; }
    const char *end() const { return _bounce.body.data + _bounce.body.size; }
    /// Parses the returned message from `position` (white space skipped) to the end of the body.
    void returnFrom(const char *position);

    Mime::Object _bounce;
    std::unique_ptr<ProviderDeliveryRecipient> _recipient;
    std::unique_ptr<Mime::Object> _returned;
};

class EximDeliveryStatus : public ProviderDeliveryStatus
{
public:
    explicit EximDeliveryStatus(const Mime::Object &bounce);
    Mime::Value reportingMta() const override;
    /// True when the bounce returned only the header.
    bool headersOnly() const { return _headersOnly; }

private:
    bool _headersOnly = false;
};

class TOnlineDeliveryStatus : public ProviderDeliveryStatus
{
public:
    explicit TOnlineDeliveryStatus(const Mime::Object &bounce);
    Mime::Value reportingMta() const override;
};

class YahooDeliveryStatus : public ProviderDeliveryStatus
{
public:
    explicit YahooDeliveryStatus(const Mime::Object &bounce);
    Mime::Value reportingMta() const override;
};

class GmailDeliveryStatus : public ProviderDeliveryStatus
{
public:
    explicit GmailDeliveryStatus(const Mime::Object &bounce);
    Mime::Value reportingMta() const override;
};

class RediffDeliveryStatus : public ProviderDeliveryStatus
{
public:
    explicit RediffDeliveryStatus(const Mime::Object &bounce);
    Mime::Value reportingMta() const override;
};

class WebDEDeliveryStatus : public ProviderDeliveryStatus
{
public:
    explicit WebDEDeliveryStatus(const Mime::Object &bounce);
    Mime::Value reportingMta() const override;
};

class GmxDeliveryStatus : public ProviderDeliveryStatus
{
public:
    explicit GmxDeliveryStatus(const Mime::Object &bounce);
    Mime::Value reportingMta() const override;
};

class QmailDeliveryStatus;

class QmailDeliveryRecipient : public DeliveryRecipient
{
public:
    QmailDeliveryRecipient(const QmailDeliveryStatus *status, Mime::Value address, Mime::Value text)
        : _status(status), _address(address), _text(text)
    {
    }

    Mime::Value originalRecipient() const override { return _address; }
    Mime::Value finalRecipient() const override { return {}; }
    Mime::Value action() const override;
    /// The enhanced code of the first known phrase in the failure text; "5.0.0" when none is known.
    Mime::Value status() const override;
    Mime::Value remoteMta() const override;
    Mime::Value diagnosticCode() const override { return {}; }
    Mime::Value lastAttemptDate() const override { return {}; }
    Mime::Value finalLogID() const override { return {}; }
    Mime::Value willRetryUntil() const override { return {}; }

    /// The failure text after the address.
    Mime::Value text() const { return _text; }

private:
    const QmailDeliveryStatus *_status;
    Mime::Value _address;
    Mime::Value _text;
};

class QmailDeliveryStatus : private ExtractedBody, public DeliveryStatus
{
public:
    explicit QmailDeliveryStatus(const Mime::Object *bounce);
    explicit QmailDeliveryStatus(const Mime::Object &bounce) : QmailDeliveryStatus(&bounce) {}

    Mime::Value originalEnvelopeID() const override { return field(source()->header, "x-original-to"); }
    Mime::Value reportingMta() const override { return _reportingMta; }
    Mime::Value dsnGateway() const override { return {}; }
    Mime::Value receivedFromMta() const override { return _reportingMta; }
    Mime::Value arrivalDate() const override { return field(source()->header, "date"); }
    size_t recipients() const override { return _recipients.size(); }
    const DeliveryRecipient &recipient(size_t index) const override { return _recipients[index]; }

    Mime::Object *returned() const { return _returned.get(); }

private:
    std::unique_ptr<Mime::Object> _returned;
    Mime::Value _reportingMta;
    std::vector<QmailDeliveryRecipient> _recipients;
};

/// The non-delivery reports of the groupware server: a standard notification wrapped in a returned message.
class MSExchangeDeliveryStatus : public DeliveryStatus
{
public:
    explicit MSExchangeDeliveryStatus(const Mime::Object &bounce);

    Mime::Value originalEnvelopeID() const override { return _status->originalEnvelopeID(); }
    Mime::Value reportingMta() const override { return _status->reportingMta(); }
    Mime::Value dsnGateway() const override { return _status->dsnGateway(); }
    Mime::Value receivedFromMta() const override { return _status->receivedFromMta(); }
    Mime::Value arrivalDate() const override { return _status->arrivalDate(); }
    size_t recipients() const override { return _status->recipients(); }
    const DeliveryRecipient &recipient(size_t index) const override { return _status->recipient(index); }

    /// The returned header part, or null.
    Mime::Object *returned() const { return _returned.get(); }

private:
    std::unique_ptr<NormalDeliveryStatus> _status;
    std::unique_ptr<Mime::Object> _returned;
};

} // namespace Norvander::Mail
