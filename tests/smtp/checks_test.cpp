// The DKIM and ARC lookups of received mail: keys made with openssl for this run and served by unbound on
// 127.0.60.1, a name server on 127.0.60.2 that never answers, messages signed and sealed by dkimpy.
#include "dns/error.h"
#include "dns/resolver.h"
#include "fixtures/smtpcheckservers.h"
#include "mime/arcstatus.h"
#include "mime/dkimsignature.h"
#include "mime/dkimsignatures.h"
#include "mime/object.h"
#include "mime/signaturestatus.h"
#include "mime/verificationcache.h"
#include "network/loop.h"
#include "smtp/arclookup.h"
#include "smtp/dkimlookup.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvander;
using Fixtures::SmtpCheckServers;

namespace
{

// Makes RSA keys, DNS records and signed messages through shell commands, feeds the messages to
// the DKIM and ARC lookups and compares the verdicts that recording handlers receive. The suite's
// set-up has to run first: it fills this directory, which the helper functions share, and hands
// the public keys to the name server. Answers from DNS arrive through the event loop, so a test
// starts its lookups, runs the loop until the handlers have their verdicts, and compares after
// that. The query counts kept for the name server show how often a key was fetched.
std::string directory;

/// The standard output of a shell command; fails the test when it does not succeed.
std::string output(const std::string &command, const std::string &input = "")
{
    // One file serves all calls, each overwriting it, so two commands cannot run at the same time.
    // Passing the input this way leaves a single pipe, and neither side can block on the other's
    // full buffer.
    std::string in = directory + "/input";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the command reads it.
    std::ofstream(in, std::ios::binary) << input;
    // The parentheses give the input to the whole command; without them the redirection would bind
    // to the last part of a pipeline such as openssl | base64.
    FILE *pipe = popen(("(" + command + ") <" + in).c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen failed");
    std::string text;
    char chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        text.append(chunk, got);
    if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
    return text;
}

/// An unbound TXT line publishing the key file's public half, its text split into strings DNS can carry.
std::string record(const std::string &name, const std::string &key, const std::string &tags = "")
{
    std::string p =
        output("openssl rsa -in " + directory + "/" + key + ".pem -pubout -outform DER 2>/dev/null | base64 -w0");
    std::string text = "v=DKIM1; k=rsa; " + tags + "p=" + p, strings;
    // A DNS character string holds at most 255 bytes. A 2048-bit key gives 392 characters of
    // base64, 410 with the 18 of the shortest tags before it, hence strings of 200, 200 and 10.
    for (size_t at = 0; at < text.size(); at += 200)
        strings += " \"" + text.substr(at, 200) + "\"";
    return "  local-data: '" + name + " 60 IN TXT" + strings + "'\n";
}

const char *const message = "From: Alice <alice@example.test>\r\nTo: bob@example.net\r\nSubject: checks\r\n\r\n"
                            "The body that the signatures cover.\r\n";

// Signs with the key "one" whatever the selector is, so a selector that publishes another key
// gives a signature that cannot verify. An empty identity is left out of the command instead of
// passed as an empty argument.
std::string dkim(const std::string &domain, const std::string &selector, const std::string &identity = "")
{
    return output("/usr/bin/python3 " KESTROM_SOURCE_DIR "/tests/smtp/signer.py dkim " + directory + "/one.pem '" +
                      domain + "' '" + selector + "'" + (identity.empty() ? "" : " '" + identity + "'"),
                  message);
}

/// One ARC set per hop, "domain:selector:service"; every hop signs with the key "one".
std::string arc(const std::vector<std::string> &hops)
{
    std::string command = "/usr/bin/python3 " KESTROM_SOURCE_DIR "/tests/smtp/signer.py arc " + directory + "/one.pem";
    // The order matters: the first hop becomes instance 1, which the case with a broken first hop
    // relies on.
    for (const std::string &hop : hops)
        command += " '" + hop + "'";
    return output(command, message);
}

class ChecksTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        char path[] = "/tmp/kestrom-smtp-keys-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        directory = path;
        for (const char *key : {"one", "two"})
            output("openssl genrsa -out " + directory + "/" + key + ".pem 2048 2>/dev/null");
        // "broken" publishes another key than the one that signs with it
        SmtpCheckServers::dns(
            record("sel._domainkey.example.test", "one") + record("strict._domainkey.example.test", "one", "t=s; ") +
            record("broken._domainkey.example.test", "two") + record("a.b._domainkey.xn--bcher-kva.test", "one"));
    }
    static void TearDownTestSuite()
    {
        if (system(("rm -rf " + directory).c_str()) != 0) perror("rm");
    }

    /// A resolver asking only the given server, quickly.
    std::unique_ptr<Dns::Resolver> resolver(const char *server)
    {
        auto made = std::make_unique<Dns::Resolver>(&loop, false);
        made->nameserver(DNS::Ip(server));
        // The server that stays silent costs one wait of 0.3 seconds, far below the 10 seconds a
        // test gives its loop.
        made->timeout(0.3);
        made->attempts(1);
        return made;
    }

    Testing::Loop loop;
};

