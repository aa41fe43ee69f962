// The bounces of MTAs and providers that send no standard notification, each built from the markers its reader
// looks for: the fields it finds, every failure text, the qmail phrases, and the enhanced-code rule of Exim and
// T-Online; then the groupware server's wrapped notification and the provider's forwarded complaints.
#include "mail/reportpeers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Norvander::Mail;
using ReportTest::Classified;
using ReportTest::Received;
using ReportTest::str;

namespace
{

// Serves as the returned copy in the bounces below. Its subject differs from the subjects of the
// notifications themselves, so reading "the original" back proves that the returned message was
// cut out at the right place and parsed with its own header.
const std::string original = "Subject: the original\r\nFrom: sender@example.net\r\n\r\nHello\r\n";

// The recipient text goes between the sentence that ends in "failed:" and the line that announces
// the copy, with a blank line on both sides. It may hold several lines, such as an SMTP answer
// under the address. Passing another copy line turns the same bounce into one that returns the
// header only, or into one whose copy cannot be found.
std::string exim(const std::string &recipient,
                 const std::string &copy = "------ This is a copy of the message, including all the headers. "
                                           "------")
{
    return "Received: from localhost by mx.example.net with local (Exim 4.96)\r\n\tid 1r9Kxl-0001\r\n"
           "From: Mail Delivery System <Mailer-Daemon@mx.example.net>\r\n"
           "Subject: Mail delivery failed: returning message to sender\r\n"
           "Date: Sun, 27 Dec 2026 08:00:00 +0000\r\n\r\n"
           "This message was created automatically by mail delivery software.\r\n\r\n"
           "A message that you sent could not be delivered to one or more of its\r\n"
           "recipients. This is a permanent error. The following address(es) failed:\r\n\r\n" +
           recipient + "\r\n\r\n" + copy + "\r\n\r\n" + original;
}

// The recipient text stands between two ruled lines, and the returned message starts on the very
// next line after the second one, without the blank line that exim() and qmail() put there. The
// reader therefore has to take the end of the marker line as the start of the original.
std::string tonline(const std::string &recipient)
{
    return "From: Mailer-Daemon@t-online.de (Mail Delivery System)\r\nDate: Sun, 27 Dec 2026 08:00:00 +0000\r\n\r\n"
           "|------------------------- Failed addresses follow: ---------------------|\r\n" +
           recipient + "\r\n|------------------------- Message header follows: ----------------------|\r\n" + original;
}

// The closing "--- Below this line" is joined directly to the paragraphs, so the caller must end
// each paragraph with a blank line; otherwise that marker becomes part of the last recipient's
// text. The reporting host is taken from the introduction, where it is followed by the full stop
// of the sentence.
std::string qmail(const std::string &paragraphs)
{
    return "From: MAILER-DAEMON@mx.example.net\r\nX-Original-To: sender@example.net\r\n"
           "Date: Sun, 27 Dec 2026 08:00:00 +0000\r\n\r\n"
           "Hi. This is the qmail-send program at mx.example.net.\r\n"
           "I'm afraid I wasn't able to deliver your message to the following addresses.\r\n"
           "This is a permanent error; I've given up. Sorry it didn't work out.\r\n\r\n" +
           paragraphs + "--- Below this line is a copy of the message.\r\n\r\n" + original;
}

// Ends with the blank line that closes the header, so a test can append body text at once. The
// Gmail, WebDE and GMX headers below do the same.
const std::string yahooHeader = "X-Yahoo-Newman-Property: bmbounce\r\nSubject: failure notice\r\n"
                                "From: MAILER-DAEMON@yahoo.com\r\nDate: Sun, 27 Dec 2026 08:00:00 +0000\r\n\r\n";
const std::string gmailHeader = "X-Google-DKIM-Signature: v=1; a=rsa-sha256\r\n"
                                "From: Mail Delivery Subsystem <mailer-daemon@googlemail.com>\r\n"
                                "Subject: Delivery Status Notification (Failure)\r\n"
                                "Date: Sun, 27 Dec 2026 08:00:00 +0000\r\n\r\n";
// Left open, without the closing blank line, because its users still have to add a Content-Type
// field before the body begins.
const std::string rediffHeader = "From: mailer-daemon@REDIFFMAIL.com\r\nDate: Sun, 27 Dec 2026 08:00:00 +0000\r\n";
const std::string webdeHeader = "From: \"Mail Delivery System\" <mailer-daemon@web.de>\r\n"
                                "Date: Sun, 27 Dec 2026 08:00:00 +0000\r\n\r\n";
const std::string gmxHeader = "From: \"Mail Delivery System\" <mailer-daemon@gmx.net>\r\n"
                              "Date: Sun, 27 Dec 2026 08:00:00 +0000\r\n\r\n";
// Shared by WebDE and GMX. The same marker leads to different answers: a WebDE report counts as
// headers only, a GMX report does not, although the same text follows in both.
const std::string headersMarker = "--- The header of the original message is following. ---\r\n\r\n";

// The first part begins right after its delimiter line, so the line with the address stands where
// a part's header fields stand and parses as one: "<a@b>: no such user" is a field named "<a@b>".
// That is why a second field line in this part is enough to make the reader refuse it.
std::string rediff(const std::string &first)
{
    return rediffHeader + "Content-Type: multipart/mixed; boundary=\"rb\"\r\n\r\n--rb\r\n" + first +
           "\r\n--rb\r\nContent-Type: text/plain\r\n\r\nYour message was not delivered.\r\n--rb--\r\n";
}

} // namespace

