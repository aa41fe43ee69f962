// The keys that travel with a message: the signing state, the order of the keys, signing and sealing in object()
// checked by dkimpy, and the tests that find the message's own and other signatures.
#include "mail/probe.h"
#include "mime/arcsealorder.h"
#include "mime/canonicalization.h"
#include "mime/dkimheader.h"
#include "mime/dkimsignature.h"
#include "mime/dkimsignatures.h"
#include "mime/object.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Norvander;
using MailTest::peer;
using MailTest::Probe;
using MailTest::published;
using MailTest::testKey;
using MailTest::written;

namespace
{

// The tests that use this text copy it into a string of their own before parsing. Its
// Authentication-Results field names mx.example.com, the name arcKey() passes too, and the sealing
// tests rely on that single field still being there after each seal.
const char *const plainMessage = "From: Alice <alice@example.com>\r\nTo: bob@example.net\r\nSubject: keys\r\n"
                                 "Authentication-Results: mx.example.com; spf=pass smtp.mailfrom=alice@example.com\r\n"
                                 "Content-Type: text/plain\r\n\r\nHello, Bob.\r\n";

// Keys differ between tests by selector, priority and, if given, domain. The rest is fixed here,
// so a test's outcome depends on the order and the names alone.
Mail::ExtDkimKey dkimKey(const char *selector, int32_t priority, const char *domain = "example.com")
{
    return Mail::ExtDkimKey(testKey(domain, selector), {"x-extra"}, 0, priority, false,
                            Mime::Canonicalization("relaxed/relaxed"));
}

// The default selector is the one most DKIM tests use, so one published example.com/test entry
// serves for checking both kinds of signature.
Mail::ArcKey arcKey(const char *selector = "test")
{
    return Mail::ArcKey(testKey("example.com", selector), "mx.example.com", 0, false);
}

// Values come in header order, topmost field first. Since a new signature is put on top, index 0
// is the latest one and an earlier hop's signature moves down to index 1.
std::vector<std::string> dkimFields(const Mime::Object &tree)
{
    std::vector<std::string> result;
    for (const Mime::Line &line : tree.header.lines)
        if (line.key == "dkim-signature") result.push_back(line.value.string());
    return result;
}

size_t count(const Mime::Object &tree, const char *name)
{
    return tree.header.all(name).size();
}

// Joins the peer's command word and the published keys into one argument list. The left side is
// taken by value, so the caller's vector stays as it was.
std::vector<std::string> operator+(std::vector<std::string> one, const std::vector<std::string> &other)
{
    one.insert(one.end(), other.begin(), other.end());
    return one;
}

// One row of the state table: the message is put into `from`, `event` runs on it, and `to` must be
// the state afterwards.
struct Transition
{
    const char *name;
    Mail::Message::SignState from;
    std::function<void(Probe &)> event;
    Mail::Message::SignState to;
};

// An ARC key, unlike a DKIM key, gives no reason to finish a message again, and a DKIM key must
// not lower Changed to Pending, since Changed also has the message's own signatures made anew.
TEST(SignState, EveryTransition)
{
    using S = Mail::Message;
    const Transition cases[] = {
        {"a setter changes a clean message", S::Clean, [](Probe &m) { m.text("x", 1, false); }, S::Changed},
        {"a setter changes a pending message", S::Pending, [](Probe &m) { m.html("x", 1, false); }, S::Changed},
        {"createText", S::Pending, [](Probe &m) { m.createText(m.makeMultipart("mixed")); }, S::Changed},
        {"makeMultipart", S::Clean, [](Probe &m) { m.makeMultipart("mixed"); }, S::Changed},
        {"a nested alternative", S::Clean,
         [](Probe &m)
         {
             // makeMultipart() marks the message changed by itself, as the row above shows. The
             // state is therefore put back to Clean before the call under test, or the row would
             // pass whatever locateMultipartAlternative() did.
             m.makeMultipart("mixed");
             m.mixed = m.tree;
             m.signState = S::Clean;
             m.locateMultipartAlternative();
         },
         S::Changed},
        {"markChanged", S::Pending, [](Probe &m) { m.markChanged(); }, S::Changed},
        {"a DKIM key makes a clean message pending", S::Clean, [](Probe &m) { m.addDkimKey(dkimKey("test", 1)); },
         S::Pending},
        {"a DKIM key leaves a changed message changed", S::Changed, [](Probe &m) { m.addDkimKey(dkimKey("test", 1)); },
         S::Changed},
        {"an ARC key changes nothing", S::Clean, [](Probe &m) { m.addArcKey(arcKey()); }, S::Clean},
        {"an ARC key leaves pending", S::Pending, [](Probe &m) { m.addArcKey(arcKey()); }, S::Pending},
        {"object() finishes a changed message", S::Changed, [](Probe &m) { m.object(); }, S::Clean},
        {"object() finishes a pending message", S::Pending, [](Probe &m) { m.object(); }, S::Clean},
        {"fix of a sendable message changes nothing", S::Clean, [](Probe &m) { m.fix(Mime::Capabilities::standard()); },
         S::Clean},
    };
    for (const Transition &c : cases)
    {
        // Text, tree and message are made anew for each row, so no event sees what an earlier one
        // did. They are declared in the order they depend on each other and destroyed in reverse.
        std::string text = plainMessage;
        Mime::Object tree(text.data(), text.size());
        Probe message(&tree);
        // Set directly, after the constructor, so that a row can start in a state without the
        // calls that normally lead there.
        message.signState = c.from;
        c.event(message);
        EXPECT_EQ(message.signState, c.to) << c.name;
    }
}

TEST(Signing, KeysSignInPriorityOrderAndDkimpyVerifiesEach)
{
    std::string text = plainMessage;
    Mime::Object tree(text.data(), text.size());
    Probe message(&tree);
    // Traced: "test" (5) stands alone; "test2" (10) goes ahead of it; "third" (5) goes behind
    // "test2" but ahead of its equal "test". The list is then test2, third, test.
    message.addDkimKey(dkimKey("test", 5));
    message.addDkimKey(dkimKey("test2", 10));
    message.addDkimKey(dkimKey("third", 5));
    std::vector<std::string> order;
    for (const Mail::ExtDkimKey &key : message.dkimKeys)
        order.push_back(key.selector());
    EXPECT_EQ(order, (std::vector<std::string>{"test2", "third", "test"})) << "equal priorities: the later first";

    // Adding the first key has moved the message from Clean to Pending, so this call has
    // signatures to make.
    message.object();
    std::string out = written(tree);
    auto keys = published({{"example.com", "test"}, {"example.com", "test2"}, {"example.com", "third"}});
    EXPECT_EQ(peer(std::vector<std::string>{"verify"} + keys, out),
              "example.com test True\nexample.com third True\nexample.com test2 True\n")
        << "signed in list order, each on top: the last key's field first\n"
        << out;

    // nothing changed since: a second call adds nothing
    EXPECT_EQ(message.signState, Mail::Message::Clean);
    message.object();
    EXPECT_EQ(written(tree), out);
}

TEST(Signing, AfterAChangeOwnSignaturesAreMadeAgainAndOthersKept)
{
    // an earlier hop's signature of another domain, then ours
    std::string text = plainMessage;
    // The relay signs through a tree of its own, and the result is written out and parsed again
    // below. Our message thus meets that signature as received text, not as something it made.
    Mime::Object upstream(text.data(), text.size());
    // Without the relay's signature the index used for `foreign` below would not exist, so a
    // failure has to end the test here.
    ASSERT_TRUE(Mime::sign(upstream, Mime::Capabilities::standard(), testKey("relay.example", "test"),
                           std::vector<std::string>{}, 0, false, Mime::Canonicalization("relaxed")));
    std::string relayed = written(upstream);
    Mime::Object tree(relayed.data(), relayed.size());
    Probe message(&tree);
    message.addDkimKey(dkimKey("test", 1));
    message.object();
    ASSERT_EQ(dkimFields(tree).size(), 2u);
    // Ours was put on top at index 0, which leaves the relay's at index 1.
    std::string foreign = dkimFields(tree)[1];

    // the message record edits the header itself and says so
    tree.header.set("Subject", "changed subject");
    // The edit went straight to the header, past the setters that would have noted it. Without
    // this call the state would stay Clean and object() would leave the signature over the old
    // subject in place.
    message.markChanged();
    message.object();
    std::vector<std::string> fields = dkimFields(tree);
    // Still two: our old signature is taken off before the new one is made. Were it only added to,
    // there would be three.
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1], foreign) << "another domain's signature stays as it was";
    auto keys = published({{"example.com", "test"}, {"relay.example", "test"}});
    EXPECT_EQ(peer(std::vector<std::string>{"verify"} + keys, written(tree)),
              "example.com test True\nrelay.example test False\n")
        << "ours covers the new subject; the relay's no longer holds";
}

