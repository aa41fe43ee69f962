// Reply lines and their assembly, EHLO features, AUTH encodings and the transaction command lines.
#include "email/message.h"
#include "mail/message.h"
#include "mime/object.h"
#include "smtp/answer.h"
#include "smtp/commands.h"
#include "smtp/credentials.h"
#include "smtp/features.h"
#include "smtp/hmac.h"
#include "smtp/response.h"
#include "status/base/deliverable.h"

#include "../email/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace
{

// One reply line and what Smtp::Answer must read from it. An invalid line has code 0 and is never
// a continuation; its text is not compared.
struct LineCase
{
    const char *what;
    const char *line;
    bool valid;
    bool more;
    int code;
    const char *text;
};

// The first three bytes must be digits, and a line may end there. Only "-" as the fourth byte
// announces more lines; any other byte makes the line final and is skipped, so "220xhello" has the
// text "hello".
TEST(SmtpAnswer, ReadsReplyLines)
{
    const LineCase cases[] = {
        {"three digits: a final line with no text", "250", true, false, 250, ""},
        {"continuation", "250-PIPELINING", true, true, 250, "PIPELINING"},
        {"final with a space", "550 5.1.1 no such user", true, false, 550, "5.1.1 no such user"},
        {"another fourth byte is final too", "220xhello", true, false, 220, "hello"},
        {"two bytes", "25", false, false, 0, ""},
        {"a letter in the code", "2a0 ok", false, false, 0, ""},
        {"empty", "", false, false, 0, ""},
    };
    for (const auto &c : cases)
    {
        Smtp::Answer answer(c.line, strlen(c.line));
        EXPECT_EQ(answer.valid(), c.valid) << c.what;
        EXPECT_EQ(answer.more(), c.more) << c.what;
        EXPECT_EQ(answer.code(), c.code) << c.what;
        if (c.valid)
        {
            // The text is built from pointer and size together, so the comparison doesn't depend
            // on a terminating null.
            EXPECT_EQ(std::string(answer.text(), answer.textSize()), c.text) << c.what;
        }
    }
}

// The lines of one reply and the outcome of joining them. The code is that of the first line, even
// when a later line disagrees and makes the reply invalid.
struct ReplyCase
{
    const char *what;
    std::vector<const char *> lines;
    bool valid;
    int code;
    const char *text;
};

// A status code is dropped from the second line on, so "250-first", "250-2.0.0 second" and "250
// 2.0.0 third" give "first second third". In "5.7.26" the last field has two digits, so it stays.
// The texts are joined by one space even when a line has none, hence "a " for "250-a" and "250".
TEST(SmtpMultiline, JoinsLinesAndDropsLaterStatusCodes)
{
    const ReplyCase cases[] = {
        {"one line: the line's text", {"250 ok"}, true, 250, "ok"},
        {"later lines lose their status",
         {"250-first", "250-2.0.0 second", "250 2.0.0 third"},
         true,
         250,
         "first second third"},
        {"the first line keeps its status", {"550-5.1.1 first", "550 5.1.1 second"}, true, 550, "5.1.1 first second"},
        {"a field of two digits stays",
         {"550-blocked", "550 5.7.26 unauthenticated"},
         true,
         550,
         "blocked 5.7.26 unauthenticated"},
        {"a bare three-digit last line", {"250-a", "250"}, true, 250, "a "},
        {"another code on a later line", {"250-a", "251 b"}, false, 250, "a b"},
    };
    for (const auto &c : cases)
    {
        // All answers are stored before the first pointer to one is handed to the reply, since a
        // growing vector would move them.
        std::vector<Smtp::Answer> answers;
        for (const char *line : c.lines)
            answers.emplace_back(line, strlen(line));
        Smtp::Multiline reply;
        bool valid = true;
        // The call to add stands left of && so that it runs for the remaining lines even after one
        // was refused. The row with codes 250 and 251 relies on this: it is invalid, but its text
        // is still "a b".
        for (const auto &answer : answers)
            valid = reply.add(&answer) && valid;
        EXPECT_EQ(valid, c.valid) << c.what;
        EXPECT_EQ(reply.code(), c.code) << c.what;
        EXPECT_EQ(reply.text(), c.text) << c.what;
    }
}

TEST(SmtpMultiline, KeepsABoundedTextOfAHugeReply)
{
    // 200,000 lines of 48 bytes: the code is checked to the last line, the text stops at the bound
    const std::string line = "550-5.1.1 " + std::string(38, 'x');
    const std::string last = "550 5.1.1 end";
    Smtp::Multiline reply;
    std::vector<Smtp::Answer> answers;
    // Room for both answers from the start: the second emplace_back must not reallocate and move
    // the first one, whose address the reply has been given by then.
    answers.reserve(2);
    answers.emplace_back(line.data(), line.size());
    // The same continuation line is added each time. ASSERT ends the test at the first refusal
    // instead of reporting up to 200,000 of them.
    for (int index = 0; index < 200000; ++index)
        ASSERT_TRUE(reply.add(&answers[0]));
    EXPECT_TRUE(reply.cut());
    EXPECT_EQ(reply.text().size(), Smtp::Multiline::kept);
    answers.emplace_back(last.data(), last.size());
    // A line that comes after the cut is still accepted and checked for its code, but adds nothing
    // to the text.
    EXPECT_TRUE(reply.add(&answers[1]));
    EXPECT_EQ(reply.text().size(), Smtp::Multiline::kept);
    EXPECT_EQ(reply.code(), 550);
    // Clearing also forgets the cut and the position in the reply: the same answer now counts as a
    // first line and therefore keeps its "5.1.1".
    reply.clear();
    EXPECT_FALSE(reply.cut());
    EXPECT_TRUE(reply.add(&answers[1]));
    EXPECT_EQ(reply.text(), "5.1.1 end");
}

// EHLO lines given to a client with or without a user name, and the features it must then report.
struct FeatureCase
{
    const char *what;
    bool user;
    std::vector<const char *> lines;
    const char *expected; // letters: 8 pipelining P, starttls S, utf8 U, dsn D, cram C, login L, plain A
};

// The letters come in this fixed order whatever the order of the offer, and expected strings must
// be written the same way: DSN, SMTPUTF8, STARTTLS and 8BITMIME, offered in that order, read
// "8SUD".
std::string flags(const Smtp::Features &f)
{
    std::string out;
    if (f.eightbitmime()) out += '8';
    if (f.pipelining()) out += 'P';
    if (f.starttls()) out += 'S';
    if (f.smtputf8()) out += 'U';
    if (f.dsn()) out += 'D';
    if (f.crammd5()) out += 'C';
    if (f.login()) out += 'L';
    if (f.plain()) out += 'A';
    return out;
}

TEST(SmtpFeatures, ParsesEhloLinesWithAndWithoutUser)
{
    // The greeting line is parsed like the others and must set nothing. The lower-case
    // "pipelining" shows that case doesn't matter.
    const std::vector<const char *> offer = {"250-mx.example.org hello", "250-8BITMIME", "250-pipelining",
                                             "250 AUTH PLAIN LOGIN"};
    // A keyword counts only if it is the whole rest of the line, so "PIPELINING " with a trailing
    // blank is ignored and only STARTTLS remains in that row. Keywords and mechanisms without a
    // letter, such as SIZE and XOAUTH2, leave no trace.
    const FeatureCase cases[] = {
        {"with a user the mechanisms count", true, offer, "8PLA"},
        {"without a user they are not recorded", false, offer, "8P"},
        {"keywords must end the line", true, {"250-PIPELINING ", "250-SIZE 1000", "250 STARTTLS"}, "S"},
        {"every extension, any case", false, {"250-dsn", "250-SmtpUtf8", "250-STARTTLS", "250 8bitmime"}, "8SUD"},
        {"AUTH= is not read", true, {"250-AUTH=LOGIN", "250 OK"}, ""},
        {"white space before a mechanism", true, {"250 AUTH  CRAM-MD5 XOAUTH2"}, "C"},
        {"short lines are skipped", true, {"250-", "250 DSN"}, "D"},
    };
    for (const auto &c : cases)
    {
        // The password is given in both cases, so the user name alone decides whether the AUTH
        // mechanisms are recorded.
        Smtp::Features features(Smtp::Credentials(c.user ? "user" : nullptr, "secret"));
        for (const char *line : c.lines)
            features.parse(Smtp::Answer(line, strlen(line)));
        EXPECT_EQ(flags(features), c.expected) << c.what;
        // Clearing drops what the server offered but not the credentials, so user() must answer as
        // before.
        features.clear();
        EXPECT_EQ(flags(features), "") << c.what;
        EXPECT_EQ(features.user(), c.user) << c.what;
    }
}

/// A reply of our own server as the client reads it: each line valid, one reply of one code that only its last line
/// ends. The lines, without their CR LF.
std::vector<std::string> read(const std::vector<std::string> &written)
{
    std::vector<std::string> lines;
    // A piece may hold several lines or just one, and each line must end in CR LF. For
    // "250-a\r\n250 b\r\n" the first line ends at 5 and the next starts at 7; that one ends at 12,
    // and 14 is the size of the piece, which ends the loop.
    for (const std::string &piece : written)
        for (size_t at = 0; at < piece.size();)
        {
            size_t end = piece.find("\r\n", at);
            EXPECT_NE(end, std::string::npos) << piece;
            lines.push_back(piece.substr(at, end - at));
            at = end + 2;
        }
    Smtp::Multiline reply;
    std::vector<Smtp::Answer> answers;
    // The loop below hands out a pointer to each answer while it adds further ones, so the vector
    // must not reallocate in between.
    answers.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        answers.emplace_back(lines[i].data(), lines[i].size());
        EXPECT_TRUE(answers.back().valid()) << lines[i];
        // Only the last line may have something other than "-" after its code. A final line in the
        // middle would make a client end the reply early and take the rest for the answer to its
        // next command.
        EXPECT_EQ(answers.back().more(), i + 1 < lines.size()) << lines[i];
        EXPECT_TRUE(reply.add(&answers.back())) << lines[i];
    }
    // The code is fixed, so this helper suits only replies that report success with 250.
    EXPECT_EQ(reply.code(), 250);
    return lines;
}

