// The DNS check of the settings' keys against a scripted name server on 127.0.12.2, with keys made at test time:
// which records confirm a key and with which algorithm, the errors, checks that run together, and reloads.
#include "../foundation/toolbox/tempdir.h"
#include "dkim/cache.h"
#include "dkim/settingsdatabase.h"
#include "dns/context.h"
#include "fixtures/pythonserver.h"
#include "fixtures/systemfiles.h"
#include "foundation/filter/child.h"
#include "mime/object.h"
#include "openssl/publickey.h"
#include "sql/rows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using Norvander::Logging::warning;

namespace
{

// Used twice in NameServer::SetUp: as the address the scripted server is started with and as the
// nameserver line of the installed resolver settings. Both must name the same address, or the
// lookups would not reach the script.
const char *const address = "127.0.12.2";

/// Removed with the binary's other statics at exit, after the environment has stopped the server.
const TempDir &directory()
{
    static const TempDir made;
    return made;
}

// The server gets this path once, at start, and publish() replaces the file under it later, so a
// test can change the zone without a restart.
std::string zonefile()
{
    return directory().path("zone.json");
}

// Handed to the server at start and read back by queries(), which expects one asked name per line.
std::string logfile()
{
    return directory().path("queries.log");
}

class NameServer : public ::testing::Environment
{
public:
    // Runs once before the first test. The server is started first, so a failure to start is
    // reported before the resolver settings are replaced.
    void SetUp() override
    {
        _pid = Fixtures::startPython(KESTROM_SOURCE_DIR "/tests/fixtures/dkimsettingsdns.py",
                                     {address, std::to_string(getpid()), zonefile(), logfile()},
                                     std::string("the scripted DNS server did not start on ") + address +
                                         " (python3-dnspython, root?)");
        // With a time-out of 2 s and a single attempt, a silent name costs about 2 s. The 4 s
        // bound in RecordsDecideUsabilityAndAlgorithm rests on these numbers, so change them
        // together.
        Fixtures::SystemFiles::install(std::string("nameserver ") + address + "\noptions timeout:2 attempts:1\n",
                                       "127.0.0.1 localhost\n");
    }
    void TearDown() override { Fixtures::stopPython(_pid); }

private:
    pid_t _pid = -1;
};

// The initializer runs before main, so the environment is registered by the time the tests start.
// GoogleTest takes ownership of the object and deletes it; nothing here may do so.
const auto *environment = ::testing::AddGlobalTestEnvironment(new NameServer);

// kept to the end of the process: the OpenSSL bindings go before function statics are destroyed
const Norvander::OpenSSL::PrivateKey &signing()
{
    // Made on first use and then shared by all tests, so the cost of generating a 2048 bit key is
    // paid once per process.
    static const auto *made = new Norvander::OpenSSL::PrivateKey(2048);
    return *made;
}
// A second key that never matches signing(). Publishing its public half for a row that holds
// signing() produces the mismatch cases.
const Norvander::OpenSSL::PrivateKey &other()
{
    static const auto *made = new Norvander::OpenSSL::PrivateKey(1024);
    return *made;
}

/// The base64 body of the key's public half, as a record's p= carries it.
std::string body(const Norvander::OpenSSL::PrivateKey &key)
{
    std::string pem = Norvander::OpenSSL::PublicKey(key).pem(), result;
    std::istringstream lines(pem);
    // Joins the PEM lines without their line ends and drops the armour, which starts with five
    // dashes. Base64 has no dash, so no line of the key itself is lost: "-----BEGIN...", "MIIB",
    // "AQAB", "-----END..." gives "MIIBAQAB".
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("-----", 0) != 0) result += line;
    return result;
}

// Escapes only quotes and backslashes, so a"b becomes "a\"b" with the outer quotes. Texts must not
// hold control characters, which JSON forbids unescaped in strings.
std::string json(const std::string &text)
{
    std::string result = "\"";
    for (char c : text)
        result += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return result + "\"";
}