// Each row passes through the whole classification, so this also proves that the right reader
// picks the message up and that no other reader gets there first. The checks after the loop build
// the Exim reader directly.
TEST(ProviderBounces, FieldsFromTheMarkers)
{
    struct Case
    {
        const char *name;
        std::string message;
        // Compared with both reportingMta() and receivedFromMta(), which give the same name for
        // these bounces. For qmail it is the host from the text, for the others a fixed name.
        const char *reportingMta;
        const char *address;
        // Empty where no enhanced code is expected. A plain reply code does not count: Yahoo's
        // "554 delivery error" and WebDE's "550 unknown" both leave the status empty.
        const char *code;
        bool returned;
        // What the report says, which need not be what the status object says; the Exim row with
        // the header only expects false here, while the direct check below the loop gets true from
        // the reader.
        bool headersOnly;
    };
    const Case cases[] = {
        {"Exim",
         exim("  gone@example.org\r\n    host mx.example.org [192.0.2.1]\r\n    SMTP error from remote mail "
              "server after RCPT TO:<gone@example.org>:\r\n    550 5.1.1 User unknown"),
         "Exim", "gone@example.org", "5.1.1", true, false},
        {"Exim returning the header only",
         exim("  gone@example.org", "------ This is a copy of the message's headers. ------"), "Exim",
         "gone@example.org", "", true, false},
        {"qmail", qmail("<gone@example.org>:\r\nSorry, no mailbox here by that name. (#5.1.1)\r\n\r\n"),
         "mx.example.net", "gone@example.org", "5.1.1", true, false},
        {"Yahoo",
         yahooHeader +
             "Sorry, we were unable to deliver your message to the following address.\r\n\r\n"
             "<gone@yahoo.example>:\r\nRemote host said: 554 delivery error\r\n\r\n"
             "--- Below this line is a copy of the message.\r\n\r\n" +
             original,
         "Yahoo", "gone@yahoo.example", "", true, false},
        {"Gmail",
         gmailHeader +
             "Delivery to the following recipient failed permanently:\r\n\r\n"
             "     gone@gmail.example\r\n\r\nTechnical details of permanent failure:\r\n"
             "----- Original message -----\r\n\r\n" +
             original,
         "Gmail", "gone@gmail.example", "", true, false},
        {"Gmail, delayed",
         gmailHeader +
             "Delivery to the following recipient has been delayed:\r\n\r\n"
             "     late@gmail.example\r\n\r\n----- Original message -----\r\n\r\n" +
             original,
         "Gmail", "late@gmail.example", "", true, false},
        {"Rediffmail", rediff("<gone@rediffmail.example>: 550 no such user\r\n\r\nsorry"), "Rediff",
         "gone@rediffmail.example", "", false, false},
        {"WebDE",
         webdeHeader + "The following address(es)\r\nfailed:\r\n\r\n  gone@web.example: 550 unknown\r\n\r\n" +
             headersMarker + original,
         "web.de", "gone@web.example", "", true, true},
        {"WebDE with bare line feeds",
         webdeHeader + "The following address(es)\nfailed:\n\n  lf@web.example\n\n" + headersMarker + original,
         "web.de", "lf@web.example", "", true, true},
        {"GMX",
         gmxHeader + "failed:\r\n   %gone@gmx.example: 550 mailbox unavailable\r\n\r\n" + headersMarker + original,
         "Gmx", "gone@gmx.example", "", true, false},
        {"T-Online", tonline("  <gone@t-online.example> 550 5.1.1 user unknown"), "t-online.de",
         "gone@t-online.example", "5.1.1", true, false},
    };
    for (const Case &test : cases)
    {
        // Names the row in the output of a failure; without it the shared checks below would not
        // tell which provider failed.
        SCOPED_TRACE(test.name);
        Classified c(test.message);
        // A failed ASSERT leaves the whole test function, so the rows after it are not run. It is
        // used where later lines dereference what it checked, and EXPECT where the row can go on.
        ASSERT_TRUE(c.answer);
        const DeliveryStatus *status = c.report.deliveryStatus();
        ASSERT_NE(status, nullptr);
        // A status of the standard type would mean that the message was read as an ordinary
        // notification, and the fields could then match by accident.
        EXPECT_EQ(dynamic_cast<const NormalDeliveryStatus *>(status), nullptr);
        EXPECT_EQ(str(status->reportingMta()), test.reportingMta);
        EXPECT_EQ(str(status->receivedFromMta()), test.reportingMta);
        EXPECT_EQ(str(status->arrivalDate()), "Sun, 27 Dec 2026 08:00:00 +0000");
        EXPECT_TRUE(status->dsnGateway().empty());
        ASSERT_EQ(status->recipients(), 1u);
        const DeliveryRecipient &r = status->recipient(0);
        EXPECT_EQ(str(r.originalRecipient()), test.address);
        // The same for all rows, including the Gmail message that merely reports a delay: these
        // readers do not tell a delay from a failure.
        EXPECT_EQ(str(r.action()), "failed");
        EXPECT_EQ(str(r.status()), test.code);
        // The text of the remote server is not passed on as a diagnostic code, even where the
        // bounce quotes it, as the first Exim row does.
        EXPECT_TRUE(r.diagnosticCode().empty());
        // Compares presence with expectation in both directions, so a returned message that
        // appears unexpectedly, as it would for Rediffmail, fails too. It has to be an ASSERT
        // because the subject is read through the pointer next.
        ASSERT_EQ(c.report.returnedMessage() != nullptr, test.returned);
        if (test.returned)
        {
            EXPECT_EQ(c.report.returnedMessage()->subject(), "the original");
        }
        EXPECT_EQ(c.report.headersOnly(), test.headersOnly);
    }
    // The copy line alone decides the answer here: both messages carry the same complete original,
    // and they differ in "a copy of the message's headers" against "a copy of the message,
    // including all the headers".
    Received headers(exim("  gone@example.org", "------ This is a copy of the message's headers. ------"));
    EXPECT_TRUE(EximDeliveryStatus(headers.tree).headersOnly());
    Received full(exim("  gone@example.org"));
    EXPECT_FALSE(EximDeliveryStatus(full.tree).headersOnly());
    // The reader is a temporary that lives until the end of the statement, long enough for the
    // recipient to be read from it.
    EXPECT_EQ(str(EximDeliveryStatus(full.tree).recipient(0).finalRecipient()), "gone@example.org");
}

