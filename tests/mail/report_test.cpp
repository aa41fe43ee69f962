// Report classification and standard delivery status notifications: real bounces of Postfix (made once per binary by
// tests/fixtures/postfix-bounces) and the notification samples of the vectors, each read field by field as python3's
// email package reads it; a global notification; the classifier's edge cases as one table.
#include "mail/reportpeers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace Norvander::Mail;
using ReportTest::Classified;
using ReportTest::slurp;
using ReportTest::str;
using ReportTest::vectors;

namespace
{

/// Bounces of Postfix, made once for the binary in a private directory.
class PostfixBounces : public ::testing::Environment
{
public:
    // Runs once before the first test. A failure is not raised here but kept in ok, so the tests
    // that need no Postfix bounces still run.
    void SetUp() override
    {
        // Must be a writable array, not a pointer to a literal, because mkdtemp replaces the six X
        // in place with the unique name.
        char pattern[] = "/tmp/kestrom-bounces.XXXXXX";
        directory = mkdtemp(pattern);
        // The path is joined by the compiler, so KESTROM_SOURCE_DIR has to be a string literal.
        // The script gets the directory as its argument, and the tests later look there for files
        // named after their cases.
        Child::Output output = Child::run({KESTROM_SOURCE_DIR "/tests/fixtures/postfix-bounces", directory});
        ok = output.status == 0;
    }
    // Runs after the last test, when nothing reads the bounces any more.
    void TearDown() override { Child::run({"/bin/rm", "-rf", directory}); }

    // Static because the tests have no pointer to the environment object and reach the directory
    // and the result through the class name.
    static inline std::string directory;
    static inline bool ok = false;
};

// The initialiser runs before main, so the environment is registered by the time the tests start.
// GoogleTest takes ownership of the object, so nothing here may delete it; the variable merely
// gives the call a place at namespace scope.
const auto *const postfix = ::testing::AddGlobalTestEnvironment(new PostfixBounces);

// Null both when the report has no status and when the status comes from a provider's own reader,
// so a non-null result proves a standard notification.
const NormalDeliveryStatus *normal(const Report &report)
{
    return dynamic_cast<const NormalDeliveryStatus *>(report.deliveryStatus());
}

} // namespace

// Two independent readers are compared: the report's fields, written out as text, must equal what
// python3 makes of the same file. The checks after that pin the values, so that both being wrong
// in the same way would still show.
TEST(DeliveryStatus, PostfixBouncesReadAsPythonReadsThem)
{
    ASSERT_TRUE(PostfixBounces::ok) << "tests/fixtures/postfix-bounces made no bounces";
    struct Expected
    {
        // Used three times: as the file name, as the expected envelope ID and as the end of the
        // original's subject.
        const char *name;
        size_t recipients;
        bool headersOnly;
        const char *status;
    };
    for (const Expected &expected : {Expected{"full-two", 2, false, "5.3.0"}, Expected{"hdrs-one", 1, true, "5.3.0"},
                                     Expected{"soft-hdrs", 1, true, "4.3.0"}})
    {
        SCOPED_TRACE(expected.name);
        std::string path = PostfixBounces::directory + "/" + expected.name + ".eml";
        Classified c(slurp(path));
        ASSERT_TRUE(c.answer);
        const NormalDeliveryStatus *status = normal(c.report);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(ReportTest::ourDeliveryStatus(*status), ReportTest::pythonDeliveryStatus(path));
        EXPECT_EQ(status->recipients(), expected.recipients);
        EXPECT_EQ(str(status->originalEnvelopeID()), expected.name);
        EXPECT_EQ(str(status->recipient(0).status()), expected.status);
        // Holds for "soft-hdrs" too, whose status 4.3.0 is of the temporary class; the action is
        // read from its own field and not derived from the code.
        EXPECT_EQ(str(status->recipient(0).action()), "failed");
        ASSERT_NE(c.report.returnedMessage(), nullptr);
        EXPECT_EQ(c.report.headersOnly(), expected.headersOnly);
        EXPECT_EQ(c.report.returnedMessage()->subject(), std::string("report test ") + expected.name);
        EXPECT_NE(c.report.plainText().find("This is the mail system at host mta.kestrom.test."), std::string::npos);
    }
}