TEST(Signing, AnExistingSignatureOfTheKeyIsNotMadeTwice)
{
    // a signature with the key's domain and selector in other cases counts as the key's
    std::string text = std::string("DKIM-Signature: v=1; a=rsa-sha256; d=EXAMPLE.com; s=TeSt; h=from; bh=aGVsbG8=; "
                                   "b=aGVsbG8=\r\n") +
                       plainMessage;
    Mime::Object tree(text.data(), text.size());
    Probe message(&tree);
    // Taken after the message has wrapped the tree, so that only what object() does can make a
    // difference.
    std::string wrapped = written(tree);
    // The key makes the message Pending, not Changed. In that state a signature already there for
    // the key is enough; only a change would have it replaced.
    message.addDkimKey(dkimKey("test", 1));
    message.object();
    EXPECT_EQ(dkimFields(tree).size(), 1u);
    EXPECT_EQ(written(tree), wrapped);
}

// Adding an ARC key leaves the state Clean, so object() has nothing to finish, and the first
// comparison expects the very same text.
TEST(Sealing, AnArcKeyAloneLeavesACleanMessageUnsealed)
{
    std::string text = plainMessage;
    Mime::Object tree(text.data(), text.size());
    Probe message(&tree);
    std::string wrapped = written(tree);
    message.addArcKey(arcKey());
    message.object();
    EXPECT_EQ(written(tree), wrapped);

    // a change seals; a further change takes our set off and seals again over the same results
    auto keys = published({{"example.com", "test"}});
    // Round 0 makes the first set, round 1 has to replace it. A count of one seal together with
    // i=1 in the peer's answer shows that the second set did not go on top of the first as i=2.
    for (int round = 0; round < 2; ++round)
    {
        message.markChanged();
        message.object();
        EXPECT_EQ(count(tree, "arc-seal"), 1u) << round;
        EXPECT_EQ(count(tree, "authentication-results"), 1u) << round;
        EXPECT_EQ(peer(std::vector<std::string>{"arcverify"} + keys, written(tree)),
                  "pass success\ni=1 ams=True as=True\n")
            << round;
    }
    // A chain's first set carries cv=none. Finding it after the second round shows that our former
    // set was not counted as an earlier link.
    EXPECT_NE(tree.header.get("arc-seal").string().find("cv=none"), std::string::npos);
}

