/*
 * Builds outgoing messages from JSON records and checks what they derive from them, what they
 * write back and what they tell their handler when they end. Most tests are tables that pair a
 * record and a configuration with the expected values. A Recorder plays the handler; since a
 * message calls it on destruction, the Recorder has to be declared first and outlive its messages.
 * Consumption times are fixed at `now`, so deadlines and delays can be compared as exact numbers.
 */
#include "email/message.h"

#include "email/extracted.h"

#include "foundation/json/patch.h"
#include "foundation/json/pointer.h"
#include "foundation/toolbox/datetime.h"
#include "local/suppression.h"
#include "mail/message.h"
#include "message.h"
#include "mime/object.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

using EmailTest::configuration;
using EmailTest::message;
using EmailTest::now;
using EmailTest::Recorder;
using Norvander::JSON::parse;
using Norvander::JSON::Pointer;
using Norvander::JSON::Value;

namespace
{

// Expected times go through the same DateTime class, written in SQL form, so the rows with other
// date forms must all arrive at the same number of seconds.
double date(const char *text)
{
    return Norvander::Toolbox::DateTime(text).time();
}

// Members are compared as text, so the number 17 reads as "17" and an empty object as "{ }".
std::string member(const Email::Message &message, const char *name)
{
    return message.record.value()[name].str();
}

} // namespace

// Covers the members a record gets when it is consumed for the first time and the ones left alone
// when it comes back.
TEST(EmailMessage, MembersWrittenOnConstruction)
{
    auto config = configuration();
    Recorder recorder;
    {
        // Only the recipient is given; the consumption time `now` and the delivery tag 7 are
        // defaults of the helper.
        auto plain = message(recorder, *config, R"({"recipient":"a@example.org"})");
        EXPECT_EQ(member(*plain, "seen"), "2024-01-02 03:04:05");
        EXPECT_EQ(member(*plain, "maxdelivertime"), "2024-01-03 03:04:05");
        // One day is the delivery time when nothing is configured: 1704164645 + 86400 =
        // 1704251045, which is the "2024-01-03 03:04:05" above.
        EXPECT_DOUBLE_EQ(plain->deadline, now + 86400);
        EXPECT_EQ(member(*plain, "message-id").size(), 12U);
        // The flag tells whether the record already had the member when it was consumed, so it is
        // false here although "seen" has just been written.
        EXPECT_FALSE(plain->seen);
        EXPECT_EQ(member(*plain, "nextattempt"), "{ }");
        EXPECT_EQ(member(*plain, "results"), "[ ]");
        EXPECT_EQ(plain->trace, nullptr);
        EXPECT_TRUE(plain->recipient.valid());

        // a null identifier is replaced, any other value kept; a consumed "seen" stays as it was
        auto null = message(recorder, *config, R"({"message-id":null,"seen":0})");
        EXPECT_EQ(member(*null, "message-id").size(), 12U);
        // The presence of "seen" decides and not its value: 0 counts as consumed before.
        EXPECT_TRUE(null->seen);
        EXPECT_EQ(member(*null, "seen"), "0");
        auto kept = message(recorder, *config, R"({"message-id":17})");
        EXPECT_EQ(member(*kept, "message-id"), "17");
    }
    // destroyed without an outcome: rejected, so the broker hands them out again
    EXPECT_EQ(recorder.rejects, (std::vector<unsigned long>{7, 7, 7}));
    // Nothing was published or processed, so an ack here would take a message off the queue that
    // nobody has dealt with.
    EXPECT_TRUE(recorder.acks.empty());
}