// Each row is used twice: first a reader is built directly, to see the exception with its text,
// then the same message goes through classification, which must end without a status and without
// an exception.
TEST(ProviderBounces, FailureTexts)
{
    using Build = std::function<void(const Norvander::Mime::Object &)>;
    // The object needs a name: "EximDeliveryStatus(m);" as a statement would declare a variable m
    // instead of building a reader from the message. Holding the lambdas as Build gives them one
    // common type, so that a single table can refer to all of them.
    const Build eximBuild = [](const Norvander::Mime::Object &m) { EximDeliveryStatus s(m); };
    const Build tonlineBuild = [](const Norvander::Mime::Object &m) { TOnlineDeliveryStatus s(m); };
    const Build yahooBuild = [](const Norvander::Mime::Object &m) { YahooDeliveryStatus s(m); };
    const Build gmailBuild = [](const Norvander::Mime::Object &m) { GmailDeliveryStatus s(m); };
    const Build rediffBuild = [](const Norvander::Mime::Object &m) { RediffDeliveryStatus s(m); };
    const Build webdeBuild = [](const Norvander::Mime::Object &m) { WebDEDeliveryStatus s(m); };
    const Build gmxBuild = [](const Norvander::Mime::Object &m) { GmxDeliveryStatus s(m); };
    const Build exchangeBuild = [](const Norvander::Mime::Object &m) { MSExchangeDeliveryStatus s(m); };
    // With this sentence in the body the Yahoo rows get past the first check and can fail at the
    // later ones, the missing separator line and the address without its bracket.
    const std::string yahooNotice = "Sorry, we were unable to deliver your message to the following address.\r\n";
    struct Case
    {
        // Refers to one of the named objects above, which live until the end of the test, so the
        // table does not copy the function.
        const Build &build;
        std::string message;
        // Compared letter by letter with what(), so a change to the wording in a reader has to be
        // made here as well.
        const char *error;
    };
    // Each row lacks one thing its reader needs and is otherwise as complete as that takes. For
    // GMX the first row has no "failed:", the second has it and the copy but no percent sign
    // before the address, the third has the address but no marker for the original. WebDE's first
    // row says "address failed" where the reader wants "address(es)" and then "failed:".
    const Case cases[] = {
        {eximBuild, "From: x\r\n\r\nThe following addresses failed:\r\n  a@b\r\n", "No address seperator found"},
        {eximBuild, exim("  a@b", "------ This is a copy of nothing ------"), "No original message?"},
        {tonlineBuild, "From: x@t-online.de\r\n\r\nFailed addresses follow:\r\n<a@b>\r\n",
         "No address seperator found"},
        {tonlineBuild,
         "From: x\r\n\r\n|------------------------- Failed addresses follow: ---------------------|\r\n<a@b>\r\n",
         "No original message?"},
        {tonlineBuild, tonline("  a@b 550 5.1.1"), "No recipient?"},
        {yahooBuild, yahooHeader + "Sorry, we could not deliver.\r\n",
         "Unable to find the message about undelivered messages"},
        {yahooBuild, yahooHeader + yahooNotice + "<a@b>\r\n",
         "Unable to find the line seperating the original message"},
        {yahooBuild,
         yahooHeader + yahooNotice + "a@b\r\n--- Below this line is a copy of the message.\r\n\r\n" + original,
         "First character should be a <"},
        {gmailBuild, gmailHeader + "Delivery failed.\r\n", "No delivery failures?"},
        {gmailBuild, gmailHeader + "Delivery to the following recipient failed permanently:\r\n  a@b\r\n",
         "There's no original message?"},
        {rediffBuild, rediffHeader + "Content-Type: text/plain\r\n\r\n<a@b>: no\r\n", "Not a multipart mixed"},
        {rediffBuild, rediffHeader + "Content-Type: multipart/mixed; boundary=\"rb\"\r\n\r\nno parts at all\r\n",
         "No parts? That's odd"},
        {rediffBuild, rediff("<a@b>: no such user\r\nX-Second: line\r\n\r\nsorry"),
         "We were expecting a total of 1 headers"},
        {rediffBuild, rediff("a@b: no such user\r\n\r\nsorry"), "First character should be a <"},
        {webdeBuild, webdeHeader + "The following address failed:\r\n a@b\r\n", "No delivery failures?"},
        {webdeBuild, webdeHeader + "The following address(es)\r\nfailed:\r\n a@b\r\n",
         "Didn't find a separator for the original message headers and the rest."},
        {gmxBuild, gmxHeader + "could not be delivered\r\n", "No address seperator found"},
        {gmxBuild, gmxHeader + "failed:\r\n a@b\r\n" + headersMarker + original, "No recipient?"},
        {gmxBuild, gmxHeader + "failed:\r\n %a@b: 550\r\n", "No original message?"},
        {exchangeBuild, "X-MS-Exchange-Message-Is-Ndr:\r\nContent-Type: text/plain\r\n\r\nundeliverable\r\n",
         "no parts available"},
        {exchangeBuild,
         "X-MS-Exchange-Message-Is-Ndr:\r\nContent-Type: multipart/mixed; boundary=\"e\"\r\n\r\n--e\r\n"
         "Content-Type: text/plain\r\n\r\nundeliverable\r\n--e--\r\n",
         "report could not be extracted"},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.error);
        Received received(test.message);
        try
        {
            test.build(received.tree);
            // Reached when the constructor returned normally. Without this line a reader that
            // stopped refusing the message would pass unnoticed, since the catch block would
            // simply not run.
            ADD_FAILURE() << "built";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), test.error);
        }
        // the recogniser answers false and classification goes on; nothing leaves it
        Classified c(test.message);
        EXPECT_EQ(c.report.deliveryStatus(), nullptr);
    }
}