/// Each selector of example.org with its TXT texts, or "servfail" / "silent" as a single bare entry.
void publish(const std::map<std::string, std::vector<std::string>> &zone)
{
    // Written beside the real file and renamed over it at the end, so a reader sees either the old
    // zone or the whole new one. Each call replaces the entire zone; names from an earlier call
    // are gone unless they are listed again.
    std::ofstream file(zonefile() + ".new");
    file << "{";
    bool first = true;
    for (const auto &[selector, texts] : zone)
    {
        file << (first ? "" : ", ") << json(selector + "._domainkey.example.org.") << ": ";
        first = false;
        // A bare string tells the server how to misbehave, while an array holds TXT texts. An
        // empty vector therefore yields [], a name that exists without TXT records, which differs
        // from a name left out of the map: the first is reported as "No records of this type", the
        // second as NXDOMAIN.
        if (texts.size() == 1 && (texts[0] == "servfail" || texts[0] == "silent"))
        {
            file << json(texts[0]);
            continue;
        }
        file << "[";
        for (size_t i = 0; i < texts.size(); ++i)
            file << (i ? ", " : "") << json(texts[i]);
        file << "]";
    }
    file << "}";
    // Flushes the buffered text before the rename; otherwise the server could read a truncated
    // zone.
    file.close();
    rename((zonefile() + ".new").c_str(), zonefile().c_str());
}

// Counts whole-line matches over the log so far, including questions from earlier tests. Compare
// against a count taken beforehand, unless the selector is known to be new. A log that cannot be
// opened counts as 0.
size_t queries(const std::string &selector)
{
    std::ifstream file(logfile());
    size_t count = 0;
    for (std::string line; std::getline(file, line);)
        if (line == selector + "._domainkey.example.org.") ++count;
    return count;
}

class DkimDns : public DkimTest::SettingsDatabase
{
protected:
    /// A key of example.org under the selector, checked against DNS.
    void checked(int id, const char *selector, std::vector<std::pair<const char *, const char *>> more = {})
    {
        // The list is taken by value so that these entries can be added to it. The row's private
        // key is always signing(), so the published record alone decides whether the check
        // succeeds.
        more.emplace_back("selector", selector);
        more.emplace_back("enforce", "0");
        key(id, "example.org", more, signing().pem().c_str());
    }
};

TEST_F(DkimDns, RecordsDecideUsabilityAndAlgorithm)
{
    const std::string p = "v=DKIM1; k=rsa; p=" + body(signing());
    // The expected algorithms follow one pattern: rsa-sha1 where every record of the name lists
    // sha1 in h=, rsa-sha256 as soon as one does not. So "twoh" gives rsa-sha1, but "oneh", whose
    // second record has no h=, gives rsa-sha256. "revoked" stays unusable although a good record
    // follows the empty p=. There are two silent names so that waiting for them in turn would show
    // in the elapsed time.
    publish({
        {"sha1", {p + "; h=sha1"}},
        {"sha256", {"v=DKIM1; h=sha256; p=" + body(signing())}},
        {"hempty", {p + "; h="}},
        {"habsent", {p}},
        {"both", {p + "; h=sha1:sha256"}},
        {"twoh", {p + "; h=sha1", p + "; h=sha1:sha256"}},
        {"oneh", {p + "; h=sha1", p}},
        {"revoked", {"v=DKIM1; p=", p}},
        {"other", {"v=DKIM1; p=" + body(other()), "v=spf1 -all"}},
        {"none", {}},
        {"servfail", {"servfail"}},
        {"silent", {"silent"}},
        {"quiet", {"silent"}},
    });
    struct Case
    {
        const char *selector;
        bool usable;
        const char *algorithm;
        const char *warning; // the text after the domain, "" for none, "*" for the key library's own
    };
    // "nxdomain" is deliberately not in the zone above. The algorithm is not compared for unusable
    // keys.
    const Case cases[] = {
        {"sha1", true, "rsa-sha1", ""},
        {"sha256", true, "rsa-sha256", ""},
        {"hempty", true, "rsa-sha256", ""},
        {"habsent", true, "rsa-sha256", ""},
        {"both", true, "rsa-sha1", ""},
        {"twoh", true, "rsa-sha1", ""},
        {"oneh", true, "rsa-sha256", ""},
        {"revoked", false, "", "*"},
        {"other", false, "", "Private key does not match public key in DNS"},
        {"none", false, "", "No records of this type"},
        {"nxdomain", false, "", "rcode 3 (NXDOMAIN): Non-Existent Domain"},
        {"servfail", false, "", "rcode 2 (SERVFAIL): Server Failure"},
        {"silent", false, "", "DNS request timeout"},
        {"quiet", false, "", "DNS request timeout"},
    };
    // Ids follow the order of the table, and the loop further down counts the same way to find
    // each key again. Every row says sha1, so an rsa-sha256 result can only come from DNS.
    int id = 1;
    for (const auto &c : cases)
        checked(id++, c.selector, {{"algorithm", "sha1"}});

    DKIM::Keys keys;
    auto started = std::chrono::steady_clock::now();
    // There is no earlier key set to take results from, so each row is looked up.
    keys.initialize(db.get(), nullptr);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // two time-outs one after the other take at least 4 s; anything below is one, however loaded the machine
    EXPECT_LT(seconds, 4.0) << "two silent names cost one time-out of 2 s, not two";

    auto warnings = lines.starting("Error for DKIM key for ", warning);
    id = 1;
    for (const auto &c : cases)
    {
        const DKIM::Key *key = keys.find(static_cast<uint64_t>(id++));
        // A key that failed its check is still in the set, only marked unusable.
        ASSERT_NE(key, nullptr) << c.selector;
        EXPECT_EQ(key->usable, c.usable) << c.selector;
        if (c.usable)
        {
            EXPECT_EQ(key->signing().algorithm(), c.algorithm) << c.selector;
        }
        // An absolute count: these selectors must not have been asked for earlier in the log. It
        // also shows that a time-out is not followed by a second question.
        EXPECT_EQ(queries(c.selector), 1u) << c.selector;
    }
    std::ostringstream all;
    for (const auto &line : warnings)
        all << line << "\n";
    // One warning for each unusable case: revoked, other, none, nxdomain, servfail, silent and
    // quiet.
    EXPECT_EQ(warnings.size(), 7u) << all.str();
    for (const auto &c : cases)
    {
        // The warnings name the domain but not the selector, so "silent" and "quiet" find the same
        // line here. Only the count of 7 above notices if one of them is missing.
        if (*c.warning == '\0' || *c.warning == '*') continue;
        EXPECT_NE(all.str().find(std::string("Error for DKIM key for example.org: ") + c.warning + "\n"),
                  std::string::npos)
            << c.selector << "\n"
            << all.str();
    }
}