// Each row builds one message and runs its own check on it, covering precedence between members,
// defaults from the configuration, loose types and the counting of attempts.
TEST(EmailMessage, RecordKeys)
{
    auto config = configuration();
    // Sets default addresses and a delivery time of 100 seconds, so a row can tell a default from
    // a value in its record.
    auto defaults = configuration({"--smtp-default-ips=192.0.2.7;192.0.2.8", "--max-delivertime=100"});
    auto tracing = configuration({"--message-tracing=true"});
    // The rows with 3600 as deadline expect the current wall clock and not the fixed consumption
    // time. It is read before the messages are built, and the margin of 5 seconds covers the run
    // between.
    double wall = static_cast<double>(::time(nullptr));
    // The rows refer to the configurations by reference, so the pointers above must stay alive as
    // long as the table.
    const struct
    {
        const char *name;
        const Config::File &config;
        std::string record;
        std::function<void(Email::Message &)> check;
    } cases[] = {
        {"mime over body", *config, R"({"mime":"M","body":"B"})",
         [](Email::Message &m) { EXPECT_EQ(m.content().str(), "M"); }},
        {"body alone", *config, R"({"body":{"text":"B"}})",
         [](Email::Message &m) { EXPECT_EQ(m.content()["text"].str(), "B"); }},
        {"neither", *config, R"({})", [](Email::Message &m) { EXPECT_EQ(m.content().type(), fjson_type_null); }},
        {"ips over pool", *defaults, R"({"ips":["192.0.2.1"],"pool":"p"})",
         [](Email::Message &m) { EXPECT_EQ(m.ips.json().str(), R"([ "192.0.2.1" ])"); }},
        {"empty ips", *defaults, R"({"ips":[]})", [](Email::Message &m) { EXPECT_TRUE(m.ips.empty()); }},
        {"pool alone", *defaults, R"({"pool":"p"})",
         [](Email::Message &m)
         {
             // A pool in the record keeps the configured addresses out; they are used only when
             // the record has neither "ips" nor "pool". An empty "ips" list also counts as given
             // and stays empty.
             EXPECT_TRUE(m.ips.empty());
             EXPECT_STREQ(m.pool(), "p");
         }},
        {"configured defaults", *defaults, R"({})",
         [](Email::Message &m)
         {
             EXPECT_EQ(m.ips.json().str(), R"([ "192.0.2.7", "192.0.2.8" ])");
             EXPECT_EQ(m.pool(), nullptr);
             // and the configured delivery time
             EXPECT_DOUBLE_EQ(m.deadline, now + 100);
         }},
        {"dkim object", *config, R"({"dkim":{"domain":"example.org"}})",
         [](Email::Message &m)
         {
             // A single object is read as a list of one key, while the record itself keeps the
             // object as it came.
             EXPECT_EQ(m.dkim.array().size(), 1U);
             EXPECT_EQ(m.dkim.array().get(0)["domain"].str(), "example.org");
             EXPECT_EQ(m.record.value()["dkim"].type(), fjson_type_object);
         }},
        {"dkim string", *config, R"({"dkim":"example.org"})",
         [](Email::Message &m)
         {
             // A string yields no keys, but it is not removed from the record.
             EXPECT_EQ(m.dkim.array().size(), 0U);
             EXPECT_EQ(member(m, "dkim"), "example.org");
         }},
        {"tracing as a word", *config, R"({"tracing":"no"})",
         [](Email::Message &m)
         {
             // Text counts as true whatever it says, so "no" turns tracing on; only a real false
             // or 0 leaves it off. A configured tracing cannot be turned off by the record.
             EXPECT_NE(m.trace, nullptr);
             EXPECT_EQ(member(m, "trace"), "[ ]");
         }},
        {"tracing false", *config, R"({"tracing":false})", [](Email::Message &m) { EXPECT_EQ(m.trace, nullptr); }},
        {"tracing 0", *config, R"({"tracing":0})", [](Email::Message &m) { EXPECT_EQ(m.trace, nullptr); }},
        {"tracing configured", *tracing, R"({"tracing":false})",
         [](Email::Message &m) { EXPECT_NE(m.trace, nullptr); }},
        {"sql date with fraction", *config, R"({"maxdelivertime":"2024-01-05 10:00:00.5"})",
         [](Email::Message &m) { EXPECT_DOUBLE_EQ(m.deadline, date("2024-01-05 10:00:00") + 0.5); }},
        {"rfc 1123 date", *config, R"({"maxdelivertime":"Fri, 05 Jan 2024 10:00:00 GMT"})",
         [](Email::Message &m) { EXPECT_DOUBLE_EQ(m.deadline, date("2024-01-05 10:00:00")); }},
        {"rfc 850 date", *config, R"({"maxdelivertime":"Friday, 05-Jan-24 10:00:00 GMT"})",
         [](Email::Message &m) { EXPECT_DOUBLE_EQ(m.deadline, date("2024-01-05 10:00:00")); }},
        {"asctime date", *config, R"({"maxdelivertime":"Fri Jan  5 10:00:00 2024"})",
         [](Email::Message &m) { EXPECT_DOUBLE_EQ(m.deadline, date("2024-01-05 10:00:00")); }},
        {"numeric deadline", *config, R"({"maxdelivertime":3600})",
         [wall](Email::Message &m)
         {
             EXPECT_NEAR(m.deadline, wall, 5);
             // Only the deadline is replaced; the record keeps the number it came with.
             EXPECT_EQ(member(m, "maxdelivertime"), "3600");
         }},
        {"text 3600 as deadline", *config, R"({"maxdelivertime":"3600"})",
         [wall](Email::Message &m) { EXPECT_NEAR(m.deadline, wall, 5); }},
        {"first consumption", *config, R"({})", [](Email::Message &m) { EXPECT_EQ(m.results.attempt(), 1); }},
        // scheduled 10 minutes back: a new attempt, whatever the results tried
        {"next attempt 10 minutes back", *config,
         R"({"nextattempt":{"time":"2024-01-02 02:54:05"},"results":[{"attempt":2,"time":"2024-01-02 03:00:00",)"
         R"("from":"192.0.2.1","to":"192.0.2.9"}]})",
         [](Email::Message &m)
         {
             // 03:04:05 less 600 seconds is the scheduled 02:54:05. The results stand at attempt
             // 2, so this is attempt 3, and the pair tried in attempt 2 no longer counts as used.
             EXPECT_EQ(m.results.attempt(), 3);
             EXPECT_TRUE(m.results.attempts().empty());
             EXPECT_DOUBLE_EQ(m.attempt, now - 600);
         }},
        // 2 minutes back with a pair tried since: the same attempt goes on
        {"next attempt 2 minutes back", *config,
         R"({"nextattempt":{"time":"2024-01-02 03:02:05","from":"192.0.2.1"},"results":[{"attempt":2,)"
         R"("time":"2024-01-02 03:03:00","from":"192.0.2.1","to":"192.0.2.9"}]})",
         [](Email::Message &m)
         {
             // The schedule lies only 120 seconds back and a pair was tried at 03:03:00, after it,
             // so attempt 2 continues and that pair stays marked as tried. The next row has no
             // addresses in its result, which makes it attempt 3 in spite of the same times.
             EXPECT_EQ(m.results.attempt(), 2);
             EXPECT_EQ(m.results.attempts().size(), 1U);
             EXPECT_EQ(m.preferences.from(), Norvander::Dns::IpAddress("192.0.2.1"));
             // The preferred address has moved into `preferences`; the schedule is used up and its
             // member emptied.
             EXPECT_EQ(member(m, "nextattempt"), "{ }");
         }},
        {"2 minutes back, nothing tried", *config,
         R"({"nextattempt":{"time":"2024-01-02 03:02:05"},"results":[{"attempt":2,"time":"2024-01-02 03:03:00"}]})",
         [](Email::Message &m) { EXPECT_EQ(m.results.attempt(), 3); }},
        {"force and keep flags", *config, R"({"force":"false","keepbody":0,"keepmime":"","key":"store/1"})",
         [](Email::Message &m)
         {
             // The string "false" sets the flag, and so does the empty "keepmime", whereas the
             // number 0 in "keepbody" does not.
             EXPECT_TRUE(m.force());
             EXPECT_TRUE(m.keepmime());
             EXPECT_STREQ(m.key(), "store/1");
         }},
        {"no flags", *config, R"({"keepbody":0})",
         [](Email::Message &m)
         {
             EXPECT_FALSE(m.force());
             EXPECT_FALSE(m.keepmime());
             // A missing key is a null pointer and not an empty string.
             EXPECT_EQ(m.key(), nullptr);
             EXPECT_FALSE(m.validated());
         }},
        {"extracted before", *config, R"({"extracted":{}})", [](Email::Message &m) { EXPECT_TRUE(m.validated()); }},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(row.name);
        // Declared before the message and new for each row, so the message ends first and finds
        // its handler alive.
        Recorder recorder;
        auto made = message(recorder, row.config, row.record.c_str());
        row.check(*made);
    }
}

