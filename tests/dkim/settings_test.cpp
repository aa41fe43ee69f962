// Keys and patterns of the settings database (SQLite) and the keys a worker's cache attaches to messages.
// Every key here is enforced, so no test asks DNS.
#include "dkim/cache.h"
#include "dkim/settingsdatabase.h"
#include "mime/object.h"
#include "openssl/publickey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Mail = Norvander::Mail;
using DkimTest::pem;
using MailTest::Probe;
using Norvander::Logging::warning;

namespace
{

// Adds to the shared database fixture a way to swap the key table for a looser one, for the tests
// that need rows the real schema would refuse.
class DkimSettings : public DkimTest::SettingsDatabase
{
protected:
    /// dkim_keys without the schema's constraints: NULLs and repeated ids.
    void handMade()
    {
        // Dropping the table takes its rows along, so this has to run before a test inserts any
        // key.
        exec("drop table dkim_keys");
        // No column has a default here, so whatever an insert leaves out is NULL. That is why the
        // rows meant to load name "enabled" themselves.
        exec("create table dkim_keys (id integer, domain text, selector text, privatekey text, headers text, expire "
             "integer, enforce integer, dkim integer, arc integer, oversign integer, priority integer, report "
             "integer, algorithm text, canonicalization text, enabled integer)");
    }
};

// Twelve rows end in three ways: 1 and 2 are disabled and pass silently, 3, 4, 5 and 12 become
// keys, and 6 to 11 each leave one warning. A bad row must not stop the rows after it.
TEST_F(DkimSettings, RowsMakeKeysOrWarnings)
{
    key(1, "a.example", {{"enabled", "0"}});
    key(2, "a.example", {{"enabled", "00"}});
    key(3, "b.example",
        {{"enabled", "false"},
         {"canonicalization", "RELAXED/Relaxed"},
         {"headers", " List-Id ;X-A ,, Y "},
         {"dkim", "0"},
         {"arc", "yes"},
         {"oversign", "-1"},
         {"report", "1"},
         {"priority", "4294967301"},
         {"expire", "-5x"},
         {"algorithm", "SHA1"}});
    key(4, "c.example", {{"enforce", " 1"}, {"canonicalization", "simple"}, {"algorithm", "rsa-sha1"}});
    key(5, "d.example", {{"canonicalization", "relaxed"}});
    key(6, "e.example", {{"enforce", "x1"}});
    key(7, "f.example", {{"enforce", ""}});
    // One more than the largest 32-bit int. Here an out-of-range number refuses the row, while the
    // oversized priority of key 3 is merely cut down.
    key(8, "g.example", {{"enforce", "2147483648"}});
    key(9, "h.example", {{"canonicalization", "relaxed/"}});
    key(10, "i.example", {{"canonicalization", "sim/simple"}});
    key(11, "j.example", {{"privatekey", "not a key"}});
    key(12, "k.example", {{"priority", "-7"}, {"expire", " +12"}, {"dkim", ""}});

    auto settings = load();
    std::vector<uint64_t> ids;
    for (const auto &[id, key] : settings->keys().all())
        ids.push_back(id);
    // "0" and "00" disable a row, but the word "false" does not, so key 3 is loaded.
    EXPECT_EQ(ids, (std::vector<uint64_t>{3, 4, 5, 12})) << "disabled by a leading 0; failed rows left out";

    const DKIM::Key &three = *settings->keys().find(3);
    EXPECT_EQ(three.canonicalization.name(), "relaxed/relaxed");
    // Both semicolon and comma separate names, and blanks in front of a name are dropped: " Y "
    // becomes "Y ".
    EXPECT_EQ(std::vector<std::string>(three.headers.names().begin(), three.headers.names().end()),
              (std::vector<std::string>{"List-Id ", "X-A ", "Y "}))
        << "blanks inside and at the end stay; an empty entry between separators is passed over";
    EXPECT_FALSE(three.dkim);
    EXPECT_TRUE(three.arc) << "a word is a true flag";
    EXPECT_TRUE(three.oversign);
    EXPECT_TRUE(three.report());
    // 4294967301 is 4294967296 + 5, and the first part is exactly what falls outside 32 bits.
    EXPECT_EQ(three.priority, 5) << "the low 32 bits";
    EXPECT_EQ(three.expire, -5);
    EXPECT_EQ(three.signing().algorithm(), "rsa-sha256") << "only \"sha1\" and \"rsa-sha1\" as written";
    EXPECT_TRUE(three.usable);
    EXPECT_EQ(three.hash.count(), 1u);

    const DKIM::Key &four = *settings->keys().find(4);
    EXPECT_EQ(four.canonicalization.name(), "simple/simple");
    EXPECT_EQ(four.signing().algorithm(), "rsa-sha1");
    EXPECT_TRUE(four.dkim) << "the column's default";
    EXPECT_TRUE(four.headers.names().empty());
    const DKIM::Key &five = *settings->keys().find(5);
    EXPECT_EQ(five.canonicalization.name(), "relaxed/simple");
    EXPECT_EQ(five.signing().algorithm(), "rsa-sha256");

    const DKIM::Key &twelve = *settings->keys().find(12);
    EXPECT_EQ(twelve.priority, -7);
    EXPECT_EQ(twelve.expire, 12);
    EXPECT_FALSE(twelve.dkim) << "an empty flag is false";

    auto warnings = lines.starting("failed to load key ", warning);
    // An assertion and not an expectation, because the loop below indexes the warnings by the six
    // expected starts.
    ASSERT_EQ(warnings.size(), 6u);
    const std::vector<std::string> starts = {"failed to load key 6: ",
                                             "failed to load key 7: ",
                                             "failed to load key 8: ",
                                             "failed to load key 9: unsupported canonicalization algorithm",
                                             "failed to load key 10: unsupported canonicalization algorithm",
                                             "failed to load key 11: "};
    // Searching backwards from position 0 tests for a prefix. Some starts end after the id, which
    // leaves the reason for those rows open.
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(warnings[i].rfind(starts[i], 0), 0u) << warnings[i];
}

// The schema does not let these columns be NULL; a table made by hand may.
TEST_F(DkimSettings, NullsInAHandMadeTable)
{
    handMade();
    // A NULL in "enabled" counts as disabled: the row gives neither a key nor a warning.
    key(1, "a.example", {{"enabled", nullptr}});
    key(2, "b.example", {{"selector", nullptr}, {"enabled", "1"}});
    key(3, "c.example", {{"privatekey", nullptr}, {"enabled", "1"}});
    // Inserted before key 4 although its domain sorts after it; the load goes by domain, so the
    // order of the inserts does not matter.
    key(5, "e.example", {{"enforce", nullptr}, {"enabled", "1"}});
    // All the optional settings are NULL, named or not, and the row still makes a key: the text
    // settings take their usual values, while a NULL flag is false.
    key(4, "d.example",
        {{"enabled", "1"},
         {"headers", nullptr},
         {"canonicalization", nullptr},
         {"algorithm", nullptr},
         {"dkim", nullptr}});
    // The same id and domain once more. It is passed over without a warning, which is why only
    // keys 2, 3 and 5 are reported below.
    key(4, "d.example", {{"enabled", "1"}, {"selector", "again"}});
    auto settings = load();
    ASSERT_EQ(settings->keys().all().size(), 1u);
    const DKIM::Key &four = *settings->keys().find(4);
    EXPECT_EQ(four.selector(), "s4") << "a second row of an id is left out";
    EXPECT_EQ(four.canonicalization.name(), "relaxed/simple");
    EXPECT_EQ(four.signing().algorithm(), "rsa-sha256");
    EXPECT_FALSE(four.dkim);
    auto warnings = lines.starting("failed to load key ", warning);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "failed to load key 2: key has no selector");
    EXPECT_EQ(warnings[1].rfind("failed to load key 3: ", 0), 0u) << warnings[1];
    // "stoi" is the text libstdc++ puts in the exception when std::stoi finds no number, so this
    // line depends on the standard library in use.
    EXPECT_EQ(warnings[2], "failed to load key 5: stoi");
}

