/*
 * What a browser hands over (subscriptions) and what the owner configures
 * (subjects), good and bad; and the one report of a call whose connection
 * closes before any response.
 */
#include "foundation/json/value.h"
#include "openssl/base64.h"
#include "webpush/call.h"
#include "webpush/handler.h"
#include "webpush/point.h"
#include "webpush/subject.h"
#include "webpush/subscription.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvander;
using namespace Norvander::WebPush;
using OpenSSL::UrlSafeBase64;

namespace
{

/// A fresh user agent key in the browser's form.
std::string p256dh()
{
    // The private half is gone when this returns. That is enough for parsing, which handles only
    // the public point: 65 bytes, or 87 characters without padding.
    OpenSSL::Ecdh key;
    return UrlSafeBase64::encode(Point(key).str());
}

// The parts are JSON values rather than strings so that a row can put a null or a number where a
// browser sends text.
JSON::Value subscription(const JSON::Value &endpoint, const JSON::Value &key, const JSON::Value &auth)
{
    JSON::Value keys(fjson_type_object);
    keys.set("p256dh", key);
    keys.set("auth", auth);
    JSON::Value json(fjson_type_object);
    json.set("endpoint", endpoint);
    json.set("keys", keys);
    return json;
}

// Success and failure go into one list, so its size counts every report of either kind and shows a
// second one.
struct Outcomes : public WebPush::Handler
{
    std::vector<std::string> reports;
    void onSuccess() override { reports.push_back("success"); }
    void onFailure(const char *message) override { reports.push_back(message); }
};

} // namespace

TEST(Parsing, Subscriptions)
{
    const std::string key = p256dh();
    // 16 bytes is the shortest secret accepted; the rows below also try 15 and 32.
    const std::string auth = UrlSafeBase64::encode(std::string(16, '\x5a'));
    const JSON::Value endpoint("https://push.example.com/wpush/v2/abc");
    struct Row
    {
        const char *what;
        JSON::Value json;
        // Each refused row spoils one part and leaves the others good, so the refusal can be put
        // down to that part. The padded key would decode to the same 65 bytes, yet its 88
        // characters are refused. The key that is no point has the right length and the leading 4
        // of an uncompressed point, so only its coordinates are wrong.
        const char *error; // null: accepted; "": refused with any text
    } rows[] = {
        {"a browser's subscription", subscription(endpoint, key.c_str(), auth.c_str()), nullptr},
        {"a longer secret", subscription(endpoint, key.c_str(), UrlSafeBase64::encode(std::string(32, 'x')).c_str()),
         nullptr},
        {"a plain http endpoint is read; push refuses it",
         subscription("http://push.example.com/x", key.c_str(), auth.c_str()), nullptr},
        {"a padded key of 88 characters", subscription(endpoint, (key + "=").c_str(), auth.c_str()),
         "incorrect public key size"},
        {"a truncated key", subscription(endpoint, key.substr(0, 80).c_str(), auth.c_str()), ""},
        {"65 bytes that are no point on the curve",
         subscription(endpoint, UrlSafeBase64::encode("\x04" + std::string(64, '\x01')).c_str(), auth.c_str()), ""},
        {"a secret of 15 bytes",
         subscription(endpoint, key.c_str(), UrlSafeBase64::encode(std::string(15, 'x')).c_str()),
         "shared secret should be at least 16 bytes"},
        {"no secret", subscription(endpoint, key.c_str(), JSON::Value()), "shared secret should be at least 16 bytes"},
        {"a key that is no string", subscription(endpoint, JSON::Value(12345), auth.c_str()), ""},
        {"an endpoint that is no URL", subscription("push.example.com/x", key.c_str(), auth.c_str()),
         "Invalid URL push.example.com/x"},
        {"no endpoint", subscription(JSON::Value(), key.c_str(), auth.c_str()), "Invalid URL null"},
        {"no keys at all", JSON::parse(R"({"endpoint":"https://push.example.com/x"})"), ""},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.what);
        try
        {
            Subscription parsed(row.json);
            // Reached only when the constructor did not throw, so a row that expects an error
            // fails here.
            EXPECT_EQ(row.error, nullptr);
            EXPECT_EQ(parsed.endpoint().text(), row.json.get("endpoint").str());
            // Comparing with the one shared key works because every accepted row uses it
            // unchanged. Encoding the parsed point again shows that no byte was lost.
            EXPECT_EQ(UrlSafeBase64::encode(Point(parsed.key()).str()), key);
            // The secret is kept decoded, unlike the text in the JSON.
            EXPECT_EQ(parsed.secret(), UrlSafeBase64::decode(row.json.get("keys").get("auth").str()));
        }
        catch (const std::exception &error)
        {
            // Must come before the dereference below, since an accepted row has a null error. On
            // failure ASSERT leaves the whole test, so the remaining rows do not run.
            ASSERT_NE(row.error, nullptr) << error.what();
            if (*row.error != '\0')
            {
                EXPECT_STREQ(error.what(), row.error);
            }
        }
    }
}

TEST(Parsing, Subjects)
{
    const char *https = "VAPID subject URL must be an HTTPS url.";
    struct Row
    {
        const char *text;
        // The scheme is matched without regard to case, and an empty subject is allowed. A mailto
        // subject needs a full address with nothing after it, so "mailto:push@" is refused for its
        // missing domain. Other URL schemes share the one HTTPS message.
        const char *error; // null: accepted; "": refused with the parser's text
    } rows[] = {
        {"", nullptr},
        {"mailto:push@example.com", nullptr},
        {"MailTo:push@example.com", nullptr},
        {"https://www.example.com/contact", nullptr},
        {"HTTPS://WWW.EXAMPLE.COM/", nullptr},
        {"mailto:", ""},
        {"mailto:push", ""},
        {"mailto:push@", ""},
        {"mailto:push@example.com trailing words", ""},
        {"mailto:not an address", ""},
        {"http://www.example.com/contact", https},
        {"ftp://www.example.com/", https},
        {"push@example.com", ""},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.text);
        try
        {
            Subject subject(row.text);
            EXPECT_EQ(row.error, nullptr);
            // The text comes back as it was written: "MailTo:" is accepted but not turned into
            // lower case.
            EXPECT_EQ(subject.text(), row.text);
            EXPECT_EQ(subject.empty(), *row.text == '\0');
        }
        catch (const std::exception &error)
        {
            ASSERT_NE(row.error, nullptr) << error.what();
            if (*row.error != '\0')
            {
                EXPECT_STREQ(error.what(), row.error);
            }
        }
    }
}

TEST(Parsing, CallClosedWithoutResponseReportsOnce)
{
    // the client reports a close it made itself without anything before it
    auto subscribed = std::make_shared<Subscription>(subscription("https://push.example.com/x", p256dh().c_str(),
                                                                  UrlSafeBase64::encode(std::string(16, 'a')).c_str()));
    // Declared before the call, which is given its address and reports into it.
    Outcomes outcomes;
    Browse::Handler *call = new Call(subscribed, "payload", &outcomes);
    // No response event comes first, and the connection passed is null, so the report has to come
    // from the close alone.
    call->onClosed(nullptr);
    // ASSERT rather than EXPECT, because reading the first report below needs the list to hold
    // one.
    ASSERT_EQ(outcomes.reports.size(), 1u);
    EXPECT_EQ(outcomes.reports[0], "connection closed before a response");
}