TEST(DeliveryStatus, SamplesReadAsPythonReadsThem)
{
    // Without expected values of their own: the agreement with python3 is the whole check for
    // these files.
    for (const char *name :
         {"delivery-status.txt", "delivery-status2.txt", "delivery-status-no-blank-line.txt", "bounce.txt"})
    {
        SCOPED_TRACE(name);
        Classified c(slurp(vectors + name));
        ASSERT_TRUE(c.answer);
        const NormalDeliveryStatus *status = normal(c.report);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(ReportTest::ourDeliveryStatus(*status), ReportTest::pythonDeliveryStatus(vectors + name));
    }
}

TEST(DeliveryStatus, RecipientBlocksAreReadUpToTheBound)
{
    // each block is a parsed object many times its text: a report of more recipients is read in part
    std::string blocks;
    // The "<=" makes one block more than the bound. For a bound of N the recipients are r0 to rN,
    // and rN must be missing from the result.
    for (size_t i = 0; i <= NormalDeliveryStatus::maximumRecipients; ++i)
        blocks += "Final-Recipient: rfc822; r" + std::to_string(i) + "@example.org\r\nAction: failed\r\n\r\n";
    Classified c("From: mailer-daemon@example.org\r\nMIME-Version: 1.0\r\n"
                 "Content-Type: multipart/report; report-type=delivery-status; boundary=b\r\n\r\n"
                 "--b\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx.example.org\r\n\r\n" +
                 blocks + "--b--\r\n");
    // Exceeding the bound is no error; the report is still accepted.
    ASSERT_TRUE(c.answer);
    const NormalDeliveryStatus *status = normal(c.report);
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->recipients(), NormalDeliveryStatus::maximumRecipients);
    // The last recipient kept is number N - 1, so the blocks are read from the front and the
    // surplus at the end is left out.
    EXPECT_EQ(str(status->recipient(NormalDeliveryStatus::maximumRecipients - 1).finalRecipient()),
              "rfc822; r" + std::to_string(NormalDeliveryStatus::maximumRecipients - 1) + "@example.org");
}

TEST(DeliveryStatus, UnclosedLastPartIsNoPart)
{
    // The sample ends without its closing delimiter line; the MIME model keeps such a last part as raw text, so the
    // status inside it is never seen (python3 reads it regardless).
    Classified c(slurp(vectors + "delivery-status-multiple-blank-lines.txt"));
    EXPECT_FALSE(c.answer);
    // The explanation comes before the unclosed part and is properly delimited, so it is read as
    // usual, with its bare line feeds unchanged.
    EXPECT_EQ(c.report.plainText(), "This is human readable text about the bounce information\n\n");
}

TEST(DeliveryStatus, GlobalNotification)
{
    // Some literals are split after a hex escape: in "\xBC" "cher" the letter c is itself a hex
    // digit, and without the split the escape would take it in. The same goes for "\x9F" "e".
    const std::string message = "From: postmaster@example.org\r\n"
                                "Content-Type: multipart/report; report-type=global-delivery-status; boundary=b\r\n"
                                "\r\n"
                                "--b\r\n"
                                "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                                "Nicht zustellbar.\r\n"
                                "--b\r\n"
                                "Content-Type: message/global-delivery-status\r\n\r\n"
                                "Reporting-MTA: dns; mx.example.org\r\n"
                                "ARRIVAL-DATE: Sun, 27 Dec 2026 08:00:00 +0000\r\n"
                                "\r\n"
                                "Original-Recipient: utf-8; j\xC3\xBCrgen@b\xC3\xBC"
                                "cher.example\r\n"
                                "Final-Recipient: utf-8; j\xC3\xBCrgen@b\xC3\xBC"
                                "cher.example\r\n"
                                "Action: failed\r\n"
                                "Status: 5.1.1\r\n"
                                "Diagnostic-Code: smtp; 550 5.1.1 unknown\r\n"
                                "  mailbox\r\n"
                                "--b\r\n"
                                "Content-Type: message/global-headers\r\n\r\n"
                                "From: =?utf-8?q?J=C3=BCrgen?= <sender@example.net>\r\n"
                                "Subject: Gr\xC3\xBC\xC3\x9F"
                                "e\r\n\r\n"
                                "--b--\r\n";
    Classified c(message);
    ASSERT_TRUE(c.answer);
    const NormalDeliveryStatus *status = normal(c.report);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(str(status->reportingMta()), "dns; mx.example.org");
    // The message spells the field "ARRIVAL-DATE", so field names are matched without regard to
    // case.
    EXPECT_EQ(str(status->arrivalDate()), "Sun, 27 Dec 2026 08:00:00 +0000");
    ASSERT_EQ(status->recipients(), 1u);
    EXPECT_EQ(str(status->recipient(0).finalRecipient()), "utf-8; j\xC3\xBCrgen@b\xC3\xBC"
                                                          "cher.example");
    // The folded value keeps its line break and the two leading spaces, but the break has become a
    // bare line feed.
    EXPECT_EQ(str(status->recipient(0).diagnosticCode()), "smtp; 550 5.1.1 unknown\n  mailbox");
    // The field is absent from the block, and an absent field reads as empty.
    EXPECT_TRUE(str(status->recipient(0).remoteMta()).empty());
    ASSERT_NE(c.report.returnedMessage(), nullptr);
    // A message/global-headers part counts like text/rfc822-headers: a returned message without
    // its body.
    EXPECT_TRUE(c.report.headersOnly());
    EXPECT_EQ(c.report.returnedMessage()->subject(), "Gr\xC3\xBC\xC3\x9F"
                                                     "e");
    EXPECT_EQ(c.report.plainText(), "Nicht zustellbar.\r\n");
}

