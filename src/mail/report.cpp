/*
 * Classification runs in two stages. The provider checks go first, each knowing its form by header
 * fields or by the opening words of the body and building a typed object from the message; the
 * first that succeeds ends the work. Otherwise the message itself and then the parts of its body
 * are sorted by content type into the same slots, and the answer is whether a report slot is set.
 * Parse exceptions are caught at each stage and count as no match.
 */
#include "mail/report.h"

#include "foundation/filter/string.h"
#include "mime/contenttype.h"
#include "mime/reverseheaderiterator.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace Norvander::Mail
{

namespace
{

std::string_view view(const Mime::Value &value)
{
    return value.size == 0 ? std::string_view() : std::string_view(value.data, value.size);
}

bool contains(const Mime::Value &value, const char *text)
{
    return view(value).find(text) != std::string_view::npos;
}

bool is(const Mime::Value &value, const char *text)
{
    return value.equals(text, std::strlen(text));
}

/// The part's Content-Type; one it lacks is `implied`, or null without one. Throws for an unreadable type.
std::unique_ptr<Mime::ContentType> contentType(const Mime::Object &part, const char *implied = nullptr)
{
    const Mime::Value &value = part.header.get("content-type");
    if (!value.empty()) return std::make_unique<Mime::ContentType>(value.data, value.size, true);
    if (implied == nullptr) return nullptr;
    return std::make_unique<Mime::ContentType>(implied, std::strlen(implied), true);
}

/// What a part without Content-Type is (RFC 2045), and what it is inside a digest (RFC 2046).
const char *const plain = "text/plain";
const char *const digested = "message/rfc822";

} // namespace

Report::Report(Mime::Object *message) : Base(message) {}

Report::~Report() = default;

// A returned message or plain text alone makes no report: a lone message/rfc822 part fills
// _returnedMessage and this stays false.
bool Report::any() const
{
    return _deliveryStatus || _dispositionNotification || _feedbackReport || _dmarcReport;
}

bool Report::process(const Mime::Object *message)
{
    // Evaluation stops at the first provider that answers true, and the parts are then not sorted
    // by type.
    if (processExim(message) || processQmail(message) || processHotmail(message) || processYahoo(message) ||
        processGmail(message) || processRediffmail(message) || processWebDe(message) || processGmx(message) ||
        processTOnline(message) || processMSExchange(message))
        return true;
    if (processPart(message)) return true;
    const char *implied = plain;
    try
    {
        auto type = contentType(*message);
        if (type && type->type.equals("multipart/digest")) implied = digested;
    }
    catch (const std::exception &)
    {
        // a type that does not read split the body into no parts either
    }
    // No stop at the first hit, because the returned message may follow the status part; the
    // single answers are ignored in favour of any() at the end.
    for (const Mime::Object &part : message->body)
        processPart(&part, implied);
    return any();
}

bool Report::processPart(const Mime::Object *part)
{
    return processPart(part, plain);
}

bool Report::processPart(const Mime::Object *part, const char *implied)
{
    try
    {
        auto type = contentType(*part, implied);
        const Mime::ContentType::Type &t = type->type;
        if (t.equals("message/delivery-status") || t.equals("message/global-delivery-status"))
            _deliveryStatus = std::make_unique<NormalDeliveryStatus>(part);
        else if (t.equals("message/disposition-notification"))
            _dispositionNotification = std::make_unique<DispositionNotification>(part);
        else if (t.equals("message/feedback-report"))
            _feedbackReport = std::make_unique<NormalFeedbackReport>(part);
        else if (t.equals("message/rfc822") || t.equals("message/global"))
        {
            _returnedMessage = std::make_unique<OriginalMail>(part);
            // Set after the object is built, so that a throwing constructor leaves the old message
            // and its flag in step.
            _headersOnly = false;
        }
        else if (t.equals("text/rfc822-headers") || t.equals("message/global-headers"))
        {
            _returnedMessage = std::make_unique<OriginalMail>(part);
            _headersOnly = true;
        }
        else if (t.equals("text/plain"))
        {
            Filter::String sink(&_plainText);
            part->body.decode(&sink);
        }
        else if (t.equals("application/zip") || t.equals("application/x-zip-compressed") ||
                 t.equals("application/gzip") || t.equals("text/xml") || t.equals("application/octet-stream"))
            _dmarcReport = std::make_unique<DMARC::MIMEReport>(part);
    }
    catch (const std::exception &)
    {
        // a part that does not read is no report; what the slots held stays
    }
    // The answer covers everything read so far: a text/plain part after a delivery status still
    // gives true.
    return any();
}

bool Report::keep(std::unique_ptr<DeliveryStatus> status, Mime::Object *returned)
{
    _deliveryStatus = std::move(status);
    return wrap(returned);
}

bool Report::wrap(Mime::Object *returned)
{
    // A report that carries no message back is complete, so null counts as success.
    if (returned == nullptr) return true;
    try
    {
        // the copy as it came back, without a Message-ID of ours (see OriginalMail)
        _returnedMessage = std::make_unique<Message>(returned, false);
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

template <class Status> bool Report::provider(const Mime::Object *message, bool strict)
{
    std::unique_ptr<Status> status;
    try
    {
        status = std::make_unique<Status>(*message);
    }
    catch (const std::exception &)
    {
        return false;
    }
    // Must be fetched before the call below: the order in which arguments are evaluated is
    // unspecified, and status is null once it has been moved from.
    Mime::Object *returned = status->returned();
    // keep must stand first: with !strict on the left, a lenient call would never store the
    // status. When wrapping fails, strict callers get false and the others true.
    return keep(std::move(status), returned) || !strict;
}

bool Report::processExim(const Mime::Object *message)
{
    const Mime::Header &header = message->header;
    // Relays put their Received line on top, so the one nearest the end of the header belongs to
    // the earliest hop. Only that line is tested: an Exim relay further up does not make the
    // message an Exim bounce.
    auto last = header.rbegin();
    while (last != header.rend() && !(last.key() == Mime::IString("received")))
        ++last;
    if (last == header.rend() || !contains(last.value(), "(Exim ")) return false;
    if (header.contains("content-type"))
    {
        try
        {
            // Bounces in a standard form are declined here, so that process can sort them by
            // content type; one of type text/plain, say, goes on to the Exim parser.
            auto type = contentType(*message);
            if (type && (type->type.equals("message/delivery-status") ||
                         type->type.equals("message/global-delivery-status") || type->type.equals("multipart/report")))
                return false;
        }
        catch (const std::exception &)
        {
            // an unreadable type is none of the standard ones
        }
    }
    return provider<EximDeliveryStatus>(message, true);
}

bool Report::processQmail(const Mime::Object *message)
{
    const char *position = message->body.data;
    const char *end = position + message->body.size;
    while (position < end && std::isspace(static_cast<unsigned char>(*position)) != 0)
        ++position;
    const std::string_view intro = "Hi. This is the qmail-send";
    // The length is tested first: with 20 bytes left against the 26 of intro, a view that would
    // run past the body is never built.
    if (static_cast<size_t>(end - position) < intro.size() || std::string_view(position, intro.size()) != intro)
        return false;
    return provider<QmailDeliveryStatus>(message, true);
}

bool Report::processHotmail(const Mime::Object *message)
{
    const char *sender = Providers::hotmailComplaints;
    if (!contains(message->header.get("from"), sender) && !contains(message->header.get("return-path"), sender))
        return false;
    std::unique_ptr<HotmailFeedbackReport> report;
    try
    {
        report = std::make_unique<HotmailFeedbackReport>(*message);
    }
    catch (const std::exception &)
    {
        return false;
    }
    // Fetched before the move empties report; without an embedded message wrap returns true and
    // the complaint still counts.
    Mime::Object *embedded = report->embedded();
    _feedbackReport = std::move(report);
    return wrap(embedded);
}

bool Report::processYahoo(const Mime::Object *message)
{
    if (!is(message->header.get("x-yahoo-newman-property"), "bmbounce") ||
        !is(message->header.get("subject"), "Failure Notice"))
        return false;
    return provider<YahooDeliveryStatus>(message, false);
}

bool Report::processGmail(const Mime::Object *message)
{
    if (!message->header.contains("x-google-dkim-signature") ||
        !is(message->header.get("from"), Providers::gmailBounces) ||
        !contains(message->header.get("subject"), "Delivery Status Notification"))
        return false;
    return provider<GmailDeliveryStatus>(message, false);
}

bool Report::processRediffmail(const Mime::Object *message)
{
    if (!is(message->header.get("from"), Providers::rediffBounces)) return false;
    return provider<RediffDeliveryStatus>(message, false);
}

bool Report::processWebDe(const Mime::Object *message)
{
    if (!is(message->header.get("from"), Providers::webdeBounces)) return false;
    auto before = _returnedMessage.get();
    if (!provider<WebDEDeliveryStatus>(message, false)) return false;
    // provider also answers true when wrapping failed or there was nothing to wrap, and the
    // pointer is then unchanged. A new Message is allocated while the old one still exists, so a
    // changed address means that this call stored it.
    if (_returnedMessage.get() != before) _headersOnly = true;
    return true;
}

bool Report::processGmx(const Mime::Object *message)
{
    if (!is(message->header.get("from"), Providers::gmxBounces)) return false;
    return provider<GmxDeliveryStatus>(message, false);
}

bool Report::processTOnline(const Mime::Object *message)
{
    if (!contains(message->header.get("from"), Providers::tonlineDomain)) return false;
    return provider<TOnlineDeliveryStatus>(message, false);
}

bool Report::processMSExchange(const Mime::Object *message)
{
    if (!message->header.contains("x-ms-exchange-message-is-ndr")) return false;
    auto before = _returnedMessage.get();
    if (!provider<MSExchangeDeliveryStatus>(message, false)) return false;
    // The flag changes only together with the stored message, so it keeps describing an older one
    // when none came back.
    if (_returnedMessage.get() != before) _headersOnly = true;
    return true;
}

} // namespace Norvander::Mail
