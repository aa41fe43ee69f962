#pragma once
/*
 * Whether a received message is a report about earlier mail (a delivery status
 * notification, a provider's bounce, a feedback-loop complaint, a read receipt
 * or a DMARC aggregate report), with the report's parts read into typed objects
 * on the way. Only the answer leaves the mail component; the objects are there
 * for whoever asks.
 *
 * A `Report` wraps the received tree without owning it and keeps views into its
 * text, so it must not outlive the message. Classification never throws: a
 * part or provider form that does not read is simply not that kind of report.
 */
#include "mail/base.h"
#include "mail/deliverystatus.h"
#include "mail/dmarcmimereport.h"
#include "mail/extracted.h"
#include "mail/feedbackreport.h"
#include "mail/message.h"

#include <memory>
#include <string>

namespace Norvander::Mail
{

class Report : public Base
{
public:
    /// The sender and From values by which the providers' own forms are known.
    struct Providers
    {
        static constexpr const char *hotmailComplaints = "staff@hotmail.com";
        static constexpr const char *gmailBounces = "Mail Delivery Subsystem <mailer-daemon@googlemail.com>";
        static constexpr const char *rediffBounces = "MAILER-DAEMON@rediffmail.com";
        static constexpr const char *webdeBounces = "\"Mail Delivery System\" <mailer-daemon@web.de>";
        static constexpr const char *gmxBounces = "\"Mail Delivery System\" <mailer-daemon@gmx.net>";
        static constexpr const char *tonlineDomain = "t-online.de";
    };

    /// Wraps the received tree; adds a Message-ID when it has none.
    explicit Report(Mime::Object *message);
    ~Report() override;

    /// Classifies the message and fills the slots; true when it is a report.
    bool process(const Mime::Object *message);
    /// One entity by its content type (text/plain when it has none); true when any report slot is set afterwards.
    bool processPart(const Mime::Object *part);

    bool processExim(const Mime::Object *message);
    bool processQmail(const Mime::Object *message);
    bool processHotmail(const Mime::Object *message);
    bool processYahoo(const Mime::Object *message);
    bool processGmail(const Mime::Object *message);
    bool processRediffmail(const Mime::Object *message);
    bool processWebDe(const Mime::Object *message);
    bool processGmx(const Mime::Object *message);
    bool processTOnline(const Mime::Object *message);
    bool processMSExchange(const Mime::Object *message);

    const DeliveryStatus *deliveryStatus() const { return _deliveryStatus.get(); }
    const DispositionNotification *dispositionNotification() const { return _dispositionNotification.get(); }
    const FeedbackReport *feedbackReport() const { return _feedbackReport.get(); }
    const Message *returnedMessage() const { return _returnedMessage.get(); }
    const DMARC::MIMEReport *dmarcReport() const { return _dmarcReport.get(); }
    bool headersOnly() const { return _headersOnly; }
    const std::string &plainText() const { return _plainText; }

private:
    bool any() const;
    /// `implied` is the type of a part without Content-Type.
    bool processPart(const Mime::Object *part, const char *implied);
    /// Stores a provider's status and wraps its returned message; false when the wrapping failed.
    bool keep(std::unique_ptr<DeliveryStatus> status, Mime::Object *returned);
    /// The returned message as a `Message`, when there is one; false when wrapping it failed.
    bool wrap(Mime::Object *returned);
    template <class Status> bool provider(const Mime::Object *message, bool strict);

    // declared in the reverse of the order they must die in: the returned message before whatever owns its tree
    std::unique_ptr<DeliveryStatus> _deliveryStatus;
    std::unique_ptr<DispositionNotification> _dispositionNotification;
    std::unique_ptr<FeedbackReport> _feedbackReport;
    std::unique_ptr<Message> _returnedMessage;
    std::unique_ptr<DMARC::MIMEReport> _dmarcReport;
    bool _headersOnly = false;
    std::string _plainText;
};

} // namespace Norvander::Mail