namespace
{

// Each part brings its own header and the blank line after it; a part that starts with a line end
// has no header fields at all. The extra header goes in front and must end with a line end. Nested
// parts need a boundary other than "xx".
std::string multipart(const std::string &type, const std::vector<std::string> &parts, const std::string &header = "")
{
    std::string text = header + "From: someone@example.org\r\nContent-Type: " + type + "; boundary=\"xx\"\r\n\r\n";
    for (const std::string &part : parts)
        text += "--xx\r\n" + part + "\r\n";
    return text + "--xx--\r\n";
}

// a part's body keeps the line end before the next delimiter line
const std::string explanation = "Content-Type: text/plain\r\n\r\nIt bounced.";
const char *const explained = "It bounced.\r\n";
const std::string dsn = "Content-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; one.example\r\n\r\n"
                        "Final-Recipient: rfc822; a@example.org\r\nAction: failed\r\nStatus: 5.1.1\r\n";
const std::string returned = "Content-Type: message/rfc822\r\n\r\nSubject: the original\r\n\r\nHello\r\n";
// Gives the same subject as the full copy above, so the two differ in the headersOnly() answer and
// not in what is read from the header.
const std::string headers = "Content-Type: text/rfc822-headers\r\n\r\nSubject: the original\r\n";

} // namespace

