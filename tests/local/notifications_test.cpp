// The web-push settings: the VAPID key and the subscriptions, on SQLite and the
// private PostgreSQL.
#include "local/fixture.h"

#include "local/notifications.h"
#include "openssl/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using LocalTest::Settings;
using Norvander::WebPush::Subject;
using Norvander::WebPush::Vapid;

namespace
{

// Each test writes rows as plain column text, then loads them through the classes of the namespace
// ::Notifications. The leading colons are needed there, because inside a test the bare name means
// this fixture. Every test runs once for each entry of LocalTest::engines.
class Notifications : public Settings
{
protected:
    // The halves are stored as given and need not belong together, which lets a test store a
    // mismatched pair. Without a subject the column gets an empty text, not null.
    void pair(const std::string &publickey, const std::string &privatekey, const char *subject = "")
    {
        insert("vapid", "public, private, subject", {publickey.c_str(), privatekey.c_str(), subject});
    }

    // The p256dh key is a real public key, so whether the row loads depends on the auth text
    // alone.
    void subscription(const std::string &auth, const char *name = "browser")
    {
        std::string json = "{\"endpoint\": \"https://push.example/send/1\", \"keys\": {\"p256dh\": \"" +
                           browser.publickey() + "\", \"auth\": \"" + auth + "\"}}";
        insert("notification_subscriptions", "name, subscription", {name, json.c_str()});
    }

    // The size counts raw bytes before encoding: secret(15) decodes to 15 bytes although its text
    // is longer.
    static std::string secret(size_t size) { return Norvander::OpenSSL::UrlSafeBase64::encode(std::string(size, 'k')); }

    // Searches inside each line, so a key embedded in a longer message is found too.
    bool logged(const std::string &text)
    {
        auto all = lines.all();
        return std::any_of(all.begin(), all.end(),
                           [&](const std::string &line) { return line.find(text) != std::string::npos; });
    }

    Vapid browser{Subject()};
};

INSTANTIATE_TEST_SUITE_P(Engines, Notifications, testing::ValuesIn(LocalTest::engines), LocalTest::name);

} // namespace

TEST_P(Notifications, AnEmptyTableGivesAFreshKeyAtEveryLoad)
{
    ::Notifications::Settings one(db.get()), two(db.get());
    ASSERT_TRUE(one.key().vapid() && two.key().vapid());
    // Both loads saw the same empty table, so different keys show that the first load did not
    // store one for the second.
    EXPECT_NE(one.key().vapid()->publickey(), two.key().vapid()->publickey());
    EXPECT_TRUE(one.key().vapid()->subject().empty());
    EXPECT_TRUE(one.subscriptions().subscriptions().empty());
    EXPECT_TRUE(lines.starting("", Norvander::Logging::critical).empty());
}

TEST_P(Notifications, TheFirstValidRowIsTheKeyAndFailedRowsShowOnlyTheirPublicHalf)
{
    Vapid first{Subject()}, second{Subject()}, third{Subject()};
    // a public key that does not belong to its private key
    pair(first.publickey(), second.privatekey());
    // The valid second row stands between a broken one and another valid one, so taking either
    // neighbour would show.
    pair(second.publickey(), second.privatekey(), "mailto:ops@example.com");
    pair(third.publickey(), third.privatekey());
    // PostgreSQL writes an updated row anew, so a load that did not sort would meet the third pair
    // before this one.
    exec("update vapid set subject = 'mailto:postmaster@example.com' where subject = 'mailto:ops@example.com'");

    ::Notifications::Key key(db.get());
    ASSERT_TRUE(key.vapid());
    EXPECT_EQ(key.vapid()->publickey(), second.publickey());
    EXPECT_EQ(key.vapid()->subject().text(), "mailto:postmaster@example.com");
    // One critical line in all: the valid third row adds none.
    EXPECT_EQ(lines.starting("", Norvander::Logging::critical),
              std::vector<std::string>{"[vapid]tried to create vapid based on " + first.publickey()});
    for (const auto *pair : {&first, &second, &third})
        EXPECT_FALSE(logged(pair->privatekey())) << "a private key reached the log";
}

TEST_P(Notifications, KeysDecodeFromStandardBase64AndBadSubjectsAreDropped)
{
    Vapid stored{Subject()};
    std::string standard = stored.publickey();
    // The two base64 alphabets differ in these two characters only.
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    for (const std::string &text : {standard, standard + "="})
    {
        // The first valid row wins, so a row left from the previous round would hide the new one.
        exec("delete from vapid");
        pair(text, stored.privatekey(), "ftp://example.com/");
        ::Notifications::Key key(db.get());
        EXPECT_EQ(key.vapid()->publickey(), stored.publickey()) << text;
        // The bad subject costs only itself; the key of the same row is still used.
        EXPECT_TRUE(key.vapid()->subject().empty()) << "a subject that is no https URL or mail address";
    }
    EXPECT_TRUE(lines.starting("", Norvander::Logging::critical).empty());
}

TEST_P(Notifications, SubscriptionsLoadInOrderAndAShortSecretFailsTheGroup)
{
    subscription(secret(16), "first");
    subscription(secret(32));
    // Rewrites the older row, so the sizes 16 and 32 below also prove the load order.
    exec("update notification_subscriptions set name = 'renamed' where name = 'first'");
    ::Notifications::Settings settings(db.get());
    const auto &subscriptions = settings.subscriptions().subscriptions();
    ASSERT_EQ(subscriptions.size(), 2u);
    EXPECT_EQ(subscriptions[0]->secret().size(), 16u);
    EXPECT_EQ(subscriptions[1]->secret().size(), 32u);

    // The two valid rows are still there, so the exception shows that one bad row fails the whole
    // load.
    subscription(secret(15));
    try
    {
        ::Notifications::Settings failing(db.get());
        ADD_FAILURE() << "a 15-byte secret was accepted";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "shared secret should be at least 16 bytes");
    }
}