TEST(Sealing, DkimSignsBeforeArcSeals)
{
    std::string text = plainMessage;
    Mime::Object tree(text.data(), text.size());
    Probe message(&tree);
    // The ARC key is added first on purpose of the check: the order of signing must not follow the
    // order of adding. It is the DKIM key that makes the message Pending, and with that the seal
    // is made too.
    message.addArcKey(arcKey());
    message.addDkimKey(dkimKey("test2", 1));
    message.object();
    // Guards the indexes below: three fields of the ARC set and one DKIM signature. As new fields
    // go on top, the signature's place under the set shows that it was made earlier.
    ASSERT_GE(tree.header.size(), 4u);
    EXPECT_TRUE(tree.header.lines[0].key == "arc-seal");
    EXPECT_TRUE(tree.header.lines[3].key == "dkim-signature") << "the seal's message signature covers it";
    auto keys = published({{"example.com", "test"}, {"example.com", "test2"}});
    EXPECT_EQ(peer(std::vector<std::string>{"arcverify"} + keys, written(tree)),
              "pass success\ni=1 ams=True as=True\n");
    EXPECT_EQ(peer(std::vector<std::string>{"verify"} + keys, written(tree)), "example.com test2 True\n");
}

// A row for both lookups: `expected` holds for the search through all signatures and for the test
// of the single line.
struct Found
{
    const char *name;
    std::string field; // the DKIM-Signature value
    bool expected;
};