// What the server is told to offer, the exact final line this must produce, and the letters of
// flags() that a client with a user name then sees.
struct OfferCase
{
    const char *what;
    bool dsn, auth, starttls;
    const char *last;
    const char *flags;
};

// What one instance offers in its EHLO reply is what another one's client reads from it: the first line, which
// names the server, sets nothing, and the last keyword, written as the final line, counts like the others.
TEST(SmtpFeatures, OurServersEhloReplyGivesOurClientEveryOffer)
{
    // The final line depends on the offer: STARTTLS if there is one, else AUTH if that is offered,
    // else SMTPUTF8. Each of the three thus appears once after "250 " instead of "250-", where a
    // client must not miss it.
    const OfferCase cases[] = {
        {"plain, with a TLS context", true, false, true, "250 STARTTLS", "8PSUD"},
        {"over TLS, not yet logged in", true, true, false, "250 AUTH LOGIN PLAIN", "8PUDLA"},
        {"without DSN, logged in", false, false, false, "250 SMTPUTF8", "8PU"},
    };
    for (const auto &c : cases)
    {
        const auto lines = read({Smtp::FeaturesMessage("mx.kestrom.test", 1000, c.dsn, c.auth, c.starttls).text});
        // ASSERT, because the checks below access the first, second and last line directly.
        ASSERT_GE(lines.size(), 6u) << c.what;
        EXPECT_EQ(lines.front(), "250-mx.kestrom.test") << c.what;
        EXPECT_EQ(lines[1], "250-PIPELINING") << c.what;
        EXPECT_EQ(lines.back(), c.last) << c.what;
        // the client reads every line of the reply, its first one too
        Smtp::Features features(Smtp::Credentials("user", "secret"));
        // The features were created with a user name, since without one the AUTH line would be
        // ignored and the "LA" of the second row could not appear.
        for (const std::string &line : lines)
            features.parse(Smtp::Answer(line.data(), line.size()));
        EXPECT_EQ(flags(features), c.flags) << c.what;
    }
}