// The answer and the contents are checked separately because they are independent: a forwarded
// message gives a returned message and a plain text, yet the answer is false, since it carries no
// status.
TEST(ReportClassification, EdgeCases)
{
    struct Case
    {
        const char *name;
        std::string message;
        bool answer;
        const char *reportingMta; // of a standard status; null: none
        bool returned;
        bool headersOnly;
        // Null leaves the text unchecked, as in the Exim row, whose text comes from a sample file.
        const char *plainText;
    };
    const std::string second = "Content-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; two.example\r\n";
    std::string exim = slurp(vectors + "delivery-status2.txt");
    // The Received line makes a standard notification look like Exim's own bounce; the status must
    // still come from the standard part.
    exim = "Received: from mx.example.org by mail.example.net with esmtp (Exim 4.96)\r\n\tid 1r9Kxl-0001\r\n" + exim;
    // In the row that uses it, Gmail's delivery phrase stands in a header field and not in the
    // body. The status part decides, so the result is one.example.
    const std::string gmail = "X-Google-DKIM-Signature: v=1\r\nFrom: Mail Delivery Subsystem "
                              "<mailer-daemon@googlemail.com>\r\nSubject: Delivery Status Notification (Failure)\r\n";
    // A part without a content type is text/plain, but in a digest it is a message, which is why
    // the digest row expects a returned message and no text. In the quoted-printable row "It bo="
    // and "unced." join to "It bounced." because the equals sign at the line end is a soft break.
    // A status nested one level deeper is not looked for.
    const Case cases[] = {
        {"plain text only", "From: a@example.org\r\nContent-Type: text/plain\r\n\r\nJust text\r\n", false, nullptr,
         false, false, "Just text\r\n"},
        {"no content type at all: text/plain", "From: a@example.org\r\n\r\nJust text\r\n", false, nullptr, false, false,
         "Just text\r\n"},
        {"an explanation without content type", multipart("multipart/report", {"\r\nIt bounced.", dsn, returned}), true,
         "dns; one.example", true, false, explained},
        {"an explanation with a header but no content type",
         multipart("multipart/report", {"Content-Transfer-Encoding: quoted-printable\r\n\r\nIt bo=\r\nunced.", dsn}),
         true, "dns; one.example", false, false, explained},
        {"the parts of a digest are messages",
         multipart("multipart/digest", {"\r\nSubject: one\r\n\r\nfirst", "\r\nSubject: two\r\n\r\nsecond"}), false,
         nullptr, true, false, ""},
        {"a forwarded message", multipart("multipart/mixed", {explanation, returned}), false, nullptr, true, false,
         explained},
        {"standard report", multipart("multipart/report", {explanation, dsn, returned}), true, "dns; one.example", true,
         false, explained},
        {"returned headers only", multipart("multipart/report", {explanation, dsn, headers}), true, "dns; one.example",
         true, true, explained},
        {"report nested one level deeper",
         multipart("multipart/mixed", {explanation, "Content-Type: multipart/report; boundary=\"in\"\r\n\r\n--in\r\n" +
                                                        dsn + "\r\n--in--"}),
         false, nullptr, false, false, explained},
        {"the second status replaces the first", multipart("multipart/report", {dsn, second}), true, "dns; two.example",
         false, false, ""},
        {"an empty status part is no status", "Content-Type: message/delivery-status\r\n\r\n", false, nullptr, false,
         false, ""},
        {"a status part alone", "Content-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; one.example\r\n",
         true, "dns; one.example", false, false, ""},
        {"Exim sending a standard report", exim, true, "dns; smtp-out.dis-hosting.net", true, false, nullptr},
        {"Gmail without its original message",
         multipart("multipart/report", {dsn},
                   gmail + "X-Note: Delivery to the following recipient failed "
                           "permanently:\r\n"),
         true, "dns; one.example", false, false, ""},
        {"a message/rfc822 part with an empty body", multipart("multipart/mixed", {"Content-Type: message/rfc822\r\n"}),
         false, nullptr, false, false, ""},
        {"a multipart without boundary", "Content-Type: multipart/report\r\n\r\nnothing\r\n", false, nullptr, false,
         false, ""},
        {"an unreadable content type", "Content-Type: /\r\n\r\nnothing\r\n", false, nullptr, false, false, ""},
        {"XML that is not well-formed",
         "Content-Type: text/xml; name=\"r!example.org!1!2.xml\"\r\n\r\n<feedback><report_metadata>\r\n", false,
         nullptr, false, false, ""},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.name);
        // Held by pointer because the object has to be built inside the ASSERT_NO_THROW statement
        // and still be there for the checks after it.
        std::unique_ptr<Classified> c;
        ASSERT_NO_THROW(c = std::make_unique<Classified>(test.message));
        EXPECT_EQ(c->answer, test.answer);
        const NormalDeliveryStatus *status = normal(c->report);
        EXPECT_EQ(status != nullptr, test.reportingMta != nullptr);
        // Tests both pointers again, because the EXPECT above does not stop the row when exactly
        // one of them is null.
        if (status != nullptr && test.reportingMta != nullptr)
        {
            EXPECT_EQ(str(status->reportingMta()), test.reportingMta);
        }
        EXPECT_EQ(c->report.returnedMessage() != nullptr, test.returned);
        EXPECT_EQ(c->report.headersOnly(), test.headersOnly);
        if (test.plainText != nullptr)
        {
            EXPECT_EQ(c->report.plainText(), test.plainText);
        }
    }
}

// Calls the Exim step on its own, which the table above cannot do: it must refuse the message
// without leaving a status behind.
TEST(ReportClassification, EximStandardReportIsLeftToTheParts)
{
    std::string text = slurp(vectors + "delivery-status2.txt");
    text = "Received: from mx.example.org by mail.example.net with esmtp (Exim 4.96)\r\n\tid 1r9Kxl-0001\r\n" + text;
    ReportTest::Received received(text);
    Report report(&received.tree);
    EXPECT_FALSE(report.processExim(&received.tree));
    EXPECT_EQ(report.deliveryStatus(), nullptr);
    // Run on the same Report after the refused step, so anything that step had left in the object
    // would show up here.
    EXPECT_TRUE(report.process(&received.tree));
    EXPECT_NE(normal(report), nullptr);
}