TEST(ProviderBounces, EnhancedCodeNeedsExactlyTwoDots)
{
    struct Case
    {
        // The whole text that the builder puts in the recipient's place, not just the address.
        const char *recipient;
        const char *code;
    };
    // The run of three spaces in "550   5.7.26" shows that the distance between reply and code
    // does not matter. With "554 5.1.1" the status stays empty although the code is well formed,
    // because the search is tied to 550.
    for (const Case &test : {Case{"a@example.org\r\n 550 5.1.1 unknown", "5.1.1"},
                             Case{"a@example.org host said 550   5.7.26 unauthenticated", "5.7.26"},
                             Case{"a@example.org\r\n 550 unknown", ""}, Case{"a@example.org\r\n 550 5.1 unknown", ""},
                             Case{"a@example.org\r\n 550 5.1.1.1", ""}, Case{"a@example.org\r\n 554 5.1.1", ""},
                             Case{"a@example.org", ""}})
    {
        SCOPED_TRACE(test.recipient);
        Received received(exim(test.recipient));
        EXPECT_EQ(str(EximDeliveryStatus(received.tree).recipient(0).status()), test.code);
    }
    // Line breaks count as space too: "550" and "5.2.2" on lines of their own still give 5.2.2. In
    // the last row the bracket after the address is never closed, so no code is looked up behind
    // it, but the recipient is still there.
    for (const Case &test :
         {Case{"<a@example.org> 550 5.1.1 user unknown", "5.1.1"}, Case{"<a@example.org>\r\n550\r\n5.2.2", "5.2.2"},
          Case{"<a@example.org> 550 5.1 x", ""}, Case{"<a@example.org> no such user", ""}, Case{"<a@example.org>", ""},
          Case{"<a@example.org 550 5.1.1", ""}})
    {
        SCOPED_TRACE(test.recipient);
        Received received(tonline(test.recipient));
        TOnlineDeliveryStatus status(received.tree);
        EXPECT_EQ(str(status.recipient(0).status()), test.code);
    }
}