TEST_F(DkimDns, UnchangedRowsAreNotAskedAgain)
{
    const std::string p = "v=DKIM1; k=rsa; p=" + body(signing());
    publish({{"keep", {p + "; h=sha1"}}, {"change", {p}}, {"lost", {"v=DKIM1; p=" + body(other())}}});
    checked(1, "keep");
    checked(2, "change");
    checked(3, "lost");
    // "forced" is not in the published zone, so a lookup would fail and leave the key unusable. It
    // stays usable only because it is not checked.
    key(4, "example.org", {{"selector", "forced"}, {"algorithm", "sha1"}}, other().pem().c_str());
    // The log may already hold questions from other tests, so the expectations below are relative
    // to these counts.
    size_t before[] = {queries("keep"), queries("change"), queries("lost"), queries("forced")};
    DKIM::Keys first;
    first.initialize(db.get(), nullptr);
    EXPECT_EQ(queries("keep"), before[0] + 1);
    EXPECT_EQ(queries("forced"), before[3]) << "an enforced key is not checked";
    EXPECT_TRUE(first.find(4)->usable);
    EXPECT_EQ(first.find(4)->signing().algorithm(), "rsa-sha1") << "from the row";

    // Changes one row between the two loads, in a column that has nothing to do with DNS; the
    // whole row counts, not just the selector or the key.
    exec("update dkim_keys set priority = 3 where id = 2");
    DKIM::Keys second;
    second.initialize(db.get(), &first);
    EXPECT_EQ(queries("keep"), before[0] + 1) << "unchanged row: taken over";
    EXPECT_EQ(queries("lost"), before[2] + 1) << "a failed check is taken over too";
    // Two in total: one question from the first load and one from the second.
    EXPECT_EQ(queries("change"), before[1] + 2) << "a new priority asks again";
    EXPECT_TRUE(second.find(1)->usable);
    EXPECT_EQ(second.find(1)->signing().algorithm(), "rsa-sha1");
    EXPECT_FALSE(second.find(3)->usable);
    EXPECT_TRUE(second.find(2)->usable);
    EXPECT_EQ(second.find(2)->priority, 3);
}