// One set of recipients and how the reply must split it into recipients listed by line and
// recipients only counted in the last line.
struct QueuedCase
{
    const char *what;
    size_t recipients;
    /// A recipient whose address is this long (0: none), placed second.
    size_t overlong;
    // Whether the second recipient's address contains a CR LF.
    bool breaks;
    // The number of recipients with a line of their own. The first line of the reply and the
    // closing count are not included.
    size_t listed;
    /// What the last line counts; "" when every recipient is listed.
    const char *tally;
};

// A client reads the reply to its data whole or takes it as malformed (and sends the message again): it stays
// within 2,048 bytes, lines within 512, with the first recipients listed and the rest counted.
TEST(SmtpQueued, TheReplyToTheDataStaysWithinWhatClientsRead)
{
    const std::string tail = ", each under an identifier of its own";
    // The first line takes 77 bytes and each recipient 43, so 45 recipients need 77 + 1,935 =
    // 2,012 bytes, while 46 would need 2,055 and exceed 2,048. Then the closing count needs room
    // too, 82 bytes for "3 more recipients": 43 listed recipients make 2,008 bytes, but 44 would
    // make 2,051. That is why one recipient more lowers the number listed from 45 to 43.
    const QueuedCase cases[] = {
        {"one recipient", 1, 0, false, 1, ""},
        {"two recipients", 2, 0, false, 2, ""},
        {"as many as fit", 45, 0, false, 45, ""},
        {"one more than fit", 46, 0, false, 43, "3 more recipients"},
        {"100 recipients", 100, 0, false, 43, "57 more recipients"},
        {"1,000 recipients", 1000, 0, false, 43, "957 more recipients"},
        {"a line of 512 octets is one line", 3, 512 - 29, false, 3, ""},
        {"a line longer than 512 octets is counted", 3, 512 - 28, false, 2, "1 more recipient"},
        {"a recipient that would break the line is counted", 3, 0, true, 2, "1 more recipient"},
    };
    for (const auto &c : cases)
    {
        std::vector<std::string> identifiers, addresses;
        for (size_t i = 0; i < c.recipients; ++i)
        {
            // 43 bytes a line: "250-2.0.0 ", 12, " for ", 14, CR LF
            identifiers.push_back(std::string("AAAAAAAAAAA") + static_cast<char>('A' + i % 26));
            const std::string number = std::to_string(i);
            addresses.push_back("r" + std::string(5 - number.size(), '0') + number + "@d1.test");
        }
        // The domain with its "@" takes 8 bytes, so the whole address is exactly as long as the
        // case says: 483 bytes are made of 475 letters and "@d1.test".
        if (c.overlong > 0) addresses[1] = std::string(c.overlong - 8, 'o') + "@d1.test";
        // Copied unchanged, this address would end its line early and make the rest look like a
        // final reply line. The recipient must be counted and not listed.
        if (c.breaks) addresses[1] = "b@d1.test\r\n250 injected";
        // Besides the address a line has 29 bytes: 10 for the status, 12 for the identifier, 5 for
        // " for " and 2 for CR LF. An address of 483 bytes thus gives exactly 512 and is listed;
        // one of 484 is left out.
        const bool skipped = c.overlong > 512 - 29 || c.breaks;
        // These are views into the two vectors above, so they are taken only after the second
        // address has its final value, and the vectors must stay unchanged while the views are
        // used.
        std::vector<std::pair<std::string_view, std::string_view>> recipients;
        for (size_t i = 0; i < c.recipients; ++i)
            recipients.emplace_back(identifiers[i], addresses[i]);
        const Smtp::QueuedMessage queued(recipients);
        // The line ends are part of each string, so the sum is what goes over the wire.
        const size_t bytes = std::accumulate(queued.lines.begin(), queued.lines.end(), size_t(0),
                                             [](size_t sum, const std::string &line) { return sum + line.size(); });
        EXPECT_LE(bytes, Smtp::QueuedMessage::bound) << c.what;
        for (const std::string &line : queued.lines)
            EXPECT_LE(line.size(), Smtp::QueuedMessage::lineBound) << c.what;
        const auto lines = read(queued.lines);
        const bool told = *c.tally != '\0';
        // One introductory line, the listed recipients and, if some were left out, one line that
        // counts them. ASSERT protects the indexing below.
        ASSERT_EQ(lines.size(), 1 + c.listed + (told ? 1 : 0)) << c.what;
        EXPECT_EQ(lines.front(), "250-2.0.0 Ok, your message has been queued using the following identifiers:");
        // the listed ones in RCPT TO order, the skipped one left out
        for (size_t i = 0, at = 0; i < c.listed; ++i, ++at)
        {
            // Steps over the second recipient once. With three recipients, i = 0 compares the
            // first, and i = 1 moves on to index 2, so the second listed line belongs to the third
            // recipient.
            if (skipped && at == 1) ++at;
            // The first four bytes are cut off because they differ: the last listed line starts
            // with "250 " when no count follows it, the others with "250-". The helper has checked
            // them already.
            EXPECT_EQ(lines[1 + i].substr(4), "2.0.0 " + identifiers[at] + " for " + addresses[at]) << c.what;
        }
        if (told)
        {
            EXPECT_EQ(lines.back(), "250 2.0.0 Also queued for " + std::string(c.tally) + tail) << c.what;
        }
    }
}

