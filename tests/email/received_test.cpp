// Received messages turned into records: "mime" as received or written again, read back by python3's email package,
// the envelope sender and header recipients, the received form of the extracted data, and report recognition.
#include "email/received.h"
#include "foundation/filter/child.h"
#include "foundation/json/value.h"
#include "mime/authenticationresults.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using Norvander::JSON::Value;

namespace
{
// The header block is left open, without the blank line that would end it, so a test can append
// properties or rest. To and Subject are folded over two lines, which shows whether a fold
// survives extraction.
const std::string lines = "Received: from relay.example.org by mx.example.net; Mon, 4 May 2026 10:00:00 +0000\r\n"
                          "From: Alice <alice@example.com>\r\n"
                          "To: Bob <bob@example.net>,\r\n Carol <carol@example.net>\r\n"
                          "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?= from\r\n the folded line\r\n";
// The first and last lines name the same property in different case with another one between them,
// so their values have to meet in one "tags" list.
const std::string properties = "X-KS-Tag: a\r\n"
                               "x-ks-Campaign: spring\r\n"
                               "x-ks-tag: b\r\n";
// Closes the header and puts a property look-alike into the body: code that searched the whole
// text for the prefix, and not just the header, would remove that line.
const std::string rest = "Content-Type: text/plain; charset=utf-8\r\n"
                         "\r\n"
                         "Hello\r\nX-KS-Tag: not a header\r\n";

// Throws when the peer fails instead of returning its text: tests compare two results of this
// function, and two runs failing with the same message would otherwise count as equal.
std::string readBack(const std::string &message)
{
    Child::Output output =
        Child::run({"/usr/bin/python3", KESTROM_SOURCE_DIR "/tests/email/emailpeer.py", "headers"}, message);
    if (output.status != 0) throw std::runtime_error("emailpeer.py failed: " + output.text);
    return output.text;
}

// Calls json() anew, so the text reflects what was added since the last call. The string is built
// from pointer and size, so a zero byte would not cut it short.
std::string mime(const Email::Received &received)
{
    Value value = received.json()["mime"];
    return std::string(value.c_str(), value.size());
}

// Binary mode keeps the CRLF line ends as stored. Throwing on an unreadable file makes a missing
// sample show up by its path and not as a message that was not recognised.
std::string slurp(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Collects the addresses in the order the callback gets them and checks the returned count against
// the number of calls. extract() is not called first, so recipients() works from the message as
// constructed.
std::vector<std::string> recipients(const std::string &text)
{
    Email::Received received(0, text.data(), text.size());
    std::vector<std::string> result;
    size_t count = received.recipients([&result](const Value &address) { result.push_back(address.str()); });
    EXPECT_EQ(count, result.size());
    return result;
}

// record is JSON text placed in the record's "envelope" before the lookup; without it the headers
// decide. A null Value comes back as the word "null", so one string comparison covers found and
// not found.
std::string envelope(const std::string &text, const char *record = nullptr)
{
    Email::Received received(0, text.data(), text.size());
    if (record != nullptr) received.record().set("envelope", Norvander::JSON::parse(record));
    Value value = received.envelope();
    return value.type() == fjson_type_null ? "null" : value.str();
}

bool report(const std::string &text)
{
    Email::Received received(0, text.data(), text.size());
    return received.report();
}
} // namespace

TEST(Received, UntouchedMessageIsKeptByteForByte)
{
    const std::string text = lines + rest;
    Email::Received received(1778061600.75, text.data(), text.size());
    // False says that nothing was removed, although the body holds an X-KS-Tag line. It goes
    // together with the unchanged bytes expected at the end.
    EXPECT_FALSE(received.extract(true));
    // The array is zeroed and its last byte held back, so the name stays terminated even if
    // gethostname cuts it to fit.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    const Value &record = received.json();
    EXPECT_EQ(record["hostname"].str(), host);
    // The fraction is dropped, not rounded: 1778061600.75 is 10:00:00.75 UTC, and rounding would
    // give 10:00:01.
    EXPECT_EQ(record["received"].str(), "2026-05-06 10:00:00");
    EXPECT_EQ(record["extracted"]["subject"].str(), "=?utf-8?q?Gr=C3=BC=C3=9Fe?= from\r\n the folded line");
    EXPECT_EQ(mime(received), text);
}

TEST(Received, RemovedPropertiesAreWrittenAgain)
{
    const std::string text = lines + properties + rest;
    for (bool trusted : {true, false})
    {
        SCOPED_TRACE(trusted ? "trusted" : "untrusted");
        Email::Received received(0, text.data(), text.size());
        // True in both rounds, because the result tells that lines were removed, not that their
        // values were taken. An untrusted message loses its properties too, but leaves no "tags"
        // or "campaign" in the record.
        EXPECT_TRUE(received.extract(trusted));
        const Value &record = received.json();
        EXPECT_EQ(record.contains("tags"), trusted);
        EXPECT_EQ(record.contains("campaign"), trusted);
        if (trusted)
        {
            EXPECT_EQ(record["tags"].str() + record["campaign"].str(), R"([ "a", "b" ]spring)");
        }
        EXPECT_EQ(record["extracted"]["headers"].str().find("x-ks-"), std::string::npos);
        EXPECT_EQ(record["extracted"]["to"].str(), "Bob <bob@example.net>,\r\n Carol <carol@example.net>");
        // the body keeps its look-alike line; every other header line and the body read as before
        std::string written = mime(received);
        // The search is case-sensitive and has to include the value, since the body also contains
        // "X-KS-Tag: ". The lower-case search after it covers the other two property lines.
        EXPECT_EQ(written.find("X-KS-Tag: a"), std::string::npos);
        EXPECT_EQ(written.find("x-ks-"), std::string::npos);
        EXPECT_EQ(readBack(written), readBack(lines + rest));
        EXPECT_NE(written.find("\r\n\r\nHello\r\nX-KS-Tag: not a header\r\n"), std::string::npos);
        // nothing more to remove
        EXPECT_FALSE(received.extract(trusted));
    }
}

TEST(Received, WrittenAgainWithRawUtf8AndSignatures)
{
    const std::string signature = "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.com; s=sel;\r\n"
                                  " h=from:subject; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=; b=AAAA\r\n";
    // The literal is split before the "e" because a hex escape takes in the hex digits that follow
    // it: \x9fe would be read as one value too large for a char.
    const std::string text = signature + "Subject: Gr\xc3\xbc\xc3\x9f"
                                         "e\r\nx-ks-tag: a\r\nFrom: a@example.com\r\n\r\nbody\r\n";
    Email::Received received(0, text.data(), text.size());
    ASSERT_EQ(received.signatures().signatures.size(), 1U);
    EXPECT_EQ(received.signatures().signatures[0]->domain(), "example.com");
    EXPECT_TRUE(received.extract(true));
    // Compares exact bytes, not a parsed reading: a DKIM signature can stop verifying when a
    // signed field is re-encoded, so the lines around the removed one must stay as they were.
    EXPECT_EQ(mime(received), signature + "Subject: Gr\xc3\xbc\xc3\x9f"
                                          "e\r\nFrom: a@example.com\r\n\r\nbody\r\n");
}

TEST(Received, CallersMembersAreKept)
{
    const std::string text = "x-ks-Report: true\r\nx-ks-envelope: x@example.org\r\nx-ks-Other: 1\r\n\r\n";
    Email::Received received(0, text.data(), text.size());
    // Both members are set before extract(), so the names are already taken when the headers are
    // read. "report" stays false against the header's true, while "envelope" is replaced by the
    // header's address.
    received.record().set("report", Value(false));
    received.record().set("envelope", Value("caller@example.org"));
    EXPECT_TRUE(received.extract(true));
    // the table still writes its own members; only the generic rule keeps off
    EXPECT_EQ(received.record()["report"].str(), "false");
    EXPECT_EQ(received.record()["envelope"].str(), "x@example.org");
    // The member is named by what follows the prefix, with its case kept: x-ks-Other becomes
    // "Other".
    EXPECT_EQ(received.record()["Other"].str(), "1");
}

TEST(Received, AuthenticationResultsAfterJsonComeFirst)
{
    const std::string text = lines + rest;
    Email::Received received(0, text.data(), text.size());
    received.extract(true);
    // This call stores "mime" before the new field exists, so the later add() has to make json()
    // write the message again instead of handing back the first text.
    EXPECT_EQ(mime(received), text);
    const std::string field = "mx.example.net; spf=pass smtp.mailfrom=example.com";
    received.add(Norvander::Mime::AuthenticationResults(field.data(), field.size(), true));
    std::string written = mime(received);
    EXPECT_EQ(readBack(written), "Authentication-Results: " + field + "\n" + readBack(text));
    // a second json writes nothing new
    EXPECT_EQ(mime(received), written);
}

// Subject occurs twice: the top-level member takes the first, "one", while "headers" holds both in
// an array. The missing To is null at the top level and absent from "headers", and the encoded
// word in From is not decoded.
TEST(Received, ExtractedReceivedForm)
{
    const std::string text = "From: =?utf-8?q?Gr=C3=BC?= <a@example.com>\r\nSubject: one\r\nSubject: two\r\n\r\nx";
    Email::Received received(0, text.data(), text.size());
    received.extract(true);
    EXPECT_EQ(received.json()["extracted"].str(),
              R"({ "subject": "one", "to": null, "from": "=?utf-8?q?Gr=C3=BC?= <a@example.com>", )"
              R"("headers": { "from": "=?utf-8?q?Gr=C3=BC?= <a@example.com>", "subject": [ "one", "two" ] } })");
}

// The lookup goes from a string in the record's "envelope" to Return-Path, then From, then Sender.
// An empty, unparsable or unsuitable candidate is passed over, so the next one gets its turn.
TEST(Received, EnvelopeSender)
{
    const std::string all = "Return-Path: <bounce@example.org>\r\nFrom: a@example.com\r\nSender: s@example.com\r\n\r\n";
    EXPECT_EQ(envelope(all), "bounce@example.org");
    EXPECT_EQ(envelope(all, R"("given@example.net")"), "given@example.net");
    EXPECT_EQ(envelope(all, R"({ "address": "given@example.net" })"), "bounce@example.org");
    EXPECT_EQ(envelope("Return-Path: <>\r\nFrom: a@example.com\r\n\r\n"), "a@example.com");
    EXPECT_EQ(envelope("Return-Path: not an address\r\nFrom: <>\r\nSender: s@example.com\r\n\r\n"), "s@example.com");
    EXPECT_EQ(envelope("Subject: none\r\n\r\n"), "null");
    // Two addresses name no single sender, so the result is null and not the first of them.
    EXPECT_EQ(envelope("From: a@example.com, b@example.com\r\n\r\n"), "null");
}

TEST(Received, RecipientsOfEveryLine)
{
    const std::string text = "To: team: a@example.org, B <b@example.org>;, c@example.org\r\n"
                             "Cc: d@example.org\r\n"
                             "To: e@example.org\r\n"
                             "Bcc: f@example.org\r\n"
                             "Cc: <<not parsable\r\n"
                             "cc: g@example.org\r\n"
                             "\r\n";
    // The order is by field, not by position: both To lines come first, then Cc, then Bcc. The
    // group is flattened into its members, the unparsable Cc adds nothing, and the lower-case cc
    // still counts.
    EXPECT_EQ(recipients(text),
              (std::vector<std::string>{"a@example.org", "b@example.org", "c@example.org", "e@example.org",
                                        "d@example.org", "g@example.org", "f@example.org"}));
    EXPECT_TRUE(recipients("Subject: none\r\n\r\n").empty());

    // a caller that fails on b gives up the rest of that line, and the next line is visited
    Email::Received received(0, text.data(), text.size());
    std::vector<std::string> seen;
    size_t count = received.recipients(
        [&seen](const Value &address)
        {
            if (address.str() == std::string("b@example.org")) throw std::runtime_error("refused");
            seen.push_back(address.str());
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"a@example.org", "e@example.org", "d@example.org", "g@example.org",
                                              "f@example.org"}));
    // The exception stays inside recipients(), and a refused address is not counted: a was passed
    // on, b threw, c was given up with its line, and the count is 5.
    EXPECT_EQ(count, seen.size());
}