// With loose validation a bad address or relay name throws from the constructor; with the default
// setting a bad recipient only leaves an address that is not valid.
TEST(EmailMessage, ConstructionErrors)
{
    auto config = configuration({"--validate-recipient=loose", "--validate-envelope=loose"});
    Recorder recorder;
    // each error names the member it comes from, for the consumer to take it out
    auto named = [&](const std::string &record) -> std::string
    {
        try
        {
            // The result is dropped at once: all that matters is whether construction throws and
            // which member it names.
            message(recorder, *config, record.c_str());
        }
        catch (const Email::InvalidMember &error)
        {
            return std::string(error.member) + " | " + error.what();
        }
        return "built";
    };
    EXPECT_EQ(named(R"({"recipient":"@example.org"})"), "recipient | \"recipient\": missing local part");
    EXPECT_EQ(named(R"({"envelope":"nobody"})"), "envelope | \"envelope\": address must contain '@' character");
    // a label longer than 63 characters
    std::string smarthost = R"({"smarthost":{"hostname":"ü)" + std::string(70, 'x') + R"(.example"}})";
    // The first 25 characters are the two names and their punctuation; what follows is the wording
    // of the host name check and is left open.
    EXPECT_EQ(named(smarthost).substr(0, 25), "smarthost | \"smarthost\": ");
    // strict: no address, no exception
    auto strict = configuration();
    // The message is built in spite of the bad address, so code that uses the recipient has to ask
    // valid() first.
    auto made = message(recorder, *strict, R"({"recipient":"@example.org"})");
    EXPECT_FALSE(made->recipient.valid());
}

