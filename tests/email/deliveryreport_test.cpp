// Delivery status notifications, field by field, each read back by python3's email package.
#include "email/deliveryreport.h"

#include "../foundation/filter/child.h"
#include "dns/ipaddress.h"
#include "email/message.h"
#include "email/personalized.h"
#include "email/strictaddress.h"
#include "message.h"
#include "mime/datetime.h"
#include "status/mtas/mtainfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using EmailTest::configuration;
using EmailTest::Recorder;
using Norvander::JSON::parse;

namespace
{

// The reporting server. Its IP address ends up in the record's `ips`, and its host name in
// Reporting-Mta and in the postmaster sender address.
std::shared_ptr<Status::MtaInfo> info(const char *host = "mx.sender.example")
{
    return std::make_shared<Status::MtaInfo>(Norvander::Dns::IpAddress("192.0.2.7"), Norvander::Dns::Hostname(host),
                                             true);
}

// Reported message for the outgoing tests. Its subject shows that the message was attached, and
// "The body" tells a full copy from a headers-only one.
const char *const original = "From: Sender <sender@example.com>\r\n"
                             "To: ann@example.net\r\n"
                             "Subject: Original\r\n"
                             "Message-ID: <o@example.com>\r\n"
                             "\r\n"
                             "The body\r\n";

/// python3's reading of the notification.
std::string readBack(const std::string &mime)
{
    // Runs the script in its report mode on the MIME text. A non-zero status becomes an exception
    // carrying the script's output, so a crash is not mistaken for a wrong notification.
    Child::Output output =
        Child::run({"/usr/bin/python3", KESTROM_SOURCE_DIR "/tests/email/emailpeer.py", "report"}, mime);
    if (output.status != 0) throw std::runtime_error("emailpeer.py failed: " + output.text);
    return output.text;
}

/// The lines of `text` that start with `prefix`.
std::vector<std::string> lines(const std::string &text, const std::string &prefix)
{
    // Works on the raw text: the prefix must match from the first column and in the same letter
    // case, so "Date: " does not find "Last-Attempt-Date: ". Folded lines are not joined.
    std::vector<std::string> found;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts; `start` then moves past the end and the loop
        // stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
        start = end + 1;
    }
    return found;
}

/// An outgoing message that ended with `result`, a success when `success` is set.
struct Outcome
{
    // Builds the message from the JSON record and files the parsed result with it, as a success or
    // as a failure. With `load` false no original is kept, report() passes a null pointer and the
    // notification has no part for the reported message.
    Outcome(const std::string &record, const char *result, bool success, bool load = true,
            const std::vector<std::string> &options = {})
        : config(configuration(options)), message(EmailTest::message(recorder, *config, record.c_str())),
          json(parse(result))
    {
        if (success)
            message->results.succeed(json, json["dsn"].boolean());
        else
            message->results.add(json);
        if (load) loaded = std::make_unique<Email::Personalized>(std::string(original));
    }

    // The report gets the loaded original as a plain pointer; this object remains its owner.
    Email::DeliveryReport report(const std::shared_ptr<Status::MtaInfo> &mta = info()) const
    {
        return Email::DeliveryReport(message, mta, json, loaded.get());
    }
    std::string mime(const std::shared_ptr<Status::MtaInfo> &mta = info()) const
    {
        return report(mta).record()["mime"].str();
    }

    // The order of these fields matters. They are initialised as declared, and `message` is built
    // from `recorder` and `*config`, so both must come before it; on destruction the message goes
    // first.
    Recorder recorder;
    std::unique_ptr<Config::File> config;
    std::shared_ptr<Email::Message> message;
    Norvander::JSON::Value json;
    std::unique_ptr<Email::Personalized> loaded;
};