// For CRAM-MD5 the client answers the encoded challenge with its user name and the keyed digest in
// hexadecimal, again in Base64. The digest is also checked alone, on the decoded challenge, so a
// failure shows whether the hashing or the encoding is wrong.
TEST(SmtpAuth, EncodesTheThreeMechanisms)
{
    // RFC 2195's example exchange.
    Smtp::Credentials tim("tim", "tanstaaftanstaaf");
    const char challenge[] = "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+";
    EXPECT_EQ(Smtp::AuthResponseMessage(tim, challenge, strlen(challenge)).str(),
              "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\r\n");
    const char raw[] = "<1896.697170952@postoffice.reston.mci.net>";
    EXPECT_STREQ(Smtp::Hmac("tanstaaftanstaaf", raw, strlen(raw)).text(), "b913a602c7eda7a495b4e6e7334d3890");

    // PLAIN packs an empty identity, the user and the password with a null byte before each of the
    // latter two: 10 bytes here, 16 characters in Base64. Without credentials the two null bytes
    // remain, encoded as "AAA=".
    EXPECT_EQ(Smtp::AuthPlainMessage(Smtp::Credentials("user", "pass")).str(), "AUTH PLAIN AHVzZXIAcGFzcw==\r\n");
    EXPECT_EQ(Smtp::AuthPlainMessage(Smtp::Credentials(nullptr, nullptr)).str(), "AUTH PLAIN AAA=\r\n");
    EXPECT_EQ(Smtp::Base64Message("user").str(), "dXNlcg==\r\n");
    // A null value is sent as an empty line and not left out.
    EXPECT_EQ(Smtp::Base64Message(nullptr).str(), "\r\n");
    EXPECT_EQ(Smtp::EhloMessage("mta.example.net").str(), "EHLO mta.example.net\r\n");
    EXPECT_EQ(Smtp::HeloMessage("mta.example.net").str(), "HELO mta.example.net\r\n");
}