// Checks how a record's "smarthost" and the configured relay combine into port, login and host
// name.
TEST(EmailMessage, Smarthost)
{
    auto none = configuration();
    auto configured = configuration({"--smarthost=relay.example.org", "--smarthost-port=587",
                                     "--smarthost-username=user", "--smarthost-password=secret"});
    // Once the record has an object, the configured password is no longer used, although the
    // configured username still fills in for a missing or empty one. Ports are read leniently:
    // "2525x" gives 2525, true gives 1 and 465.9 gives 465. Port 0 gives 25, not the configured
    // 587. A host name that is a number is ignored.
    const struct
    {
        const Config::File &config;
        const char *smarthost;
        long port;
        const char *username, *password, *hostname;
    } cases[] = {
        {*none, "null", 25, nullptr, nullptr, nullptr},
        {*configured, "null", 587, "user", "secret", nullptr},
        {*configured, R"({"hostname":"mx.example.net","port":"2525x"})", 2525, "user", nullptr, "mx.example.net"},
        {*configured, R"({"port":true,"username":"","password":"pw"})", 1, "user", "pw", nullptr},
        {*configured, R"({"port":0,"username":"me","hostname":7})", 25, "me", nullptr, nullptr},
        {*configured, R"({"port":465.9})", 465, "user", nullptr, nullptr},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(row.smarthost);
        Recorder recorder;
        // The row's text is pasted in without quotes, so "null" becomes a JSON null and not a
        // string.
        auto made = message(recorder, row.config, (std::string(R"({"smarthost":)") + row.smarthost + "}").c_str());
        EXPECT_EQ(made->smarthost.port(), row.port);
        // Turns null into a visible text and compares contents; comparing the char pointers
        // themselves would only compare addresses.
        auto text = [](const char *value) { return value == nullptr ? std::string("(null)") : std::string(value); };
        EXPECT_EQ(text(made->smarthost.username()), text(row.username));
        EXPECT_EQ(text(made->smarthost.password()), text(row.password));
        EXPECT_EQ(text(made->smarthost.hostname().utf8()), text(row.hostname));
    }
}

