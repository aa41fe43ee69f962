// Feedback reports and read receipts: the full and the minimal report of the feedback format, a base64 report
// part, repeated fields, the incident counts, a read receipt and a report that returns only the header.
#include "foundation/filter/string.h"
#include "mail/reportpeers.h"
#include "mime/capabilities.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Norvander::Mail;
using ReportTest::Classified;
using ReportTest::slurp;
using ReportTest::str;
using ReportTest::vectors;

namespace
{

// Builds a multipart/report from a text part, the feedback report and, if given, a returned part.
// The caller ends the lines itself: fields and encoding need their own CR LF, and returned starts
// with the header of its part. A missing CR LF after encoding would let the report's first field
// run into the part's header.
std::string report(const std::string &fields, const std::string &returned = "", const std::string &encoding = "")
{
    // The empty line after encoding ends the part's header, also when encoding is empty. The line
    // break added after fields belongs to the next boundary line, so the report body is just what
    // the caller passed.
    std::string text = "From: abuse@example.com\r\nContent-Type: multipart/report; report-type=feedback-report; "
                       "boundary=\"f\"\r\n\r\n--f\r\nContent-Type: text/plain\r\n\r\nA complaint.\r\n"
                       "--f\r\nContent-Type: message/feedback-report\r\n" +
                       encoding + "\r\n" + fields + "\r\n";
    // Without a returned text the third part is left out altogether, which is how a test gets a
    // report whose returnedMessage() is null.
    if (!returned.empty()) text += "--f\r\n" + returned + "\r\n";
    return text + "--f--\r\n";
}

} // namespace

TEST(FeedbackReport, FullExample)
{
    Classified c(slurp(vectors + "feedback-report.txt"));
    ASSERT_TRUE(c.answer);
    // feedbackReport() hands out the base type. The cast checks which class was built for this
    // example, and its failure must stop the test because the pointer is used from here on.
    const auto *report = dynamic_cast<const NormalFeedbackReport *>(c.report.feedbackReport());
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(str(report->feedbackType()), "abuse");
    EXPECT_EQ(str(report->userAgent()), "SomeGenerator/1.0");
    EXPECT_EQ(str(report->version()), "1");
    // Envelope addresses keep the angle brackets they were written with, here and in the recipient
    // list below. Code that compares them with bare addresses has to allow for that.
    EXPECT_EQ(str(report->originalMailFrom()), "<somespammer@example.net>");
    EXPECT_EQ(str(report->sourceIp()), "192.0.2.2");
    // the example writes Received-Date, which the feedback format does not know, for Arrival-Date
    EXPECT_TRUE(report->arrivalDate().empty());
    EXPECT_EQ(str(report->reportedDomains()), "example.net");
    // The size is asserted and not merely expected, here and for the lists below, because the next
    // lines index into them.
    ASSERT_EQ(report->reportedUris().size(), 2u);
    EXPECT_EQ(str(report->reportedUris()[0]), "http://example.net/earn_money.html");
    EXPECT_EQ(str(report->reportedUris()[1]), "mailto:user@example.com");
    EXPECT_EQ(report->incidents(), 0u);
    ASSERT_EQ(report->originalRcptTo().size(), 1u);
    EXPECT_EQ(str(report->originalRcptTo()[0]), "<user@example.com>");
    ASSERT_EQ(report->authenticationResults().size(), 1u);
    // A folded field is returned with its line break and indentation still inside the value, so a
    // caller cannot take it for a single line.
    EXPECT_EQ(str(report->authenticationResults()[0]),
              "mail.example.com;\n               spf=fail smtp.mail=somespammer@example.com");
    ASSERT_EQ(report->removalRecipients().size(), 1u);
    EXPECT_EQ(str(report->removalRecipients()[0]), "user@example.com");
    // The example returns a whole message, so headersOnly() is false, and the copy's own From
    // field can be read through the returned message.
    ASSERT_NE(c.report.returnedMessage(), nullptr);
    EXPECT_FALSE(c.report.headersOnly());
    ASSERT_NE(c.report.returnedMessage()->from(), nullptr);
}