TEST(ProviderBounces, QmailPhrases)
{
    // Pairs of paragraph and expected status. Some rows vary the text around a phrase, as in the
    // three quota rows that all give 5.5.2. "Temporary failure (77)" gets a code of the permanent
    // class as well. The last row repeats a known phrase with capitals and expects 5.0.0, so
    // matching depends on case.
    const char *const rows[][2] = {
        {"Sorry, I can't open mailbox for you", "5.1.1"},
        {"This address no longer accepts mail.", "5.1.1"},
        {"Sorry, no mailbox here by that name. (#5.1.1)", "5.1.1"},
        {"example.org is no longer being used as an email domain", "5.1.1"},
        {"Sorry, I couldn't find any host by that name. (#4.1.2)", "5.1.1"},
        {"Remote host does not like recipient.", "5.1.3"},
        {"Sorry, I can't handle that recipient", "5.1.3"},
        {"Sorry, I can't accept addresses like that", "5.1.3"},
        {"Sorry, address must include host name. (#5.1.3)", "5.1.3"},
        {"Sorry, envelope address too long for remote host", "5.1.3"},
        {"reply mode is on but there is no reply text (ignored)", "5.1.7"},
        {"Remote host said: sender was rejected", "5.1.7"},
        {"Remote host said: unacceptable sender", "5.1.7"},
        {"Sorry, a permanent problem", "5.3.0"},
        {"Remote server permanently rejected message", "5.3.0"},
        {"Sorry, that message size exceeds my databytes limit (#5.3.4)", "5.3.4"},
        {"Sorry, I couldn't find a mail exchanger or ip address. (#5.4.4)", "5.4.4"},
        {"Sorry. Although I'm listed as a best-preference MX or A for that host,\r\n"
         "it isn't in my control/locals file, so i don't treat it as local",
         "5.4.6"},
        {"Sorry, too many hops, this message is looping", "5.4.6"},
        {"This message is looping: it already has my delivered-To line.", "5.4.6"},
        {"Remote host said: 503 rcpt first", "5.5.1"},
        {"Remote host said: 503 mail first", "5.5.1"},
        {"Temporary failure (77) of \"deliverquota\"", "5.5.2"},
        {"The user is over the allowed quota", "5.5.2"},
        {"The mailbox is over quota", "5.5.2"},
        {"Mailbox quota exceeded", "5.5.2"},
        {"Remote host said: 501 syntax error", "5.5.4"},
        {"Sorry, I cannot transfer messages with partial final lines", "5.6.2"},
        {"Mail was blocked by the recipient", "5.7.1"},
        {"Sorry, your envelope sender is in my badmailfrom list (#5.7.1)", "5.7.1"},
        {"Sorry, that domain isn't in my list of allowed rcpthosts (#5.7.1)", "5.7.1"},
        {"Connected to 192.0.2.1 but the remote side went away", "5.0.0"},
        {"Sorry, No Mailbox Here By That Name", "5.0.0"},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row[0]);
        // The address line ends with a colon and the phrase follows on the next line; the blank
        // line closes the paragraph, so the bounce has exactly one recipient.
        Classified c(qmail(std::string("<a@example.org>:\r\n") + row[0] + "\r\n\r\n"));
        ASSERT_TRUE(c.answer);
        const DeliveryStatus *status = c.report.deliveryStatus();
        ASSERT_NE(status, nullptr);
        ASSERT_EQ(status->recipients(), 1u);
        EXPECT_EQ(str(status->recipient(0).status()), row[1]);
    }
}