// Follows one message through its life: built without a body, given one, offered a second one and
// at last prepared for another attempt.
TEST(EmailMessage, AssignOnceRemovesBccAndRecordsExtracted)
{
    auto config = configuration();
    Recorder recorder;
    auto made = message(recorder, *config,
                        R"({"headers":{"add":{"X-Campaign":"7"},"remove":"X-Old"},"envelope":"s@example.org"})");
    EXPECT_FALSE(made->validated());
    // Before a body is assigned there is nothing to extract, and the value is null.
    EXPECT_EQ(Email::Extracted(*made).value().type(), fjson_type_null);

    std::string text = "From: Sender <s@example.org>\r\nTo: r@example.org\r\nBcc: hidden@example.org\r\n"
                       "X-Old: 1\r\nSubject: Hello\r\n\r\nbody\r\n";
    // The tree is built over the bytes of `text`, and the mail message gets a pointer to the tree.
    // Both stay in this scope, which lets the test read the edits made by assign() straight from
    // the tree.
    Norvander::Mime::Object tree(text.data(), text.size());
    made->assign(std::make_unique<Norvander::Mail::Message>(&tree));
    EXPECT_TRUE(made->validated());
    // Bcc goes without being asked for, since it would show hidden recipients to the others; X-Old
    // and X-Campaign follow the record's own "headers" member.
    EXPECT_FALSE(tree.header.contains("Bcc"));
    EXPECT_FALSE(tree.header.contains("X-Old"));
    EXPECT_TRUE(tree.header.contains("X-Campaign"));
    auto extracted = made->record.value()["extracted"];
    EXPECT_EQ(extracted["subject"].str(), "Hello");
    // the message form adds the envelope it has, and no recipient it lacks
    auto form = Email::Extracted(*made).value();
    EXPECT_EQ(form["subject"].str(), "Hello");
    EXPECT_EQ(form["envelope"].str(), Email::Extracted(made->envelope.address()).value().str());
    EXPECT_NE(form["envelope"].type(), fjson_type_null);
    EXPECT_FALSE(form.contains("recipient"));

    // a second message is dropped and nothing is edited again
    std::string other = "From: o@example.org\r\nBcc: b@example.org\r\nSubject: Other\r\n\r\nx\r\n";
    Norvander::Mime::Object second(other.data(), other.size());
    // Kept as a bare address, to show below that the message still holds the same object and not
    // an equal one.
    auto *first = made->parsed.get();
    made->assign(std::make_unique<Norvander::Mail::Message>(&second));
    EXPECT_EQ(made->parsed.get(), first);
    // The untouched Bcc proves that the second tree was never edited, so the refusal comes before
    // any change.
    EXPECT_TRUE(second.header.contains("Bcc"));
    EXPECT_EQ(made->record.value()["extracted"]["subject"].str(), "Hello");

    // what the system wrote survives the revert of a rewrite edit; the edit does not
    made->record.set("subject", Value("rewritten"));
    // prepare() takes the record back to the state before rewrite edits, so "subject" goes while
    // "extracted" stays. It then writes the next attempt: 03:04:05 plus 60 seconds is 03:05:05.
    made->prepare(static_cast<long>(now) + 60);
    EXPECT_FALSE(made->record.value().contains("subject"));
    EXPECT_TRUE(made->record.value().contains("extracted"));
    EXPECT_EQ(member(*made, "nextattempt"), R"({ "time": "2024-01-02 03:05:05" })");
    EXPECT_DOUBLE_EQ(made->attempt, now + 60);
    EXPECT_EQ(made->nextattempt.state(), Email::NextAttempt::Message);
}

// Asks for the limit three times: with the parsed record, with the record packed into text, and
// after it was unpacked again. The answer must be the same.
TEST(EmailMessage, AttemptLimitReadWhileHeldAsText)
{
    // the delivery state asks every waiting message for its limit: the answer must not parse the record again
    auto config = configuration();
    auto limited = configuration({"--max-attempts=5"});
    Recorder recorder;
    // A null limit falls back to the configured 5, but an explicit 0 stays 0. Text is read up to
    // its first letter, so "7 times" gives 7.
    const struct
    {
        const Config::File &config;
        const char *record;
        int64_t limit;
    } cases[] = {
        {*config, R"({"recipient":"a@example.org","maxattempts":3})", 3},
        {*limited, R"({"recipient":"a@example.org"})", 5},
        {*limited, R"({"recipient":"a@example.org","maxattempts":null})", 5},
        {*limited, R"({"recipient":"a@example.org","maxattempts":0})", 0},
        {*config, R"({"recipient":"a@example.org","maxattempts":"7 times"})", 7},
    };
    for (const auto &one : cases)
    {
        SCOPED_TRACE(one.record);
        auto made = message(recorder, one.config, one.record);
        EXPECT_EQ(made->attemptlimit(), one.limit);
        // Has to stop the test when it fails, because an unpacked record would make the next two
        // checks meaningless.
        ASSERT_TRUE(made->compact());
        EXPECT_EQ(made->attemptlimit(), one.limit);
        // Still packed after the question, so the limit was answered without unpacking the record.
        EXPECT_TRUE(made->record.compacted());
        // Called for its effect alone: it unpacks the record for the last comparison.
        made->record.document();
        EXPECT_EQ(made->attemptlimit(), one.limit);
    }
}