// Both arguments are pasted in as raw JSON. A recipient string must therefore bring its own
// quotes, which also allows a bare null for a missing recipient.
std::string outgoing(const std::string &dsn, const char *recipient = R"("ann@example.net")")
{
    return std::string(R"({"envelope": "sender@example.com", "recipient": )") + recipient +
           R"(, "mime": "M", "dsn": )" + dsn + "}";
}

// The time carries no zone and is taken as UTC: 14:07:09 here is expected as 14:07:09 +0000 in the
// notification.
const char *const failedResult = R"({"state": "rcptto", "time": "2024-03-05 14:07:09", "code": 550,
                                     "status": "5.1.1", "description": "no such user", "mta": "mx.remote.example"})";

} // namespace

TEST(EmailDeliveryReport, FailedMessageWithEveryField)
{
    Outcome outcome(
        outgoing(R"({"notify": "FAILURE", "envid": "E-1", "orcpt": "rfc822;first@example.net", "ret": "FULL"})"),
        failedResult, false);
    auto report = outcome.report();
    const auto &record = report.record();
    // four keys in this order, and no envelope: the notification goes with an empty sender
    std::vector<std::string> keys;
    // Collects the names in the order they are visited, so the comparison covers order and
    // completeness at once, and an additional key would fail it.
    record.members([&keys](const char *name, const Norvander::JSON::Value &) { keys.emplace_back(name); });
    EXPECT_EQ(keys, (std::vector<std::string>{"ips", "recipient", "mime", "dsn"}));
    EXPECT_EQ(record["ips"].str(), R"([ "192.0.2.7" ])");
    EXPECT_EQ(record["recipient"].str(), "sender@example.com");
    // Asks for no notification about the notification itself, which would otherwise have nowhere
    // to go with an empty sender.
    EXPECT_EQ(record["dsn"].str(), R"({ "notify": "NEVER" })");

    // The original recipient comes from `orcpt` and the final one from the record, which is why
    // the two differ here. Diagnostic-Code joins `code` and `description` to "550 no such user",
    // and Status is the result's own 5.1.1. The doubled backslashes match the escaped form in
    // which the script prints texts.
    EXPECT_EQ(readBack(record["mime"].str()),
              "type: multipart/report delivery-status\n"
              "From: postmaster@mx.sender.example\n"
              "To: sender@example.com\n"
              "Subject: Delivery Status Notification\n"
              "Date: Tue, 05 Mar 2024 14:07:09 +0000\n"
              "MIME-Version: 1.0\n"
              "part: text/plain 7bit us-ascii\n"
              "  text: 'Your message to ann@example.net could not be delivered.\\r\\n'\n"
              "part: message/delivery-status None None\n"
              "  block 0: Original-Envelope-Id: E-1\n"
              "  block 0: Reporting-Mta: dns; mx.sender.example\n"
              "  block 1: Original-Recipient: rfc822;first@example.net\n"
              "  block 1: Final-Recipient: rfc822;ann@example.net\n"
              "  block 1: Action: failed\n"
              "  block 1: Status: 5.1.1\n"
              "  block 1: Diagnostic-Code: smtp; 550 no such user\n"
              "  block 1: Last-Attempt-Date: Tue, 05 Mar 2024 14:07:09 +0000\n"
              "  block 1: Remote-MTA: dns;mx.remote.example\n"
              "part: message/rfc822 None None\n"
              "  reported subject: Original\n");
}