TEST(FeedbackReport, MinimalBase64AndRepeatedFields)
{
    // Just three fields. Those left out read as empty values or empty lists and do not make the
    // report invalid.
    Classified minimal(report("Feedback-Type: abuse\r\nUser-Agent: SomeGenerator/1.0\r\nVersion: 1\r\n"));
    ASSERT_TRUE(minimal.answer);
    const FeedbackReport *r = minimal.report.feedbackReport();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(str(r->feedbackType()), "abuse");
    EXPECT_EQ(str(r->version()), "1");
    EXPECT_TRUE(r->originalMailFrom().empty());
    EXPECT_TRUE(r->authenticationResults().empty());
    // report() was given no returned text, so there is no part to read and the pointer is null.
    // Callers must check it even when the report itself is fine.
    EXPECT_EQ(minimal.report.returnedMessage(), nullptr);

    // "Feedback-Type: fraud\r\nUser-Agent: X/2\r\nVersion: 1\r\nIncidents: 7\r\n" in base64
    Classified encoded(
        report("RmVlZGJhY2stVHlwZTogZnJhdWQNClVzZXItQWdlbnQ6IFgvMg0KVmVyc2lvbjogMQ0KSW5jaWRlbnRzOiA3DQo=", "",
               "Content-Transfer-Encoding: base64\r\n"));
    // The transfer encoding has to be undone before the fields are split. Read undecoded, the body
    // is one line without a colon and would yield neither "fraud" nor the count 7.
    ASSERT_NE(encoded.report.feedbackReport(), nullptr);
    EXPECT_EQ(str(encoded.report.feedbackReport()->feedbackType()), "fraud");
    EXPECT_EQ(str(encoded.report.feedbackReport()->userAgent()), "X/2");
    EXPECT_EQ(encoded.report.feedbackReport()->incidents(), 7u);

    // The second Authentication-Results is in lower case and separated from the first by Version,
    // yet both must land in one list in their order. Reported-Domain is a single value, and there
    // the first of the two stays. There is no User-Agent here, and the report is still recognised.
    Classified twice(report("Feedback-Type: abuse\r\nAuthentication-Results: one.example; spf=pass\r\n"
                            "Version: 1\r\nauthentication-results: two.example; dkim=fail\r\n"
                            "Reported-Domain: example.net\r\nReported-Domain: other.example\r\n"));
    const FeedbackReport *t = twice.report.feedbackReport();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->authenticationResults().size(), 2u);
    EXPECT_EQ(str(t->authenticationResults()[0]), "one.example; spf=pass");
    EXPECT_EQ(str(t->authenticationResults()[1]), "two.example; dkim=fail");
    EXPECT_EQ(str(t->reportedDomains()), "example.net");
    EXPECT_TRUE(t->reportedUris().empty());
}

