// A record's keys signing and sealing a message end to end: object() output verified by dkimpy, which fetches the
// keys from the scripted name server on 127.0.12.1.
#include "email/dkimkeys.h"
#include "email/keyobjects.h"
#include "foundation/filter/child.h"
#include "foundation/json/value.h"
#include "mail/probe.h"
#include "mime/canonicalization.h"
#include "mime/capabilities.h"
#include "mime/dkimheader.h"
#include "mime/dkimkey.h"
#include "mime/dkimserver.h"
#include "mime/object.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using MailTest::Probe;
using MailTest::written;
using Norvander::JSON::Value;
namespace Mime = Norvander::Mime;

namespace
{
// Registered during static initialisation, before the tests run; GoogleTest takes ownership, so
// nothing here deletes it. A selector or domain used by a new test needs its name in this list, or
// dkimpy finds no key for it.
const auto *environment = ::testing::AddGlobalTestEnvironment(new DkimServer(
    "127.0.12.1", {"first._domainkey.example.com", "second._domainkey.example.com", "ten._domainkey.example.com",
                   "seal._domainkey.example.com", "test._domainkey.relay.example.org"}));

const char *const plain = "Authentication-Results: mta.example.org; spf=pass smtp.mailfrom=alice@example.com\r\n"
                          "From: Alice <alice@example.com>\r\nTo: bob@example.net\r\nSubject: keys\r\n"
                          "Content-Type: text/plain\r\n\r\nHello, Bob.\r\n";

// members is spliced into the JSON text as it stands, so a non-empty one starts with its own
// comma. The keys made here share one private key and differ by selector.
Value keyObject(const char *selector, const char *members = "")
{
    return EmailTest::keyObject(selector, DkimServer::key().pem(), members);
}

// A signature that does not verify is part of the peer's text, as "False", and does not make it
// throw; the exception is for a peer that could not do its work.
std::string peer(const char *command, const std::string &message)
{
    Child::Output output =
        Child::run({"/usr/bin/python3", KESTROM_SOURCE_DIR "/tests/email/emailpeer.py", command}, message);
    if (output.status != 0) throw std::runtime_error("emailpeer.py failed (python3-dkim?): " + output.text);
    return output.text;
}

size_t count(const Mime::Object &tree, const char *name)
{
    return tree.header.all(name).size();
}
} // namespace

TEST(Signing, PrioritiesSignInOrderAndDkimpyVerifiesOverDns)
{
    std::string text = plain;
    Mime::Object tree(text.data(), text.size());
    Probe message(&tree);
    // The priorities are given as 5, 10, 5, out of order. "second" also signs X-Missing, a field
    // the message lacks, and must still verify. "seal" is for ARC alone, so it has no line in the
    // "verify" result and is checked by "arcverify".
    Value dkim =
        EmailTest::array({keyObject("first", R"(, "priority": 5)"), keyObject("ten", R"(, "priority": 10)"),
                          keyObject("second", R"(, "priority": 5, "headers": ["X-Missing"], "oversign": true)"),
                          keyObject("seal", R"(, "protocols": ["arc"])")});
    ASSERT_TRUE(Email::DkimKeys(dkim).applyto(&message, "mta.example.org"));
    std::string out = written(*message.object());
    // each signature goes on top, so the first to sign ends up lowest
    EXPECT_EQ(peer("verify", out), "example.com first True\nexample.com second True\nexample.com ten True\n") << out;
    EXPECT_EQ(peer("arcverify", out), "pass success\n") << out;

    // nothing changed since: a second call adds nothing
    message.object();
    EXPECT_EQ(written(tree), out);
}

TEST(Signing, AfterMarkChangedOwnSignaturesAreMadeAgainAndForeignOnesKept)
{
    // an earlier hop's signature of another domain
    std::string text = plain;
    Mime::Object upstream(text.data(), text.size());
    Mime::DkimKey relay(Norvander::Dns::Hostname("relay.example.org"), "test", DkimServer::key().pem().c_str(), nullptr,
                        false);
    ASSERT_TRUE(Mime::sign(upstream, Mime::Capabilities::standard(), relay, std::vector<std::string>{}, 0, false,
                           Mime::Canonicalization("relaxed")));
    // Written out and parsed again, so the relay's signature reaches the next tree as received
    // text and not as something this process made for it.
    std::string relayed = written(upstream);
    Mime::Object tree(relayed.data(), relayed.size());
    Probe message(&tree);
    // The DkimKeys object is gone at the end of this statement, yet object() signs later and once
    // more after markChanged(), so the message itself has to hold what signing needs.
    ASSERT_TRUE(Email::DkimKeys(keyObject("first")).applyto(&message, "mta.example.org"));
    std::string out = written(*message.object());
    EXPECT_EQ(peer("verify", out), "example.com first True\nrelay.example.org test True\n") << out;

    // the record's header edits change the message, and say so
    tree.header.set("Subject", "edited subject");
    // The edit goes straight to the tree, past the message, so it has to be announced before
    // object() is called again.
    message.markChanged();
    out = written(*message.object());
    // Two, not three: the old example.com signature is replaced and not joined by a second one.
    EXPECT_EQ(count(tree, "dkim-signature"), 2u) << out;
    EXPECT_EQ(peer("verify", out), "example.com first True\nrelay.example.org test False\n")
        << "ours is made again over the new subject; the relay's is kept and no longer holds\n"
        << out;
}

TEST(Sealing, AnArcKeyAloneLeavesACleanMessageUnsealed)
{
    std::string text = plain;
    Mime::Object tree(text.data(), text.size());
    Probe message(&tree);
    // The baseline is the tree as written before any key is applied, so the comparison below shows
    // changes made by object() alone.
    std::string wrapped = written(tree);
    ASSERT_TRUE(Email::DkimKeys(keyObject("seal", R"(, "protocols": ["ARC"])")).applyto(&message, "mta.example.org"));
    EXPECT_EQ(written(*message.object()), wrapped) << "ARC keys alone start no signing pass";

    // The same key now takes part: a changed message starts the pass that the ARC key could not
    // start by itself, and gets one seal but no DKIM signature.
    message.markChanged();
    std::string out = written(*message.object());
    EXPECT_EQ(count(tree, "arc-seal"), 1u) << out;
    EXPECT_EQ(count(tree, "dkim-signature"), 0u) << out;
    EXPECT_EQ(peer("arcverify", out), "pass success\n") << out;
    message.object();
    EXPECT_EQ(written(tree), out);
}