TEST(EmailDeliveryReport, StatusAndDiagnosticFromTheResult)
{
    struct Case
    {
        const char *what;
        bool success;
        const char *result;
        // Listed in the order in which the loop below looks them up, whatever their order in the
        // notification.
        std::vector<std::string> fields; // Status, Diagnostic-Code and Remote-MTA lines
    };
    const Case cases[] = {
        {"description without code",
         false,
         R"({"description": "refused"})",
         {"Status: 5.0.0", "Diagnostic-Code: smtp; 554 refused"}},
        {"code without description", false, R"({"code": 550})", {"Status: 5.0.0"}},
        {"a code of 0 counts as absent",
         false,
         R"({"code": 0, "description": "refused"})",
         {"Status: 5.0.0", "Diagnostic-Code: smtp; 554 refused"}},
        {"an empty status is a status",
         false,
         R"({"status": "", "code": "551", "description": "x"})",
         {"Status: ", "Diagnostic-Code: smtp; 551 x"}},
        {"line breaks of the remote answer become blanks",
         false,
         R"({"code": 550, "description": "gone\r\nAction: delivered", "status": "5.1.1\nX: y"})",
         {"Status: 5.1.1 X: y", "Diagnostic-Code: smtp; 550 gone  Action: delivered"}},
        {"a success names no code",
         true,
         R"({"code": 250, "description": "queued", "mta": "mx.remote.example"})",
         {"Status: 2.0.0", "Remote-MTA: dns;mx.remote.example"}},
        {"a success keeps its status", true, R"({"status": "2.1.5"})", {"Status: 2.1.5"}},
        {"a greeting name that is no host name is left out, and the reply text is quoted as the result has it",
         false,
         R"({"code": 550, "description": "bad \ufffd text", "mta": "mx\ufffd.test"})",
         {"Status: 5.0.0", "Diagnostic-Code: smtp; 550 bad \xEF\xBF\xBD text"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Outcome outcome(outgoing(R"({"notify": "SUCCESS,FAILURE"})"), c.result, c.success, false);
        std::string mime = outcome.mime();
        std::vector<std::string> fields;
        for (const char *name : {"Status:", "Diagnostic-Code:", "Remote-MTA:"})
            for (const auto &line : lines(mime, name))
                fields.push_back(line);
        EXPECT_EQ(fields, c.fields);
        // Comparing the whole list also proves that "Action: delivered" from the remote answer did
        // not become a second Action line; the check for "X:" does the same for the status text.
        EXPECT_EQ(lines(mime, "Action: "), std::vector<std::string>{c.success ? "Action: relayed" : "Action: failed"});
        EXPECT_EQ(lines(mime, "X:").size(), 0U);
        // without a loaded message: two parts
        EXPECT_EQ(readBack(mime).find("message/rfc822"), std::string::npos);
    }
}

TEST(EmailDeliveryReport, RelayedSuccessExplained)
{
    // The result has no status or code, only a time. The original is loaded by default, so `ret`
    // decides how much of it is attached.
    Outcome outcome(outgoing(R"({"notify": "SUCCESS", "ret": "HDRS"})"), R"({"time": "2024-03-05 14:07:09"})", true);
    std::string read = readBack(outcome.mime());
    EXPECT_NE(read.find("part: text/plain 7bit us-ascii\n  text: 'Your message to ann@example.net has successfully "
                        "been relayed. However, the mail system to which it was relayed does not guarantee that it "
                        "was actually placed in the inbox.\\r\\n'\n"),
              std::string::npos)
        << read;
    // headers only: the body of the reported message is not there
    EXPECT_NE(read.find("part: text/rfc822-headers 7bit None\n  text: 'From: Sender <sender@example.com>"),
              std::string::npos)
        << read;
    // Searches the entire reading, so the body may not turn up in another part either.
    EXPECT_EQ(read.find("The body"), std::string::npos) << read;
}

TEST(EmailDeliveryReport, DatesAndTheCurrentTime)
{
    Outcome dated(outgoing(R"({"notify": "FAILURE"})"), R"({"time": "2024-03-05 14:07:09"})", false, false);
    std::string mime = dated.mime();
    EXPECT_EQ(lines(mime, "Date: "), std::vector<std::string>{"Date: Tue, 05 Mar 2024 14:07:09 +0000"});
    // no time, or one that cannot be read: now
    for (const char *result : {"{}", R"({"time": "yesterday"})"})
    {
        Outcome undated(outgoing(R"({"notify": "FAILURE"})"), result, false, false);
        // The clock is read directly before the report is built, because the dates are compared to
        // the second.
        time_t before = time(nullptr);
        std::string text = undated.mime();
        auto date = lines(text, "Date: ");
        // Has to end the test on a mismatch, as `date[0]` is read next.
        ASSERT_EQ(date.size(), 1U) << result;
        EXPECT_EQ(date[0], "Date: " + Norvander::Mime::DateTime(before).str(true)) << result;
        // Dropping the six characters of "Date: " leaves the bare date, so both fields must carry
        // the same moment.
        EXPECT_EQ(lines(text, "Last-Attempt-Date: ")[0], "Last-Attempt-Date: " + date[0].substr(6)) << result;
    }
}

TEST(EmailDeliveryReport, InternationalNames)
{
    // an international recipient: UTF-8 explanation and global status
    Outcome person(outgoing(R"({"notify": "FAILURE"})", R"("jöran@example.net")"), failedResult, false, false);
    // The ASCII reporting host shows that the recipient alone is enough to switch the explanation
    // to 8bit UTF-8 and the status part to its global type. The address type in Final-Recipient
    // changes from rfc822 to utf-8 with it.
    std::string read = readBack(person.mime());
    EXPECT_NE(read.find("part: text/plain 8bit utf-8\n  text: 'Your message to jöran@example.net could not be "
                        "delivered.\\r\\n'\n"),
              std::string::npos)
        << read;
    EXPECT_NE(read.find("part: message/global-delivery-status None None\n"), std::string::npos) << read;
    EXPECT_NE(read.find("block 1: Final-Recipient: utf-8;jöran@example.net\n"), std::string::npos) << read;

    // an international reporting name alone makes the status global; the explanation stays ASCII
    Outcome host(outgoing(R"({"notify": "FAILURE"})"), failedResult, false, false);
    // Only the reporting server differs from the default, so the recipient stays ASCII. The same
    // host appears in two spellings: UTF-8 in Reporting-Mta and punycode in the From address.
    read = readBack(host.mime(info("mx.bücher.example")));
    EXPECT_NE(read.find("part: text/plain 7bit us-ascii\n"), std::string::npos) << read;
    EXPECT_NE(read.find("part: message/global-delivery-status None None\n"), std::string::npos) << read;
    EXPECT_NE(read.find("block 0: Reporting-Mta: dns; mx.bücher.example\n"), std::string::npos) << read;
    // the sender's address is written in its ASCII form
    EXPECT_NE(read.find("From: postmaster@mx.xn--bcher-kva.example\n"), std::string::npos) << read;
}

TEST(EmailDeliveryReport, MissingAndMalformedRecipients)
{
    struct Case
    {
        // Raw JSON for outgoing(), so null stands without quotes.
        const char *recipient;
        const char *explanation;
        const char *final;
    };
    // A missing recipient leaves nothing after "rfc822;", while a malformed one is still quoted as
    // it was given, in the explanation and in Final-Recipient.
    const Case cases[] = {
        {"null", "Your message could not be delivered. The address is missing.", "Final-Recipient: rfc822;"},
        {R"("not an address")", "Your message to not an address could not be delivered. The address is malformed.",
         "Final-Recipient: rfc822;not an address"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.recipient);
        // The recipient has to be refused without an exception for a report to be written at all.
        // Strict JSON addresses behave that way and keep their raw text, whereas lenient ones
        // throw on a text without '@'.
        Outcome outcome(outgoing(R"({"notify": "FAILURE", "orcpt": "rfc822;not an address"})", c.recipient),
                        failedResult, false, false, {"--validate-recipient=strict"});
        std::string mime = outcome.mime();
        // The explanation can be found in the raw MIME text because it is plain ASCII and stands
        // there unencoded on one line.
        EXPECT_EQ(lines(mime, "Your message"), std::vector<std::string>{c.explanation});
        EXPECT_EQ(lines(mime, "Final-Recipient:"), std::vector<std::string>{c.final});
        EXPECT_EQ(lines(mime, "Original-Recipient:").size(), 0U) << "an ORCPT that does not parse is left out";
    }
}

TEST(EmailDeliveryReport, ReceivedMail)
{
    Email::StrictAddress sender("sender@example.com", 18), first("ann@example.net", 15), second("bö@example.net", 15);
    // Holds pointers to the two addresses, so they must outlive the list. The second entry has no
    // original recipient, and its block below accordingly starts with Final-Recipient.
    Email::DeliveryRecipients listed{{&first, "rfc822;orig@example.net"}, {&second, nullptr}};
    std::string text = "From: Sender <sender@example.com>\r\nSubject: Grüße\r\n\r\nThe body\r\n";
    Norvander::Mime::Object received(text.data(), text.size());
    for (bool full : {true, false})
    {
        SCOPED_TRACE(full);
        // This constructor serves mail that was received: it takes the time as seconds since the
        // epoch, where 1709647629 is 14:07:09 UTC on 5 March 2024, and one list of recipients in
        // place of a message and its result.
        Email::DeliveryReport report(1709647629, info(), sender, "ENV-9", full, listed, &received);
        const auto &record = report.record();
        EXPECT_EQ(record["recipient"].str(), "sender@example.com");
        EXPECT_FALSE(record.contains("envelope"));
        std::string mime = record["mime"].str();
        // The field name is in lower case in this raw text and lines() compares case exactly; the
        // script prints it as "Date" all the same.
        EXPECT_EQ(lines(mime, "date: "), std::vector<std::string>{"date: Tue, 05 Mar 2024 14:07:09 +0000"});
        std::string read = readBack(mime);
        // Block 0 describes the message, and each recipient follows with a block of its own. One
        // international recipient makes the whole status part global, yet the ASCII recipient
        // keeps the type rfc822. The action is "delivered", not "relayed" as for a successful
        // outgoing message.
        EXPECT_NE(read.find("Date: Tue, 05 Mar 2024 14:07:09 +0000\nMIME-Version: 1.0\n"
                            "part: text/plain 8bit utf-8\n"
                            "  text: 'Your message to the following recipients has been delivered:\\r\\n\\r\\n"
                            "ann@example.net\\r\\nbö@example.net\\r\\n'\n"
                            "part: message/global-delivery-status None None\n"
                            "  block 0: Original-Envelope-Id: ENV-9\n"
                            "  block 0: Reporting-Mta: dns; mx.sender.example\n"
                            "  block 1: Original-Recipient: rfc822;orig@example.net\n"
                            "  block 1: Final-Recipient: rfc822;ann@example.net\n"
                            "  block 1: Action: delivered\n"
                            "  block 1: Status: 2.0.0\n"
                            "  block 1: Last-Attempt-Date: Tue, 05 Mar 2024 14:07:09 +0000\n"
                            "  block 2: Final-Recipient: utf-8;bö@example.net\n"
                            "  block 2: Action: delivered\n"
                            "  block 2: Status: 2.0.0\n"
                            "  block 2: Last-Attempt-Date: Tue, 05 Mar 2024 14:07:09 +0000\n"),
                  std::string::npos)
            << read;
        // The UTF-8 subject of the received message calls for the global types, where the ASCII
        // original of the outgoing tests gets message/rfc822 or text/rfc822-headers.
        EXPECT_NE(read.find(full ? "part: message/global None None\n  reported subject: Grüße\n"
                                 : "part: message/global-headers 8bit None\n"),
                  std::string::npos)
            << read;
        // The sum is zero only if both fields are absent; no remote server took part in this
        // delivery.
        EXPECT_EQ(lines(mime, "Diagnostic-Code").size() + lines(mime, "Remote-MTA").size(), 0U);
    }
}