// The counterpart to the end of the assign test: a time and a state that were set beforehand win
// over what prepare() would fill in.
TEST(EmailMessage, PrepareKeepsATimeSetBefore)
{
    auto config = configuration();
    Recorder recorder;
    auto made = message(recorder, *config, "{}");
    made->nextattempt.time(now + 300);
    made->nextattempt.decide(Email::NextAttempt::Rewrite);
    // Offers 60 seconds, but the 300 set above must stay, and the state must not change from
    // Rewrite to Message.
    made->prepare(static_cast<long>(now) + 60);
    EXPECT_DOUBLE_EQ(made->attempt, now + 300);
    EXPECT_EQ(made->nextattempt.state(), Email::NextAttempt::Rewrite);
}

// A message sent back to the outbox has been dealt with, so its end must be an ack; a reject would
// make the broker deliver it a second time.
TEST(EmailMessage, RescheduleAcksOnDestruction)
{
    auto config = configuration();
    Recorder recorder;
    {
        // 03:05:35 is 90 seconds after `now`, and consumption a quarter of a second later leaves
        // 89.75.
        auto later = message(recorder, *config, R"({"nextattempt":{"time":"2024-01-02 03:05:35"}})", now + 0.25, 11);
        later->reschedule();
        // Its time is already past, so the delay must be 0 and not a negative number.
        auto early = message(recorder, *config, R"({"nextattempt":{"time":"2024-01-02 03:00:00"}})", now, 12);
        early->reschedule();
    }
    ASSERT_EQ(recorder.publications.size(), 2U);
    EXPECT_EQ(recorder.publications[0].delay, 89); // 89.75 rounded down
    EXPECT_FALSE(recorder.publications[0].retry);
    EXPECT_EQ(recorder.publications[1].delay, 0);
    // The publications still hold both messages after the block has ended. Letting them go runs
    // the destructors in the order of publication, hence tag 11 before 12.
    recorder.release();
    EXPECT_EQ(recorder.acks, (std::vector<unsigned long>{11, 12}));
    EXPECT_TRUE(recorder.rejects.empty());
}

// Matches suppression entries against the recipient a message parsed from its record, not against
// raw text.
TEST(EmailMessage, Suppressions)
{
    auto config = configuration();
    // An entry without "@" covers a whole domain, in any letter case and in either spelling of an
    // international name. With a local part, that part must be equal in case and length: neither
    // "First" nor "firstly" matches "first".
    const struct
    {
        const char *suppression, *recipient;
        bool matched;
    } cases[] = {
        {"example.org", "anyone@Example.ORG", true},
        {"first@example.org", "first@example.org", true},
        {"first@example.org", "First@example.org", false},
        {"first@example.org", "firstly@example.org", false},
        {"first@example.org", "first@example.net", false},
        {"münchen.example", "a@xn--mnchen-3ya.example", true},
        {"example.org", "no address", false},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(std::string(row.suppression) + " " + row.recipient);
        Local::Suppression suppression(row.suppression, 550, "5.7.1", "suppressed");
        Recorder recorder;
        // The default validation lets "no address" through as a recipient that is not valid; the
        // loose one would throw here.
        auto made = message(recorder, *config, (std::string(R"({"recipient":")") + row.recipient + "\"}").c_str());
        // the message's own recipient, as the delivery state asks for it; without a parsed one nothing matches
        const Email::JsonAddress &recipient = made->recipient;
        // valid() comes first, so domain and local part are not read from an address that has
        // none.
        EXPECT_EQ(recipient.valid() &&
                      suppression.match(recipient.domain(), recipient.local().data(), recipient.local().size()),
                  row.matched);
    }
}