// Builds messages from JSON records and features from EHLO lines, so that each test can compare
// the exact command text for a given message and offer.
class SmtpCommands : public ::testing::Test
{
protected:
    Email::Deliverable deliverable(const char *record)
    {
        return Email::Deliverable(EmailTest::message(recorder, *config, record), nullptr);
    }
    // There is no user name, so an AUTH line would set nothing; these tests concern the
    // transaction commands alone.
    static Smtp::Features offered(std::vector<const char *> lines)
    {
        Smtp::Features features(Smtp::Credentials(nullptr, nullptr));
        for (const char *line : lines)
            features.parse(Smtp::Answer(line, strlen(line)));
        return features;
    }

    // Googletest creates a new fixture for each test, so the recorder and configuration that
    // deliverable() uses are not shared between tests.
    EmailTest::Recorder recorder;
    std::unique_ptr<Config::File> config = EmailTest::configuration();
};

TEST_F(SmtpCommands, MailFromWithDsnParameters)
{
    // The record has no envelope, which gives the empty sender "<>". The envid contains the three
    // characters that xtext must escape: "+" becomes +2B, "=" becomes +3D and the space +20.
    auto message = deliverable(R"({"recipient":"r@example.org","dsn":{"notify":"SUCCESS,FAILURE","ret":"HDRS",)"
                               R"("envid":"a+b=c d"}})");
    auto features = offered({"250-DSN", "250 8BITMIME"});
    // RET and ENVID belong to MAIL FROM; NOTIFY is a matter for RCPT TO and doesn't appear here.
    // The features contain DSN in both calls, so it is the last argument that switches the
    // parameters on.
    EXPECT_EQ(Smtp::MailFromMessage(features, message, true).str(),
              "MAIL FROM:<> BODY=8BITMIME RET=HDRS ENVID=a+2Bb+3Dc+20d\r\n");
    // DSN not offered: no parameter, whatever the message asks.
    EXPECT_EQ(Smtp::MailFromMessage(features, message, false).str(), "MAIL FROM:<> BODY=8BITMIME\r\n");
    EXPECT_EQ(Smtp::RcptToMessage(features, message, false).str(), "RCPT TO:<r@example.org>\r\n");
}