// The keys of a load are parsed on several threads at once: each must end up with its own row, and the rows'
// failures must still be told in row order.
TEST_F(DkimSettings, KeysParsedTogetherStayWithTheirRows)
{
    handMade();
    // A second real key, so that a parsed key landing on a neighbour's row can be noticed.
    const std::string other = Norvander::OpenSSL::PrivateKey(1024).pem();
    const int count = 24;
    for (int id = 1; id <= count; ++id)
    {
        std::string domain = "d" + std::to_string(id) + ".example";
        // Multiples of 7 are tested first, so 14 gets the bad text although it is even. Of the
        // rest, even ids get the new key, and odd ones pass null and so get the fixture's test
        // key.
        key(id, domain.c_str(), {{"enabled", "1"}}, id % 7 == 0 ? "not a key" : id % 2 == 0 ? other.c_str() : nullptr);
    }
    // a second row of an id whose first row made no key is tried (rows come ordered by domain)
    key(7, "d7b.example", {{"selector", "again"}, {"enabled", "1"}});
    auto settings = load();

    // Both keys are read and written out again, so that the comparison with a loaded key's pem()
    // does not depend on how the input text was laid out.
    const std::string first = Norvander::OpenSSL::PrivateKey(pem()).pem();
    const std::string second = Norvander::OpenSSL::PrivateKey(other).pem();
    // With equal keys the comparison for each row below would pass even if rows were mixed up.
    ASSERT_NE(first, second);
    std::vector<std::string> failed;
    for (int id = 1; id <= count; ++id)
    {
        const DKIM::Key *loaded = settings->keys().find(static_cast<uint64_t>(id));
        if (loaded == nullptr)
        {
            failed.push_back(std::to_string(id));
            continue;
        }
        EXPECT_EQ(std::string(loaded->domain().ascii()), "d" + std::to_string(id) + (id == 7 ? "b" : "") + ".example");
        EXPECT_EQ(loaded->pem(), id % 2 == 0 ? second : first) << "key " << id;
        EXPECT_EQ(loaded->selector(), id == 7 ? "again" : "s" + std::to_string(id));
    }
    // 7 is not among them because its second row made a key, although its first row still left a
    // warning.
    EXPECT_EQ(failed, (std::vector<std::string>{"14", "21"}));
    auto warnings = lines.starting("failed to load key ", warning);
    // Domains are ordered as text, so "d14" and "d21" come before "d7".
    const std::vector<std::string> ids = {"14", "21", "7"};
    ASSERT_EQ(warnings.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(warnings[i].rfind("failed to load key " + ids[i] + ": ", 0), 0u) << warnings[i];
}

// What one call to the cache did to a message: its return value, the names of the attached keys in
// order, and the signing state left behind.
struct Applied
{
    bool applies;
    std::vector<std::string> keys;
    int32_t state;
};

// Builds a small message and runs the cache on it. An empty `from` leaves out the whole header
// instead of writing an empty one, and a null authservid is passed on as it is. The results are
// collected while the tree and the message still exist.
Applied apply(DKIM::Cache &cache, const std::string &from, const char *authservid = "mta.example.org")
{
    std::string text = (from.empty() ? "" : "From: " + from + "\r\n") + "To: bob@example.net\r\n\r\nHello\r\n";
    Norvander::Mime::Object tree(text.data(), text.size());
    Probe message(&tree);
    bool applies = cache.applyto(&message, authservid);
    return {applies, MailTest::attachedKeys(message), message.signState};
}

// Key 2 is global and key 4 has an empty substring that fits any From domain, so nearly every case
// starts with s2 and s4. Higher priority comes first: for multi.org that is s2 with 10, then s4
// and s3 with 5 each.
TEST_F(DkimSettings, SelectionByFromDomain)
{
    key(1, "example.com", {{"arc", "1"}});
    key(2, "global.example", {{"priority", "10"}});
    pattern(2, "", "global");
    key(3, "two.example", {{"priority", "5"}});
    // Both patterns of key 3 match multi.org, yet s3 may be attached only once.
    pattern(3, "^multi\\.(org|net)$", "regex");
    pattern(3, "*.org", "fnmatch");
    key(4, "empty.example", {{"priority", "5"}});
    pattern(4, "", "substr");
    // With DKIM off and ARC not switched on, this key matches its domain but must not show up
    // among the attached keys.
    key(5, "quiet.example", {{"dkim", "0"}});
    pattern(5, "quiet", "substr");
    // Nested repetition makes a backtracking matcher try a number of splits that doubles with each
    // further "a". The runaway domain has 40 of them and then ".test", so the whole can never
    // match.
    pattern(1, "(a+)+", "regex");
    // Type names are case-sensitive. Were this taken for a substring, s1 would turn up for
    // sub.example.com, which contains an "x".
    pattern(1, "x", "Regex");
    // No key has this id; the load has to get past a pattern that belongs to nothing.
    pattern(99, "missing.example", "substr");

    auto settings = load();
    DKIM::Cache cache;
    // get() passes on no ownership, so settings stays in scope for as long as the cache is used.
    cache = settings.get();
    using S = Mail::Message;
    struct Case
    {
        const char *name;
        std::string from;
        const char *authservid;
        Applied expected;
    };
    const std::string runaway = "alice@" + std::string(40, 'a') + ".test";
    const Case cases[] = {
        {"other letter case",
         "alice@EXAMPLE.Com",
         "mta.example.org",
         {true, {"s2", "s4", "s1", "arc:s1@mta.example.org"}, S::Pending}},
        {"no ARC key without authservid", "alice@example.com", nullptr, {true, {"s2", "s4", "s1"}, S::Pending}},
        {"a subdomain only by the empty substr",
         "alice@sub.example.com",
         "mta.example.org",
         {true, {"s2", "s4"}, S::Pending}},
        {"global key matching its own domain once", "alice@global.example", "m", {true, {"s2", "s4"}, S::Pending}},
        {"two patterns of one key once, 5 10 5", "alice@multi.org", "m", {true, {"s2", "s4", "s3"}, S::Pending}},
        {"regex is matched whole", "alice@multi.org.uk", "m", {true, {"s2", "s4"}, S::Pending}},
        {"fnmatch across dots", "alice@a.b.org", "m", {true, {"s2", "s4", "s3"}, S::Pending}},
        {"a key with neither flag still applies", "alice@quiet.example", nullptr, {true, {"s2", "s4"}, S::Pending}},
        {"no From: the always keys", "", "m", {true, {"s2"}, S::Pending}},
        {"a regex that gives up matches nothing", runaway, "m", {true, {"s2", "s4"}, S::Pending}},
    };
    // example.com is asked for with an authservid and then without one, so what is remembered for
    // a domain must not settle whether its ARC key is attached.
    for (int round = 0; round < 2; ++round) // the second time from the cache
        for (const auto &c : cases)
        {
            Applied got = apply(cache, c.from, c.authservid);
            EXPECT_EQ(got.applies, c.expected.applies) << c.name;
            EXPECT_EQ(got.keys, c.expected.keys) << c.name << " round " << round;
            EXPECT_EQ(got.state, c.expected.state) << c.name;
        }
}

// A cache remembers domains that had no key. Storing a pattern and loading new settings does not
// change its answer; assigning those settings to it does.
TEST_F(DkimSettings, NomatchesAreSearchedAgainAfterAssignment)
{
    key(1, "example.com");
    auto first = load();
    DKIM::Cache cache;
    cache = first.get();
    EXPECT_FALSE(apply(cache, "alice@later.example").applies);
    pattern(1, "later.example", "exact");
    auto second = load(first);
    EXPECT_FALSE(apply(cache, "alice@later.example").applies) << "remembered as without keys";
    cache = second.get();
    EXPECT_EQ(apply(cache, "alice@later.example").keys, (std::vector<std::string>{"s1"}));
    EXPECT_TRUE(second->keys().find(1)->usable);
}

// The only key is disabled, so the message must keep its Clean state and not become Pending as it
// does when keys are attached.
TEST_F(DkimSettings, NoKeysLeaveTheMessageAlone)
{
    key({{"id", "1"},
         {"domain", "example.com"},
         {"selector", "s"},
         {"privatekey", pem().c_str()},
         {"enforce", "1"},
         {"enabled", "0"}});
    auto settings = load();
    DKIM::Cache cache;
    cache = settings.get();
    Applied got = apply(cache, "alice@example.com");
    EXPECT_FALSE(got.applies);
    EXPECT_TRUE(got.keys.empty());
    EXPECT_EQ(got.state, Mail::Message::Clean);
}

} // namespace