TEST(Received, Reports)
{
    const std::string samples = KESTROM_VECTORS_DIR "/mimekit-testdata/messages/";
    for (const char *name : {"delivery-status.txt", "disposition-notification.txt", "feedback-report.txt"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(report(slurp(samples + name)));
    }
    const std::string global = "From: mailer-daemon@example.net\r\nTo: a@example.com\r\n"
                               "Content-Type: multipart/report; report-type=global-delivery-status; boundary=b\r\n"
                               "\r\n--b\r\nContent-Type: text/plain\r\n\r\nUndeliverable\r\n"
                               "--b\r\nContent-Type: message/global-delivery-status\r\n\r\n"
                               "Reporting-MTA: dns; mx.example.net\r\n\r\n"
                               "Final-Recipient: utf-8; b@example.org\r\nAction: failed\r\nStatus: 5.1.1\r\n"
                               "\r\n--b--\r\n";
    EXPECT_TRUE(report(global));

    const std::string plain = "From: a@example.com\r\nTo: b@example.org\r\nSubject: hi\r\n\r\nHello\r\n";
    EXPECT_FALSE(report(plain));
    const std::string forwarded = "From: a@example.com\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                                  "--b\r\nContent-Type: text/plain\r\n\r\nsee below\r\n"
                                  "--b\r\nContent-Type: message/rfc822\r\n\r\n" +
                                  plain + "--b--\r\n";
    EXPECT_FALSE(report(forwarded));
    // Cutting from the first "Content-Type:" drops From and To and leaves the whole report as a
    // body part of a multipart/mixed message. That it is no report shows that the outermost type
    // decides.
    const std::string nested = "From: a@example.com\r\nContent-Type: multipart/mixed; boundary=outer\r\n\r\n"
                               "--outer\r\nContent-Type: text/plain\r\n\r\nnested\r\n"
                               "--outer\r\n" +
                               global.substr(global.find("Content-Type:")) + "--outer--\r\n";
    EXPECT_FALSE(report(nested));
}

TEST(Received, ReportLeavesTheMessageAlone)
{
    // without a Message-ID: the report reader must not give the record one
    const std::string text = lines + rest;
    Email::Received received(0, text.data(), text.size());
    EXPECT_FALSE(received.report());
    received.extract(true);
    const std::string field = "mx.example.net; none";
    // The added field forces the message to be written again. Without it "mime" would be the
    // received bytes, and a Message-ID left behind by report() could not show.
    received.add(Norvander::Mime::AuthenticationResults(field.data(), field.size(), true));
    EXPECT_EQ(mime(received).find("Message-ID"), std::string::npos);
}

TEST(Received, EmptyTextThrows)
{
    EXPECT_THROW(Email::Received(0, "", 0), std::runtime_error);
}