/// Every DKIM verdict, by the signature it judged.
class DkimVerdicts : public Smtp::DkimHandler
{
public:
    void onResolved(const Mime::DkimStatus &status) override
    {
        verdicts[status.signature] =
            std::string(status.status) + (status.reason ? std::string(" ") + status.reason : "");
    }
    std::map<const Mime::DkimSignature *, std::string> verdicts;
};

TEST_F(ChecksTest, DkimIdentitiesKeysAndTimeouts)
{
    auto unbound = resolver(SmtpCheckServers::unbound);
    auto silent = resolver(SmtpCheckServers::silent);
    // badexample.test ends with the letters of example.test but without a dot before them, so a
    // plain comparison of endings would accept it. With t=s in the key record a subdomain is
    // refused as well and only d= itself is left.
    struct Case
    {
        const char *what, *domain, *selector, *identity;
        bool silent;
        std::string expected;
    } cases[] = {
        {"an identity in a subdomain of d=", "example.test", "sel", "@mail.example.test", false, "pass"},
        {"an identity equal to d=", "example.test", "sel", "user@example.test", false, "pass"},
        {"no identity: judged as @ and d=", "example.test", "sel", "", false, "pass"},
        {"an identity that merely ends with the letters of d=", "example.test", "sel", "@badexample.test", false,
         "permerror Invalid AUID"},
        {"t=s: a subdomain is refused", "example.test", "strict", "@mail.example.test", false,
         "permerror Invalid AUID"},
        {"t=s: d= itself", "example.test", "strict", "@example.test", false, "pass"},
        {"t=s: no identity", "example.test", "strict", "", false, "pass"},
        {"an international d= and a selector with dots", "xn--bcher-kva.test", "a.b", "", false, "pass"},
        {"the wrong key", "example.test", "broken", "", false, "fail Header hash does not match"},
        {"no key", "example.test", "absent", "", false, "permerror rcode 3 (NXDOMAIN): Non-Existent Domain"},
        {"no answer", "example.test", "sel", "", true, "temperror DNS request timeout"},
    };
    // All texts are made before the first object is given a pointer into one, so that the vector
    // no longer grows and moves them.
    std::vector<std::string> texts;
    for (const Case &c : cases)
        texts.push_back(dkim(c.domain, c.selector, c.identity ? c.identity : ""));
    // Held by pointer so that their addresses stay the same while the vectors grow. Declared in
    // this order they are destroyed in reverse, the caches before the signatures and objects they
    // were built from.
    std::vector<std::unique_ptr<Mime::Object>> objects;
    std::vector<std::unique_ptr<Mime::DkimSignatures>> signatures;
    std::vector<std::unique_ptr<Mime::VerificationCache>> caches;
    DkimVerdicts handler;
    // all at once, so the one that times out runs beside the others
    for (size_t k = 0; k < texts.size(); ++k)
    {
        objects.push_back(std::make_unique<Mime::Object>(texts[k].data(), texts[k].size()));
        signatures.push_back(std::make_unique<Mime::DkimSignatures>(*objects.back()));
        ASSERT_EQ(signatures.back()->signatures.size(), 1u) << cases[k].what;
        caches.push_back(std::make_unique<Mime::VerificationCache>(*objects.back(), signatures.back().get()));
        (new Smtp::DkimLookup(&handler, *caches.back(), *signatures.back()->signatures[0]))
            ->start(cases[k].silent ? silent.get() : unbound.get());
    }
    // A DKIM verdict has to wait for the loop in each case, unlike an ARC verdict, which may come
    // inside start().
    EXPECT_TRUE(handler.verdicts.empty()) << "reported inside the call";
    loop.runUntil([&] { return handler.verdicts.size() == texts.size(); }, 10);
    // A verdict still missing after the 10 seconds appears as an empty string through operator[]
    // and fails under the name of its case.
    for (size_t k = 0; k < texts.size(); ++k)
        EXPECT_EQ(handler.verdicts[signatures[k]->signatures[0].get()], cases[k].expected) << cases[k].what;
}

/// The one ARC verdict of a lookup.
class ArcVerdict : public Smtp::ArcHandler
{
public:
    void onResolved(const Mime::ArcStatus &status) override
    {
        ++count;
        verdict = std::string(status.status) + (status.reason.empty() ? "" : " " + status.reason) +
                  (status.temporary ? " (temporary)" : "");
    }
    // Counts the calls, since a second verdict would overwrite the first unseen.
    int count = 0;
    std::string verdict;
};

/// The text with every occurrence of `from` replaced.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty: it would be found at every position and the loop
    // would not end.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

/// The text without the header field of that name (with its folded lines).
std::string without(const std::string &text, const std::string &name)
{
    size_t at = text.find(name + ":");
    if (at == std::string::npos) return text;
    // Each pass of the loop moves to the start of the next line, and a space or tab there marks a
    // folded line of the same field. In "A: x\r\n y\r\nB:" `end` becomes 6, a space, then 10, the
    // B, where it stops.
    size_t end = at;
    do
        end = text.find("\r\n", end) + 2;
    while (text[end] == ' ' || text[end] == '\t');
    return text.substr(0, at) + text.substr(end);
}