// Four bounces: two recipients in one message, an introduction without a blank line after it, a
// list broken off by a stray paragraph, and a message that ends inside the introduction.
TEST(ProviderBounces, QmailRecipientsAndReportingHost)
{
    Classified two(qmail("<a@example.org>:\r\nSorry, no mailbox here by that name.\r\n\r\n"
                         "<b@example.org>:\r\n192.0.2.1 does not like recipient.\r\nRemote host said: 550\r\n\r\n"));
    const DeliveryStatus *status = two.report.deliveryStatus();
    ASSERT_NE(status, nullptr);
    // The introduction says "at mx.example.net." and the full stop must not become part of the
    // host name.
    EXPECT_EQ(str(status->reportingMta()), "mx.example.net");
    EXPECT_EQ(str(status->originalEnvelopeID()), "sender@example.net");
    ASSERT_EQ(status->recipients(), 2u);
    EXPECT_EQ(str(status->recipient(0).originalRecipient()), "a@example.org");
    EXPECT_EQ(str(status->recipient(1).originalRecipient()), "b@example.org");
    // The phrase is found behind other text, here an IP address, and the "Remote host said: 550"
    // on the next line does not change the result.
    EXPECT_EQ(str(status->recipient(1).status()), "5.1.3");
    EXPECT_EQ(str(status->recipient(1).remoteMta()), "mx.example.net");
    EXPECT_TRUE(status->recipient(1).finalRecipient().empty());
    // The kept text starts after the address line and includes the blank line that ends the
    // paragraph. The cast to a reference throws if the recipient is of another type, which fails
    // the test.
    EXPECT_EQ(dynamic_cast<const QmailDeliveryRecipient &>(status->recipient(1)).text().string(),
              "192.0.2.1 does not like recipient.\r\nRemote host said: 550\r\n\r\n");
    ASSERT_NE(two.report.returnedMessage(), nullptr);
    EXPECT_EQ(two.report.returnedMessage()->subject(), "the original");

    // without a blank line after the introduction there is no recipient, but the copy is still found
    Classified none("From: MAILER-DAEMON@mx.example.net\n\n  Hi. This is the qmail-send program at relay.example...\n"
                    "<a@example.org>:\nnothing\n--- Below this line is a copy of the message.\n\n" +
                    original);
    ASSERT_TRUE(none.answer);
    // All three dots after "relay.example..." are dropped. The message also has bare line feeds
    // and two spaces before "Hi.", and neither keeps it from being recognised.
    EXPECT_EQ(str(none.report.deliveryStatus()->reportingMta()), "relay.example");
    EXPECT_EQ(none.report.deliveryStatus()->recipients(), 0u);
    EXPECT_NE(none.report.returnedMessage(), nullptr);

    // a paragraph that is no recipient ends the list
    Classified broken(
        qmail("<a@example.org>:\r\nfirst\r\n\r\nnot a recipient\r\n\r\n<c@example.org>:\r\nthird\r\n\r\n"));
    EXPECT_EQ(broken.report.deliveryStatus()->recipients(), 1u);
    Classified shortIntro("\r\n\r\nHi. This is the qmail-sen");
    // The text stops in the middle of the phrase that identifies qmail, so the comparison must
    // cope with a message shorter than the phrase.
    EXPECT_FALSE(shortIntro.answer);
}