TEST(Contains, SignaturesAndSealsOfAKey)
{
    // Makes each signature complete, so that only d= and s= can decide a row.
    const std::string tags = "; h=from; bh=aGVsbG8=; b=aGVsbG8=";
    // The last row has a label of 70 letters where DNS allows 63. Such a domain must count as no
    // match instead of ending the search with an exception.
    const Found dkim[] = {
        {"same domain and selector", "v=1; a=rsa-sha256; d=example.com; s=test" + tags, true},
        {"domain and selector in other cases", "v=1; a=rsa-sha256; d=EXAMPLE.COM; s=TEST" + tags, true},
        {"another selector", "v=1; a=rsa-sha256; d=example.com; s=test2" + tags, false},
        {"another domain", "v=1; a=rsa-sha256; d=example.org; s=test" + tags, false},
        {"a d= that is no host name", "v=1; a=rsa-sha256; d=" + std::string(70, 'a') + ".com; s=test" + tags, false},
    };
    Probe message;
    message.addDkimKey(dkimKey("test", 1));
    for (const Found &c : dkim)
    {
        std::string text = "DKIM-Signature: " + c.field + "\r\nFrom: a@example.com\r\n\r\nbody\r\n";
        Mime::Object tree(text.data(), text.size());
        Mime::DkimSignatures signatures(tree);
        // Two ways to the same answer: this one looks for a given key among the message's
        // signatures, the next asks whether one header line belongs to any key the message holds.
        EXPECT_EQ(message.containssignature(signatures, message.dkimKeys.front()), c.expected) << c.name;
        EXPECT_EQ(message.containskey(tree.header.lines.front()), c.expected) << c.name;
    }
    auto line = [](const char *text) { return Mime::Line(text); };
    // The field name matches in any case, but as a whole: the X- name below must not match. The
    // joined string is a temporary that lives until the end of the full expression, which covers
    // the call.
    EXPECT_TRUE(message.containskey(
        line(("dkim-SIGNATURE: v=1; a=rsa-sha256; d=example.com; s=test" + tags + "\r\n").c_str())));
    EXPECT_FALSE(message.containskey(
        line(("X-DKIM-Signature: v=1; a=rsa-sha256; d=example.com; s=test" + tags + "\r\n").c_str())));
    EXPECT_FALSE(message.containskey(line("DKIM-Signature: d=example.com; s=test\r\n"))) << "an incomplete signature";

    const std::string results =
        "ARC-Authentication-Results: i=1; mx.example.com; spf=pass smtp.mailfrom=a@example.com\r\n";
    const std::string seal = "ARC-Seal: i=1; a=rsa-sha256; cv=none; d=example.com; s=test; t=1; b=aGVsbG8=\r\n";
    // The domain is in capitals here and in small letters in the seal, so each match also shows
    // that its case does not count.
    auto signature = [](const std::string &selector, bool hash)
    {
        return "ARC-Message-Signature: i=1; a=rsa-sha256; c=relaxed/relaxed; d=EXAMPLE.com; s=" + selector +
               "; h=from; " + (hash ? "bh=aGVsbG8=; " : "") + "b=aGVsbG8=\r\n";
    };
    // The seal names selector "test" in all rows; what varies is the message signature, by its
    // selector or by the lack of bh=. Unlike in the DKIM rows, a selector in another case is a
    // different one.
    struct Sealed
    {
        const char *name;
        const char *selector;
        bool hash, expected;
    } arc[] = {
        {"same selector, domain in another case", "test", true, true},
        {"the selector in another case", "Test", true, false},
        {"a message signature without bh", "test", false, false},
    };
    Mail::ArcKey key = arcKey();
    for (const Sealed &c : arc)
    {
        // Seal, signature, results: this order puts the message signature at index 1, where it is
        // replaced below.
        std::string text = seal + signature(c.selector, true) + results + "From: a@example.com\r\n\r\nbody\r\n";
        Mime::Object tree(text.data(), text.size());
        Mime::ArcSealOrder order(tree.header);
        // a chain with such a line cannot be ordered at all; the test must pass over it all the same
        std::string incomplete = signature(c.selector, false);
        if (!c.hash) tree.header.lines[1].set(incomplete.c_str());
        EXPECT_EQ(message.containssignature(order, key), c.expected) << c.name;
    }
}

} // namespace