TEST_F(ChecksTest, ArcChains)
{
    auto unbound = resolver(SmtpCheckServers::unbound);
    auto silent = resolver(SmtpCheckServers::silent);
    const std::string one = arc({"example.test:sel:one.example"});
    const std::string two = arc({"example.test:sel:one.example", "example.test:sel:two.example"});
    // Occurs in the three header fields of the set, so replacing it renumbers the whole set
    // consistently.
    const std::string set = "i=1;";
    struct Case
    {
        const char *what;
        std::string text;
        bool silent;
        std::string expected;
        bool immediate; // reported inside start(): no key was looked up
    } cases[] = {
        {"one valid set", one, false, "pass", false},
        {"two valid sets", two, false, "pass", false},
        {"one set whose seal says cv=pass", replaced(one, "cv=none", "cv=pass"), false,
         "fail Invalid arc-seal hop[1]: invalid cv", true},
        {"seal 2 says cv=fail", replaced(two, "i=2; cv=pass", "i=2; cv=fail"), false,
         "fail Invalid arc-seal hop[2]: invalid cv", true},
        {"instance 0", replaced(one, set, "i=0;"), false,
         "fail Could not determine ordering: arc header contains invalid instance identifier", true},
        {"instance 51, past the most sets there are", replaced(one, set, "i=51;"), false,
         "fail Could not determine ordering: arc header contains invalid instance identifier", true},
        {"a set without its ARC-Authentication-Results", without(one, "ARC-Authentication-Results"), false,
         "fail Could not determine ordering: we miss a header in the arc header set", true},
        {"seal 1 no longer verifies", arc({"example.test:broken:one.example", "example.test:sel:two.example"}), false,
         "fail Invalid arc-seal hop[1]: Header hash does not match", false},
        {"the newest message signature's body hash", one + "a line added on the way\r\n", false,
         "fail Top AMS invalid: Body hash does not match", false},
        {"no ARC at all", message, false, "none", true},
        {"an international d= and a selector with dots",
         arc({"xn--bcher-kva.test:a.b:one.example", "example.test:sel:two.example"}), false, "pass", false},
        {"a key that does not exist", arc({"example.test:absent:one.example"}), false,
         "fail rcode 3 (NXDOMAIN): Non-Existent Domain", false},
        {"no answer", one, true, std::string("fail DNS request timeout") + " (temporary)", false},
    };
    for (const Case &c : cases)
    {
        Mime::Object object(c.text.data(), c.text.size());
        ArcVerdict handler;
        (new Smtp::ArcLookup(c.silent ? silent.get() : unbound.get(), &handler, object))->start();
        // Faults in the structure of the sets, or the lack of any set, are found without DNS and
        // reported at once; a verdict that depends on a key must not come before the loop runs.
        EXPECT_EQ(handler.count, c.immediate ? 1 : 0) << c.what;
        loop.runUntil([&] { return handler.count > 0; }, 10);
        // Leaves time for a wrong second report, which the count below would show, while the
        // handler still exists.
        loop.runFor(0.01);
        EXPECT_EQ(handler.count, 1) << c.what;
        EXPECT_EQ(handler.verdict, c.expected) << c.what;
    }
}

TEST_F(ChecksTest, ArcKeysAreFetchedOncePerDistinctKey)
{
    // One resolver serves all three cases, and still each expects its own query: the sharing is
    // among the signatures of one message, not between messages. Even a single hop has two
    // signatures, the seal and the message signature, under one key.
    auto unbound = resolver(SmtpCheckServers::unbound);
    struct Case
    {
        std::vector<std::string> hops;
        size_t sel, idn;
    } cases[] = {
        {{"example.test:sel:one.example", "example.test:sel:two.example", "example.test:sel:three.example"}, 1, 0},
        {{"xn--bcher-kva.test:a.b:one.example", "example.test:sel:two.example"}, 1, 1},
        {{"example.test:sel:one.example"}, 1, 0},
    };
    for (const Case &c : cases)
    {
        std::string text = arc(c.hops);
        // The server counts over its whole run, so only the difference belongs to this lookup: 5
        // before and 6 after make one query.
        size_t sel = SmtpCheckServers::queries("sel._domainkey.example.test.");
        size_t idn = SmtpCheckServers::queries("a.b._domainkey.xn--bcher-kva.test.");
        Mime::Object object(text.data(), text.size());
        ArcVerdict handler;
        (new Smtp::ArcLookup(unbound.get(), &handler, object))->start();
        loop.runUntil([&] { return handler.count > 0; }, 10);
        EXPECT_EQ(handler.verdict, "pass") << c.hops.size() << " hops";
        EXPECT_EQ(SmtpCheckServers::queries("sel._domainkey.example.test.") - sel, c.sel) << c.hops.size() << " hops";
        EXPECT_EQ(SmtpCheckServers::queries("a.b._domainkey.xn--bcher-kva.test.") - idn, c.idn)
            << c.hops.size() << " hops";
    }
}

} // namespace