// The notification sits two levels down: the outer multipart/mixed holds a message/rfc822 part,
// and the content of that part is the multipart/report with the status.
TEST(ProviderBounces, ExchangeWrapsAStandardNotification)
{
    // Starts with its own header because it becomes the content of the message/rfc822 part. Its
    // boundary has to differ from the outer one, or its delimiter lines would split the outer
    // message.
    const std::string inner = "Content-Type: multipart/report; report-type=delivery-status; boundary=\"in\"\r\n\r\n"
                              "--in\r\nContent-Type: text/plain\r\n\r\nDelivery has failed.\r\n"
                              "--in\r\nContent-Type: message/delivery-status\r\n\r\n"
                              "Reporting-MTA: dns;EX01.example.local\r\n\r\n"
                              "Final-Recipient: rfc822;gone@example.org\r\nAction: failed\r\nStatus: 5.1.10\r\n"
                              "--in\r\nContent-Type: text/rfc822-headers\r\n\r\nSubject: the original\r\n"
                              "From: sender@example.net\r\n\r\n--in--\r\n";
    // The marking header has no value; that it is present is enough.
    const std::string message = "X-MS-Exchange-Message-Is-Ndr:\r\nFrom: postmaster@example.org\r\n"
                                "Content-Type: multipart/mixed; boundary=\"out\"\r\n\r\n"
                                "--out\r\nContent-Type: text/plain\r\n\r\nSee attached.\r\n"
                                "--out\r\nContent-Type: message/rfc822\r\n\r\n" +
                                inner + "--out--\r\n";
    Classified c(message);
    ASSERT_TRUE(c.answer);
    // The type proves that the Exchange reader took the message, even though the values come from
    // a standard notification inside it.
    const auto *status = dynamic_cast<const MSExchangeDeliveryStatus *>(c.report.deliveryStatus());
    ASSERT_NE(status, nullptr);
    // Kept as written, with the "dns;" prefix, unlike the bare names that the text-reading readers
    // give.
    EXPECT_EQ(str(status->reportingMta()), "dns;EX01.example.local");
    ASSERT_EQ(status->recipients(), 1u);
    EXPECT_EQ(str(status->recipient(0).status()), "5.1.10");
    ASSERT_NE(c.report.returnedMessage(), nullptr);
    // Follows from the last inner part, which is text/rfc822-headers: there is a returned message
    // with a subject, but no body came back.
    EXPECT_TRUE(c.report.headersOnly());
}

