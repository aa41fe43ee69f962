// The keys of a record attached to the message editor: shapes of "dkim", DKIM and ARC keys, bad objects among good
// ones, and the signing order by priority.
#include "email/dkimkeys.h"
#include "email/keyobjects.h"
#include "foundation/json/value.h"
#include "mail/probe.h"
#include "mime/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using EmailTest::array;
using MailTest::Probe;
using Norvander::JSON::parse;
using Norvander::JSON::Value;
namespace Mail = Norvander::Mail;
namespace Mime = Norvander::Mime;

namespace
{
const char *const plain = "From: alice@example.com\r\nTo: bob@example.net\r\nSubject: keys\r\n\r\nHello\r\n";

// The key file is read once, on the first call; later calls return the same text, so the objects
// built through the helper below share one private key.
const std::string &pem()
{
    static const std::string text = MailTest::slurp(KESTROM_VECTORS_DIR "/dkimpy-testdata/test.private");
    return text;
}

// Builds a key object around the shared private key. `members` is a raw piece of JSON added to the
// object's own members, so each text passed here begins with a comma, as in `, "priority": 5`.
Value keyObject(const char *selector, const char *members = "")
{
    return EmailTest::keyObject(selector, pem(), members);
}

// The whole outcome of one run, so that a table row can state it in one initializer. The three
// parts are checked separately because they can disagree: a run may return false and still have
// attached a key and changed the state.
struct Attached
{
    bool taken;
    // DKIM keys appear under their selector, in signing order; ARC keys follow as
    // `arc:selector@hostname`. A key for both protocols therefore gives two entries.
    std::vector<std::string> keys;
    int32_t state;
};

Attached attach(const Value &dkim, const char *hostname = "mta.example.org",
                Mail::Message::SignState state = Mail::Message::Clean)
{
    // Text, tree and message are declared in this order because each is built on a pointer to the
    // one before; destruction runs backwards, so none of them outlives what it points to.
    std::string text = plain;
    Mime::Object tree(text.data(), text.size());
    Probe message(&tree);
    // The state has to be set before the keys are applied, since the rows check what attaching
    // makes of it.
    message.signState = state;
    bool taken = Email::DkimKeys(dkim).applyto(&message, hostname);
    return {taken, MailTest::attachedKeys(message), message.signState};
}
} // namespace

TEST(DkimKeys, ShapesProtocolsAndBadObjects)
{
    using S = Mail::Message;
    struct Case
    {
        const char *name;
        Value dkim;
        const char *hostname;
        S::SignState from;
        Attached expected;
    };
    // One good object in an array is enough for true, whatever stands around it. A DKIM key turns
    // Clean into Pending but leaves Changed alone, and an ARC key by itself does not touch the
    // state. Keys of equal priority go in front of those attached earlier, hence good2 before
    // good1.
    const Case cases[] = {
        {"one object", keyObject("one"), "mta.example.org", S::Clean, {true, {"one"}, S::Pending}},
        {"a string", Value("key"), "mta.example.org", S::Clean, {false, {}, S::Clean}},
        {"a number", Value(3), "mta.example.org", S::Clean, {false, {}, S::Clean}},
        {"absent", Value(), "mta.example.org", S::Clean, {false, {}, S::Clean}},
        {"an empty array", Value(fjson_type_array), "mta.example.org", S::Clean, {false, {}, S::Clean}},
        {"ARC alone keeps a clean message clean",
         keyObject("seal", R"(, "protocols": ["ARC"])"),
         "mta.example.org",
         S::Clean,
         {true, {"arc:seal@mta.example.org"}, S::Clean}},
        {"both",
         keyObject("both", R"(, "protocols": ["arc", "dkim"])"),
         "mta.example.org",
         S::Clean,
         {true, {"both", "arc:both@mta.example.org"}, S::Pending}},
        {"a changed message stays changed",
         keyObject("one"),
         "mta.example.org",
         S::Changed,
         {true, {"one"}, S::Changed}},
        {"no host name: the DKIM half stays, the object does not count",
         keyObject("both", R"(, "protocols": ["arc", "dkim"])"),
         nullptr,
         S::Clean,
         {false, {"both"}, S::Pending}},
        {"no host name for an ARC key alone",
         keyObject("seal", R"(, "protocols": ["arc"])"),
         nullptr,
         S::Clean,
         {false, {}, S::Clean}},
        {"bad objects among good ones",
         array({keyObject("good1"), parse(R"({"key": "no key", "selector": "bad", "domain": "example.com"})"),
                keyObject("bad2", R"(, "canonicalization": "relaxed/loose")"), Value("text"), Value(),
                parse(R"({"selector": "bad3", "domain": "example.com"})"), keyObject("good2")}),
         "mta.example.org",
         S::Clean,
         {true, {"good2", "good1"}, S::Pending}},
        {"nothing good",
         array({Value(1), parse("{}"), keyObject("bad", R"(, "canonicalization": "x")")}),
         "mta.example.org",
         S::Clean,
         {false, {}, S::Clean}},
    };
    for (const Case &c : cases)
    {
        // Each row gets a message of its own, so neither keys nor state carry over to the next.
        Attached got = attach(c.dkim, c.hostname, c.from);
        EXPECT_EQ(got.taken, c.expected.taken) << c.name;
        EXPECT_EQ(got.keys, c.expected.keys) << c.name;
        EXPECT_EQ(got.state, c.expected.state) << c.name;
    }
}

