#pragma once
/*
 * Feedback-loop complaints: the standard report read from a message/feedback-report
 * part, and the complaints of the one large provider that forwards the
 * complained-about message instead, whose facts come from that message's header
 * and from constants.
 */
#include "mail/extracted.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Norvander::Mail
{

class FeedbackReport
{
public:
    virtual ~FeedbackReport() = default;

    virtual Mime::Value feedbackType() const = 0;
    virtual Mime::Value userAgent() const = 0;
    virtual Mime::Value version() const = 0;
    virtual Mime::Value originalEnvelopeID() const = 0;
    virtual Mime::Value originalMailFrom() const = 0;
    virtual Mime::Value arrivalDate() const = 0;
    virtual Mime::Value reportingMta() const = 0;
    virtual Mime::Value sourceIp() const = 0;
    /// The first Reported-Domain field.
    virtual Mime::Value reportedDomains() const = 0;
    /// Every Reported-URI field, in order: a report may name several.
    virtual std::vector<Mime::Value> reportedUris() const = 0;
    /// 0 when the count cannot be read, is negative or does not fit a 32-bit int.
    virtual uint32_t incidents() const = 0;
    virtual std::vector<Mime::Value> authenticationResults() const = 0;
    virtual std::vector<Mime::Value> originalRcptTo() const = 0;
    virtual std::vector<Mime::Value> removalRecipients() const = 0;
};

class NormalFeedbackReport : public ExtractedMime, public FeedbackReport
{
public:
    explicit NormalFeedbackReport(const Mime::Object *part) : ExtractedMime(part) {}

    Mime::Value feedbackType() const override { return get("feedback-type"); }
    Mime::Value userAgent() const override { return get("user-agent"); }
    Mime::Value version() const override { return get("version"); }
    Mime::Value originalEnvelopeID() const override { return get("original-envelope-id"); }
    Mime::Value originalMailFrom() const override { return get("original-mail-from"); }
    Mime::Value arrivalDate() const override { return get("arrival-date"); }
    Mime::Value reportingMta() const override { return get("reporting-mta"); }
    Mime::Value sourceIp() const override { return get("source-ip"); }
    Mime::Value reportedDomains() const override { return get("reported-domain"); }
    std::vector<Mime::Value> reportedUris() const override { return all("reported-uri"); }
    uint32_t incidents() const override;
    std::vector<Mime::Value> authenticationResults() const override { return all("authentication-results"); }
    std::vector<Mime::Value> originalRcptTo() const override { return all("original-rcpt-to"); }
    std::vector<Mime::Value> removalRecipients() const override { return all("removal-recipient"); }

private:
    Mime::Value get(const char *name) const { return field(entity().header, name); }
    std::vector<Mime::Value> all(const char *name) const { return fields(entity().header, name); }
};

class HotmailFeedbackReport : public FeedbackReport
{
public:
    HotmailFeedbackReport() = default;
    /// Takes the first message/rfc822 or message/global child of the complaint whose body parses; none is no error.
    explicit HotmailFeedbackReport(const Mime::Object &complaint);

    Mime::Value feedbackType() const override;
    Mime::Value userAgent() const override;
    Mime::Value version() const override;
    Mime::Value originalEnvelopeID() const override { return {}; }
    Mime::Value originalMailFrom() const override { return get("return-path"); }
    Mime::Value arrivalDate() const override { return get("x-originalarrivaltime"); }
    Mime::Value reportingMta() const override { return userAgent(); }
    Mime::Value sourceIp() const override { return get("x-reporter-ip"); }
    Mime::Value reportedDomains() const override { return {}; }
    std::vector<Mime::Value> reportedUris() const override { return {}; }
    uint32_t incidents() const override { return 1; }
    std::vector<Mime::Value> authenticationResults() const override { return all("x-auth-result"); }
    std::vector<Mime::Value> originalRcptTo() const override { return all("x-hmxmroriginalrecipient"); }
    std::vector<Mime::Value> removalRecipients() const override { return {}; }

    /// The complained-about message, a view into the complaint's text; null when there was none.
    Mime::Object *embedded() const { return _embedded.get(); }

private:
    Mime::Value get(const char *name) const { return _header == nullptr ? Mime::Value() : field(*_header, name); }
    std::vector<Mime::Value> all(const char *name) const
    {
        return _header == nullptr ? std::vector<Mime::Value>() : fields(*_header, name);
    }

    std::unique_ptr<Mime::Object> _embedded;
    const Mime::Header *_header = nullptr;
};

} // namespace Norvander::Mail