// There is no field for the recipient, because the test takes it from the expected command.
struct RcptCase
{
    const char *what;
    const char *dsn;
    // Whether SMTPUTF8 is offered. That doesn't mean the transaction declares it: for an ASCII
    // recipient and sender it does not, and the ORCPT stays in its ASCII form.
    bool utf8;
    const char *expected;
};

TEST_F(SmtpCommands, RcptToWithNotifyAndOrcpt)
{
    const RcptCase cases[] = {
        {"ORCPT in xtext", R"({"notify":"DELAY","orcpt":"rfc822;j\u00f6rg+x@example.org"})", false,
         "RCPT TO:<r@example.org> NOTIFY=DELAY ORCPT=utf-8;j\\x{F6}rg\\x{2B}x@example.org\r\n"},
        {"ORCPT in unitext, in a transaction that declares SMTPUTF8",
         R"({"notify":"NEVER","orcpt":"j\u00f6rg+x@example.org"})", true,
         "RCPT TO:<r\u00e9@example.org> NOTIFY=NEVER ORCPT=utf-8;j\u00f6rg\\x{2B}x@example.org\r\n"},
        {"ORCPT in xtext where nothing else declares SMTPUTF8, though offered",
         R"({"notify":"NEVER","orcpt":"j\u00f6rg+x@example.org"})", true,
         "RCPT TO:<r@example.org> NOTIFY=NEVER ORCPT=utf-8;j\\x{F6}rg\\x{2B}x@example.org\r\n"},
        {"an ORCPT that is no address is left out", R"({"notify":"SUCCESS","orcpt":"no address"})", false,
         "RCPT TO:<r@example.org> NOTIFY=SUCCESS\r\n"},
        {"a NOTIFY outside the keywords is left out", R"({"notify":"SUCCESS RET=FULL","orcpt":"o@example.org"})", false,
         "RCPT TO:<r@example.org> ORCPT=rfc822;o@example.org\r\n"},
        {"an ASCII ORCPT goes as rfc822 in xtext, whatever type the record gave it",
         R"({"notify":"DELAY","orcpt":"utf-8;a+b=c@example.org"})", false,
         "RCPT TO:<r@example.org> NOTIFY=DELAY ORCPT=rfc822;a+2Bb+3Dc@example.org\r\n"},
        {"an ASCII ORCPT stays rfc822 in a transaction that declares SMTPUTF8",
         R"({"notify":"NEVER","orcpt":"rfc822;o@example.org"})", true,
         "RCPT TO:<r\u00e9@example.org> NOTIFY=NEVER ORCPT=rfc822;o@example.org\r\n"},
        {"NEVER does not mix", R"({"notify":"NEVER,DELAY"})", false, "RCPT TO:<r@example.org>\r\n"},
    };
    for (const auto &c : cases)
    {
        // the recipient as the expected line has it
        std::string recipient(c.expected + 9, strchr(c.expected, '>') - c.expected - 9);
        // The 9 above is the length of "RCPT TO:<", so the recipient is the text between the
        // brackets. Taking it from there keeps the record and the expected command in step.
        std::string record = R"({"envelope":"s@example.org","recipient":")" + recipient + R"(","dsn":)" + c.dsn + "}";
        auto message = deliverable(record.c_str());
        auto features = c.utf8 ? offered({"250-DSN", "250 SMTPUTF8"}) : offered({"250 DSN"});
        EXPECT_EQ(Smtp::RcptToMessage(features, message, true).str(), c.expected) << c.what;
    }
}