TEST_F(DkimDns, TheConsoleChecksOneKeyAndWaits)
{
    const std::string p = "v=DKIM1; k=rsa; p=" + body(signing());
    publish({{"good", {p + "; h=sha1"}},
             {"none", {}},
             {"servfail", {"servfail"}},
             {"silent", {"silent"}},
             {"other", {"v=DKIM1; p=" + body(other())}}});
    const char *selectors[] = {"good", "none", "servfail", "silent", "other", "nxdomain"};
    // Ids run from 1 in the order of the array, so id 5 is "other" and selectors[id - 1] gives the
    // name back.
    int id = 1;
    for (const char *selector : selectors)
        checked(id++, selector, {{"enforce", "1"}, {"algorithm", "sha1"}});
    Norvander::Dns::Context context;
    // Builds a single key straight from its row, without a DKIM::Keys set. The statement and its
    // rows end with the lambda, while the returned key is used afterwards.
    auto build = [&](int id)
    {
        Norvander::Sql::Statement statement(db.get(),
                                            "select  id,  domain,  selector,  privatekey,  headers,  expire,  "
                                            "enforce,  dkim,  arc,  oversign,  priority,  report,  algorithm,  "
                                            "canonicalization,  enabled from dkim_keys where id = ?");
        statement << std::to_string(id);
        Norvander::Sql::Rows rows(statement);
        return std::make_unique<DKIM::Key>(context, *rows.begin());
    };
    auto good = build(1);
    EXPECT_TRUE(good->usable) << "checked although enforced";
    EXPECT_EQ(good->signing().algorithm(), "rsa-sha1") << "from the records, not the row";
    // A failed lookup still yields a key object, marked unusable. Id 5 is left out because a
    // mismatch throws instead.
    for (int failing : {2, 3, 4, 6})
        EXPECT_FALSE(build(failing)->usable) << selectors[failing - 1];
    try
    {
        build(5);
        ADD_FAILURE() << "a key that DNS does not publish is refused";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "Private key does not match public key in DNS");
    }
    // Compares the full list in order. Each build waits for its answer, so the warnings appear in
    // call order: ids 2, 3, 4, 6, then 5. The mismatch is logged as well as thrown, and the good
    // key logs nothing.
    EXPECT_EQ(
        lines.starting("Error for DKIM key for ", warning),
        (std::vector<std::string>{"Error for DKIM key for example.org: No records of this type",
                                  "Error for DKIM key for example.org: rcode 2 (SERVFAIL): Server Failure",
                                  "Error for DKIM key for example.org: DNS request timeout",
                                  "Error for DKIM key for example.org: rcode 3 (NXDOMAIN): Non-Existent Domain",
                                  "Error for DKIM key for example.org: Private key does not match public key in DNS"}));
}

// Feeds the message to the script and returns what it prints. A non-zero exit throws with the
// script's output, so a missing Python package shows up as a clear test failure and not as a text
// mismatch.
std::string peer(const char *command, const std::string &message)
{
    // python3's email package and dkimpy, looking keys up through the private resolv.conf
    Child::Output output =
        Child::run({"/usr/bin/python3", KESTROM_SOURCE_DIR "/tests/email/emailpeer.py", command}, message);
    if (output.status != 0) throw std::runtime_error("emailpeer.py failed (python3-dkim?): " + output.text);
    return output.text;
}

TEST_F(DkimDns, SelectedKeysSignAndSealForDkimpy)
{
    const std::string p = "v=DKIM1; k=rsa; p=" + body(signing());
    publish({{"own", {p}}, {"everyone", {p}}});
    // X-Missing does not occur in the message below, so the signature must verify although a
    // listed header is absent.
    checked(1, "own",
            {{"priority", "5"},
             {"headers", "X-Missing; List-Id"},
             {"oversign", "1"},
             {"canonicalization", "simple/relaxed"},
             {"arc", "1"}});
    checked(2, "everyone", {{"priority", "10"}, {"expire", "4102444800"}});
    pattern(2, "", "global");
    auto settings = load();
    // Both keys must be loaded before signing, or the results below would say little.
    ASSERT_EQ(settings->keys().all().size(), 2u);
    DKIM::Cache cache;
    cache = settings.get();

    // The sender's domain is written Example.ORG while the key rows say example.org, so choosing
    // the key must ignore case. The Authentication-Results header names the same host that is
    // passed to applyto().
    std::string text = "Authentication-Results: mta.example.org; spf=pass smtp.mailfrom=alice@example.org\r\n"
                       "From: Alice <alice@Example.ORG>\r\nTo: bob@example.net\r\nSubject: keys\r\n"
                       "List-Id: <news.example.org>\r\nContent-Type: text/plain\r\n\r\nHello, Bob.\r\n";
    Norvander::Mime::Object tree(text.data(), text.size());
    MailTest::Probe message(&tree);
    ASSERT_TRUE(cache.applyto(&message, "mta.example.org"));
    std::string out = MailTest::written(*message.object());
    // An exact comparison, so both signatures must be present and verify, with "own" (priority 5)
    // listed before "everyone" (priority 10).
    EXPECT_EQ(peer("verify", out), "example.org own True\nexample.org everyone True\n") << out;
    EXPECT_EQ(peer("arcverify", out), "pass success\n") << out;
    // This value comes from the row of key 1 and the x= below from that of key 2, so each key's
    // own options reach the written message.
    EXPECT_NE(out.find("c=simple/relaxed"), std::string::npos) << out;
    EXPECT_NE(out.find("x=4102444800"), std::string::npos) << out;
}

} // namespace