// The complaint has no machine-readable part, so the details are collected from header fields of
// the forwarded message.
TEST(ProviderBounces, ForwardedComplaints)
{
    // Two fields occur twice, the recipient and the authentication result, to show that repeated
    // fields are collected in a list and do not replace each other.
    const std::string complaint =
        "From: staff@hotmail.com\r\nContent-Type: multipart/mixed; boundary=\"h\"\r\n\r\n"
        "--h\r\nContent-Type: text/plain\r\n\r\nThis is a complaint.\r\n"
        "--h\r\nContent-Type: message/rfc822\r\n\r\n"
        "Return-Path: <bounce@example.net>\r\nX-HmXmrOriginalRecipient: <a@hotmail.example>\r\n"
        "X-HmXmrOriginalRecipient: <b@hotmail.example>\r\n"
        "X-OriginalArrivalTime: 27 Dec 2026 08:00:00.0000 (UTC)\r\n"
        "X-Reporter-Ip: 192.0.2.7\r\nX-Auth-Result: PASS\r\nX-Auth-Result: NONE\r\n"
        "Subject: the original\r\n\r\nHello\r\n--h--\r\n";
    Classified c(complaint);
    ASSERT_TRUE(c.answer);
    const FeedbackReport *report = c.report.feedbackReport();
    ASSERT_NE(report, nullptr);
    // Type, agent and version are not stated in the message; the reader supplies them.
    EXPECT_EQ(str(report->feedbackType()), "spam");
    EXPECT_EQ(str(report->userAgent()), "Hotmail");
    EXPECT_EQ(str(report->version()), "0");
    // The value keeps its angle brackets, as do the recipients below; nothing is parsed out of it.
    EXPECT_EQ(str(report->originalMailFrom()), "<bounce@example.net>");
    EXPECT_EQ(str(report->arrivalDate()), "27 Dec 2026 08:00:00.0000 (UTC)");
    EXPECT_EQ(str(report->sourceIp()), "192.0.2.7");
    EXPECT_EQ(report->incidents(), 1u);
    ASSERT_EQ(report->originalRcptTo().size(), 2u);
    // Reading the second entry shows that the order of the header fields is kept.
    EXPECT_EQ(str(report->originalRcptTo()[1]), "<b@hotmail.example>");
    ASSERT_EQ(report->authenticationResults().size(), 2u);
    EXPECT_TRUE(report->removalRecipients().empty());
    ASSERT_NE(c.report.returnedMessage(), nullptr);
    EXPECT_EQ(c.report.returnedMessage()->subject(), "the original");

    // without the forwarded message: the constants, and empty values for what only that message would give
    Classified bare("Return-Path: <staff@hotmail.com>\r\nContent-Type: text/plain\r\n\r\nA complaint.\r\n");
    // This one has no From field; the staff address in Return-Path is enough for it to be
    // recognised.
    ASSERT_TRUE(bare.answer);
    ASSERT_NE(bare.report.feedbackReport(), nullptr);
    EXPECT_EQ(str(bare.report.feedbackReport()->feedbackType()), "spam");
    EXPECT_EQ(bare.report.feedbackReport()->incidents(), 1u);
    EXPECT_TRUE(bare.report.feedbackReport()->sourceIp().empty());
    EXPECT_TRUE(bare.report.feedbackReport()->originalRcptTo().empty());
    EXPECT_EQ(bare.report.returnedMessage(), nullptr);
}