// A sender and a recipient, and the two commands they must lead to, written as one string with "|"
// between them.
struct UnicodeCase
{
    const char *what;
    const char *envelope;
    const char *recipient;
    /// The commands when the server offers SMTPUTF8 (and 8BITMIME), MAIL FROM and RCPT TO.
    const char *offered;
    /// Whether the client refuses the message when it is not offered; else the commands are the same but for
    /// SMTPUTF8.
    bool refused;
};

// RFC 6531: a mailbox whose local part is not ASCII goes out only in UTF-8 and only with SMTPUTF8 declared; an
// encoded word in its place would name another mailbox. An international domain goes out as its A-label.
TEST_F(SmtpCommands, InternationalMailboxesAndTheSmtputf8Parameter)
{
    const UnicodeCase cases[] = {
        {"ASCII", "s@example.org", "r@example.org", "MAIL FROM:<s@example.org> BODY=8BITMIME|RCPT TO:<r@example.org>",
         false},
        {"an international domain with an ASCII local part: its A-label, no parameter", "s@example.org",
         "r@m\u00fcller.example", "MAIL FROM:<s@example.org> BODY=8BITMIME|RCPT TO:<r@xn--mller-kva.example>", false},
        {"a UTF-8 recipient: the parameter, and the UTF-8 form", "s@example.org", "jos\u00e9@m\u00fcller.example",
         "MAIL FROM:<s@example.org> BODY=8BITMIME SMTPUTF8|RCPT TO:<jos\u00e9@m\u00fcller.example>", true},
        {"a UTF-8 sender: the parameter; the ASCII recipient's domain as its A-label", "j\u00f6rg@example.org",
         "r@m\u00fcller.example",
         "MAIL FROM:<j\u00f6rg@example.org> BODY=8BITMIME SMTPUTF8|RCPT TO:<r@xn--mller-kva.example>", true},
        {"an IPv4 literal", "s@example.org", "r@[192.0.2.1]",
         "MAIL FROM:<s@example.org> BODY=8BITMIME|RCPT TO:<r@[192.0.2.1]>", false},
        {"an IPv6 literal", "s@example.org", "r@[IPv6:fd00::20]",
         "MAIL FROM:<s@example.org> BODY=8BITMIME|RCPT TO:<r@[IPv6:fd00::20]>", false},
    };
    auto withUtf8 = offered({"250-8BITMIME", "250 SMTPUTF8"});
    auto without = offered({"250 8BITMIME"});
    for (const auto &c : cases)
    {
        std::string record = std::string(R"({"envelope":")") + c.envelope + R"(","recipient":")" + c.recipient + "\"}";
        auto message = deliverable(record.c_str());
        std::string commands = Smtp::MailFromMessage(withUtf8, message, false).str() + "|" +
                               Smtp::RcptToMessage(withUtf8, message, false).str();
        // The line ends are removed so that the table can hold both commands as one readable
        // string.
        std::erase(commands, '\r');
        std::erase(commands, '\n');
        EXPECT_EQ(commands, c.offered) << c.what;
        // One such mailbox is enough, whether sender or recipient. An international domain alone
        // must not count, or the second row would be refused without need.
        EXPECT_EQ(Smtp::unicodeMailbox(message.message()->envelope) ||
                      Smtp::unicodeMailbox(message.message()->recipient),
                  c.refused)
            << c.what;
        // For the refused rows there is no valid command without SMTPUTF8, so there is nothing to
        // compare.
        if (c.refused) continue;
        // without SMTPUTF8 the same commands: nothing in them needed it
        EXPECT_EQ(Smtp::MailFromMessage(without, message, false).str() + "|" +
                      Smtp::RcptToMessage(without, message, false).str(),
                  Smtp::MailFromMessage(withUtf8, message, false).str() + "|" +
                      Smtp::RcptToMessage(withUtf8, message, false).str())
            << c.what;
    }
}