TEST(DkimKeys, PrioritiesAndWhatEachKeyCarries)
{
    std::string text = plain;
    Mime::Object tree(text.data(), text.size());
    Probe message(&tree);
    // a key of the settings, attached first, with the priority of two of the record's
    message.addDkimKey(Mail::ExtDkimKey(MailTest::testKey("example.com", "settings"), {}, 0, 5, false,
                                        Mime::Canonicalization("relaxed")));
    // Priorities come in three forms: the number 5, the text "10", which counts as ten, and 5.7,
    // which is cut to 5 and so ties with "first" and the settings' key.
    Value dkim = array({keyObject("first", R"(, "priority": 5)"), keyObject("ten", R"(, "priority": "10")"),
                        keyObject("second", R"(, "priority": 5.7, "headers": ["List-Id", 3], "expire": 1900000000,
                                    "oversign": true, "canonicalization": "simple/relaxed",
                                    "protocols": ["dkim", "arc"], "algorithm": "sha1")")});
    ASSERT_TRUE(Email::DkimKeys(dkim).applyto(&message, "mta.example.org"));
    EXPECT_EQ(MailTest::attachedKeys(message),
              (std::vector<std::string>{"ten", "second", "first", "settings", "arc:second@mta.example.org"}))
        << "10 first; among the fives the one attached last first, the settings' key last";

    // The second place belongs to "second" only because "ten" outranks it, so the checks below
    // depend on the order just compared.
    const Mail::ExtDkimKey &second = *std::next(message.dkimKeys.begin());
    // The number 3 in the record's list is not dropped but becomes the header name "3".
    EXPECT_EQ(second.headers, (std::vector<std::string>{"List-Id", "3"}));
    EXPECT_EQ(second.expire, 1900000000);
    EXPECT_EQ(second.priority, 5);
    EXPECT_TRUE(second.oversign);
    EXPECT_EQ(second.canonicalization.name(), "simple/relaxed");
    EXPECT_EQ(second.algorithm(), "rsa-sha1");
    // Only "second" lists "arc" among its protocols, so the front seal is made from the same
    // object as the DKIM key above.
    const Mail::ArcKey &seal = message.arcKeys.front();
    EXPECT_EQ(seal.expire, 1900000000);
    EXPECT_TRUE(seal.oversign);
    EXPECT_TRUE(seal.headers.empty()) << "header names do not apply to seals";
    // The object's 5.7 reaches its DKIM key but not its seal, which keeps priority 0.
    EXPECT_EQ(seal.priority, 0);

    // nothing is cached: the same record read again attaches the keys again
    ASSERT_TRUE(Email::DkimKeys(dkim).applyto(&message, "mta.example.org"));
    // One key of the settings plus three from each of the two runs: 1 + 3 + 3 = 7. Keys already
    // present are neither replaced nor merged.
    EXPECT_EQ(message.dkimKeys.size(), 7u);
}