// Messages that set no options of their own refer to one shared set of defaults for each
// configuration. The test compares addresses, because equal values would not show the sharing.
TEST(EmailMessage, RecordsWithoutOptionsShareTheDefaults)
{
    auto config = configuration({"--rabbitmq-dsn=dsn"});
    Recorder recorder;
    auto first = message(recorder, *config, R"({"envelope":"a@example.org","recipient":"b@example.net"})");
    auto second = message(recorder, *config, R"({"envelope":"c@example.org"})");
    // The two records differ in envelope and recipient, so those members do not stand in the way
    // of sharing.
    EXPECT_EQ(&first->dsn, &second->dsn);
    EXPECT_EQ(&first->routingkeys, &second->routingkeys);
    // a member of its own, even a null one, and an envelope that did not parse (no notification) make others
    auto asked = message(recorder, *config, R"({"envelope":"a@example.org","recipient":"b@example.net","dsn":null})");
    auto unparsed = message(recorder, *config, R"({"envelope":"not an address"})");
    // The mere presence of "dsn" gives the message its own object, even though null asks for
    // nothing.
    EXPECT_NE(&asked->dsn, &first->dsn);
    EXPECT_NE(&unparsed->dsn, &first->dsn);
    // Without a sender address there is nobody to notify, so no flag may be set.
    EXPECT_EQ(unparsed->dsn.flags, 0);
    auto notified = message(recorder, *config, R"({"envelope":"a@example.org","dsn":{"notify":"SUCCESS"}})");
    EXPECT_EQ(notified->dsn.flags, Email::Dsn::Success);
    EXPECT_EQ(first->dsn.flags, 0) << "NEVER by default";

    // another configuration: its own defaults
    auto other = configuration({"--dsn-notify=FAILURE", "--rabbitmq-dsn=dsn"});
    auto elsewhere = message(recorder, *other, R"({"envelope":"a@example.org"})");
    EXPECT_NE(&elsewhere->dsn, &first->dsn);
    EXPECT_EQ(elsewhere->dsn.flags, Email::Dsn::Failure);
    // Both configurations name the same routing key, so it is the notify setting that makes the
    // difference in flags above.
    EXPECT_STREQ(elsewhere->routingkeys.dsn(), "dsn");
    for (auto *made : {&first, &second, &asked, &unparsed, &notified, &elsewhere})
        (*made)->processed = true;
}

// Guards against a finished record that is routed back in and goes round for ever: at the
// configured number of results, without a next attempt, it counts as looping.
TEST(EmailMessage, AFinalRecordThatComesBackLoopsAtTheBound)
{
    auto config = configuration({"--max-returns=3", "--rabbitmq-failure=failed"});
    Recorder recorder;
    const std::string two = R"({"state":"data","result":"accepted"},{"state":"data","result":"accepted"})";
    // Adds a third entry to the two above, which reaches the bound of 3 exactly; the other string
    // stays one below it.
    const std::string three = two + R"(,{"state":"process","result":"invalid"})";
    const struct
    {
        const char *what;
        std::string record;
        bool looping;
    } cases[] = {
        {"a new record", R"({"recipient":"a@example.org"})", false},
        {"back with fewer results than the bound", R"({"results":[)" + two + "]}", false},
        {"back with as many as the bound", R"({"results":[)" + three + "]}", true},
        {"a null next attempt is none", R"({"nextattempt":null,"results":[)" + three + "]}", true},
        {"a retry carries its next attempt",
         R"({"nextattempt":{"time":"2024-01-02 03:04:05"},"results":[)" + three + "]}", false},
        {"sent back without a time", R"({"nextattempt":{},"results":[)" + three + "]}", false},
        {"results that are no array count none", R"({"results":{"a":1,"b":2,"c":3}})", false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        auto made = message(recorder, *config, c.record.c_str());
        // Three results alone are not enough. Any next attempt object, even an empty one, marks a
        // wanted return, while null counts as none. Three members in an object are not three
        // results.
        EXPECT_EQ(made->looping, c.looping);
    }
    // its own routes brought it back: its end goes where the configuration says
    auto routed = message(recorder, *config, (R"({"queues":{"failure":"outbox"},"results":[)" + three + "]}").c_str());
    // With three results the record's own "outbox" would send it round again, so the configured
    // "failed" takes its place.
    EXPECT_STREQ(routed->routingkeys.failure(), "failed");
    auto kept = message(recorder, *config, (R"({"queues":{"failure":"outbox"},"results":[)" + two + "]}").c_str());
    // One result fewer and the same route from the record is still honoured.
    EXPECT_STREQ(kept->routingkeys.failure(), "outbox");
}