TEST_F(SmtpCommands, AMessageWithUtf8InItsHeaderDeclaresSmtputf8WhereOffered)
{
    std::string text = "From: J\xc3\xb6rg <s@example.org>\r\nTo: r@example.org\r\nSubject: t\r\n\r\nbody\r\n";
    Norvander::Mime::Object tree(text.data(), text.size());
    auto message = deliverable(R"({"envelope":"s@example.org","recipient":"r@example.org"})");
    EXPECT_FALSE(Smtp::unicodeMessage(*message.message())) << "not loaded: the envelope alone counts";
    // From here on the header counts as well, so the same message now gives the opposite answer.
    message.message()->parsed = std::make_unique<Norvander::Mail::Message>(&tree);
    EXPECT_TRUE(Smtp::unicodeMessage(*message.message()));
    EXPECT_EQ(Smtp::MailFromMessage(offered({"250 SMTPUTF8"}), message, false).str(),
              "MAIL FROM:<s@example.org> SMTPUTF8\r\n");
    // Unlike a mailbox outside ASCII, such a header doesn't stop the command: where SMTPUTF8 is
    // not offered, the parameter is simply left out.
    EXPECT_EQ(Smtp::MailFromMessage(offered({"250 8BITMIME"}), message, false).str(),
              "MAIL FROM:<s@example.org> BODY=8BITMIME\r\n");
    // The parsed message was built on a pointer to the local tree, so it is released while the
    // tree and its text still exist.
    message.message()->parsed.reset();
}

// The sender, the recipient and DATA go out in this order as one string, each with its own CR LF.
// Pipelining is all the server offers, so no parameters follow the addresses.
TEST_F(SmtpCommands, PipelinedBlockIsOneText)
{
    auto message = deliverable(R"({"envelope":"s@example.org","recipient":"r@example.org"})");
    auto features = offered({"250 PIPELINING"});
    EXPECT_EQ(Smtp::PipelineMessage(features, message, false).str(),
              "MAIL FROM:<s@example.org>\r\nRCPT TO:<r@example.org>\r\nDATA\r\n");
}

// An ordinary message must pass first, so that a check that flags everything would fail too.
TEST_F(SmtpCommands, LineBreaksInAddressesAreCaught)
{
    EXPECT_FALSE(
        Smtp::injectable(*deliverable(R"({"envelope":"s@example.org","recipient":"r@example.org"})").message()));
    int checked = 0;
    // A CR LF in the sender, a lone LF in the recipient and a null byte. The raw strings leave the
    // escapes to the JSON parser, so the control characters appear only in the addresses read from
    // the record.
    for (const char *record : {R"({"envelope":"s@example.org\r\nRSET","recipient":"r@example.org"})",
                               R"({"envelope":"s@example.org","recipient":"r@example.org\nDATA"})",
                               R"({"envelope":"s@example.org","recipient":"r\u0000@example.org"})"})
    {
        std::shared_ptr<Email::Message> message;
        try
        {
            message = EmailTest::message(recorder, *config, record);
        }
        catch (const std::exception &)
        {
            continue; // refused by the record already
        }
        EXPECT_TRUE(Smtp::injectable(*message)) << record;
        ++checked;
    }
    // Without this count the test would pass without checking anything if each record were refused
    // while it is read. It also fails as soon as one of the three is refused there, which shows
    // that the assumption no longer holds.
    EXPECT_EQ(checked, 3) << "the record keeps such addresses, so the client must catch them";
}

} // namespace