// The fields of RFC 5965 as the feedback loops of large receivers write them: the singular Reported-Domain, and
// Reported-URI as often as the complained-about message has addresses.
TEST(FeedbackReport, ReportedDomainAndUris)
{
    // The first row writes its second address field in lower case, so names must match without
    // regard to case. The second row uses plural names, which must not match by their beginning.
    // An absent domain is compared as an empty string.
    struct Case
    {
        const char *what;
        const char *fields;
        const char *domain;
        std::vector<std::string> uris;
    } cases[] = {
        {"one domain, two addresses",
         "Reported-Domain: example.net\r\nReported-URI: http://example.net/a\r\nreported-uri: mailto:x@example.net\r\n",
         "example.net",
         {"http://example.net/a", "mailto:x@example.net"}},
        {"a field name of no standard is not read",
         "Reported-Domains: example.net\r\nReported-URIs: http://a\r\n",
         "",
         {}},
        {"none of them", "", "", {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Classified r(report(std::string("Feedback-Type: abuse\r\nVersion: 1\r\n") + c.fields));
        ASSERT_NE(r.report.feedbackReport(), nullptr);
        EXPECT_EQ(str(r.report.feedbackReport()->reportedDomains()), c.domain);
        // The addresses are copied into strings so that the whole list, its order and its length
        // are compared in one step.
        std::vector<std::string> uris;
        for (const auto &uri : r.report.feedbackReport()->reportedUris())
            uris.push_back(str(uri));
        EXPECT_EQ(uris, c.uris);
    }
}

TEST(FeedbackReport, IncidentCounts)
{
    struct Case
    {
        const char *field;
        uint32_t count;
    };
    // Digits are read up to the first other character, so "3x" gives 3, and a leading space or
    // plus sign is skipped. The largest count is 2147483647; one more gives 0 and is not cut down
    // to the limit. Negative numbers give 0 as well, even -2147483648, which a signed 32-bit
    // integer could hold. A result of 0 thus does not tell a missing field from an unreadable or a
    // zero one.
    for (const Case &test : {Case{"Incidents: 3\r\n", 3}, Case{"Incidents: 3x\r\n", 3}, Case{"Incidents:\r\n", 0},
                             Case{"Incidents: x\r\n", 0}, Case{"Incidents: 2147483648\r\n", 0},
                             Case{"Incidents: 2147483647\r\n", 2147483647u}, Case{"Incidents: -1\r\n", 0},
                             Case{"Incidents: -2147483648\r\n", 0}, Case{"Incidents: -0\r\n", 0},
                             Case{"Incidents:  +12\r\n", 12}, Case{"", 0}})
    {
        SCOPED_TRACE(test.field);
        // The last row adds no field at all, so the report consists of its type alone and must
        // still be recognised.
        Classified c(report(std::string("Feedback-Type: abuse\r\n") + test.field));
        ASSERT_NE(c.report.feedbackReport(), nullptr);
        EXPECT_EQ(c.report.feedbackReport()->incidents(), test.count);
    }
}

TEST(FeedbackReport, ReadReceiptAndReturnedHeaders)
{
    Classified receipt(slurp(vectors + "disposition-notification.txt"));
    ASSERT_TRUE(receipt.answer);
    // A receipt is reported through its own accessor. The delivery status stays null, so a caller
    // can tell the kinds apart by which pointer is set.
    const DispositionNotification *notification = receipt.report.dispositionNotification();
    ASSERT_NE(notification, nullptr);
    EXPECT_EQ(str(notification->header().get("disposition")), "manual-action/MDN-sent-manually; displayed");
    EXPECT_EQ(str(notification->header().get("original-message-id")), "<199509192301.23456@example.org>");
    EXPECT_EQ(receipt.report.deliveryStatus(), nullptr);
    ASSERT_NE(receipt.report.returnedMessage(), nullptr);
    EXPECT_EQ(receipt.report.returnedMessage()->subject(), "First draft of report");

    // The returned fields are the body of a text/rfc822-headers part, after that part's own header
    // and an empty line. They still have to be parsed as the header of a message, whose body then
    // has size 0.
    Classified headers(report("Feedback-Type: abuse\r\n", "Content-Type: text/rfc822-headers\r\n\r\n"
                                                          "Subject: only the header\r\nFrom: a@example.net\r\n"));
    ASSERT_TRUE(headers.answer);
    const Message *returned = headers.report.returnedMessage();
    ASSERT_NE(returned, nullptr);
    EXPECT_TRUE(headers.report.headersOnly());
    EXPECT_EQ(returned->subject(), "only the header");
    EXPECT_EQ(returned->object()->body.size, 0u);
}

namespace
{
/// The returned copy's header as it would be written now, empty line included.
std::string headerOf(const Message &message)
{
    std::string text;
    // The sink writes into text through its address, so text is declared first and outlives it.
    Norvander::Filter::String sink(&text);
    message.object()->header.encode(Norvander::Mime::Capabilities::standard(), &sink, false);
    return text;
}
} // namespace

// A caller matches a report to the message it sent by the returned copy's Message-ID: the copy keeps the fields it came
// back with, whichever reader found it, and gets no identifier of ours.
TEST(ReturnedMessage, KeepsExactlyTheHeaderItCameWith)
{
    const std::string identified = "Subject: the original\r\nMessage-ID: <1@example.net>\r\nFrom: a@example.net\r\n";
    const std::string anonymous = "Subject: the original\r\nFrom: a@example.net\r\n";
    // Both headers run through each reader. The one with a Message-ID shows that it is kept, the
    // one without shows that none is added.
    for (const std::string &header : {identified, anonymous})
    {
        // This bounce has no MIME structure: the copy is plain text after the dashed line, and its
        // fields begin after the empty line that follows. The reader has to find the start of the
        // header in running text.
        const std::string exim = "Received: from localhost by mx.example.net with local (Exim 4.96)\r\n"
                                 "From: Mailer-Daemon@mx.example.net\r\n\r\n"
                                 "The following address(es) failed:\r\n\r\n  b@example.org\r\n\r\n"
                                 "------ This is a copy of the message, including all the headers. ------\r\n\r\n" +
                                 header + "\r\nHello\r\n";
        // Here there is no feedback report part, just a forwarded message inside a
        // multipart/mixed, so the copy is found by a different way than in the report rows.
        const std::string hotmail = "From: staff@hotmail.com\r\nContent-Type: multipart/mixed; boundary=\"h\"\r\n\r\n"
                                    "--h\r\nContent-Type: message/rfc822\r\n\r\n" +
                                    header + "\r\nHello\r\n--h--\r\n";
        // The rows are built inside the loop because their text contains the current header. Three
        // of them return a body, "Hello", and the text/rfc822-headers row does not, which is what
        // headersOnly tells apart.
        struct Case
        {
            const char *what;
            std::string message;
            bool headersOnly;
        } cases[] = {
            {"message/rfc822",
             report("Feedback-Type: abuse\r\n", "Content-Type: message/rfc822\r\n\r\n" + header + "\r\nHello\r\n"),
             false},
            {"text/rfc822-headers",
             report("Feedback-Type: abuse\r\n", "Content-Type: text/rfc822-headers\r\n\r\n" + header), true},
            {"an Exim bounce", exim, false},
            {"a forwarded complaint", hotmail, false},
        };
        for (const Case &c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (header == identified ? ", with Message-ID" : ", without Message-ID"));
            Classified r(c.message);
            ASSERT_TRUE(r.answer);
            const Message *returned = r.report.returnedMessage();
            ASSERT_NE(returned, nullptr);
            EXPECT_EQ(r.report.headersOnly(), c.headersOnly);
            // The added CR LF is the empty line that the encoder writes after the fields.
            // Comparing the whole text catches a field that was lost, moved, refolded or added.
            // The text/rfc822-headers row expects the empty line too, though its part ends without
            // one.
            EXPECT_EQ(headerOf(*returned), header + "\r\n");
            EXPECT_EQ(returned->subject(), "the original");
        }
    }
}
