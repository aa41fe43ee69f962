// The handles plugins get of an outgoing message: before sending (record, replacement) and after (rendered once).
#include "email/message.h"
#include "mail/message.h"
#include "mime/capabilities.h"
#include "mime/object.h"
#include "plugin/wrappedemail.h"
#include "plugin/wrappedmime.h"

#include "../email/message.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string text(const char *value)
{
    return value != nullptr ? value : "(null)";
}

struct Records : ::testing::Test
{
    Email::Deliverable deliverable(const char *record)
    {
        return Email::Deliverable(EmailTest::message(handler, *config, record), nullptr);
    }
    std::unique_ptr<Config::File> config = EmailTest::configuration();
    EmailTest::Recorder handler;
};

TEST_F(Records, WrappedEmailReadsTheRecord)
{
    struct Case
    {
        const char *what;
        const char *record;
        const char *identifier, *envelope, *recipient, *mime;
    };
    const Case cases[] = {
        {"every member",
         R"({"envelope":"s@example.org","recipient":"r@example.org","message-id":"<m@x>",)"
         R"("mime":"Subject: m\r\n\r\nx\r\n","body":"b"})",
         "<m@x>", "s@example.org", "r@example.org", "Subject: m\r\n\r\nx\r\n"},
        {"body without mime, a number as identifier",
         R"({"envelope":"s@example.org","recipient":"r@example.org","message-id":42,"body":"Subject: b\r\n\r\n"})",
         "42", "s@example.org", "r@example.org", "Subject: b\r\n\r\n"},
        {"no envelope or MIME; the identifier the record was given", R"({"recipient":"r@example.org"})", "*", "(null)",
         "r@example.org", "(null)"},
    };
    for (const auto &c : cases)
    {
        Plugin::WrappedEmail handle;
        handle.assign(deliverable(c.record));
        std::string identifier = c.identifier[0] == '*'
                                     ? text(handle.deliverable().message()->record.value()["message-id"].c_str())
                                     : c.identifier;
        EXPECT_EQ(text(handle.identifier()), identifier) << c.what;
        EXPECT_EQ(text(handle.envelope()->email()), c.envelope) << c.what;
        EXPECT_EQ(text(handle.recipient()->email()), c.recipient) << c.what;
        EXPECT_EQ(text(handle.mime()), c.mime) << c.what;
        EXPECT_EQ(handle.internal().str(), handle.deliverable().message()->record.value().str()) << c.what;
        // The address views have no local flag, and an outgoing message's identity cannot be changed.
        handle.recipient()->setLocal(true);
        EXPECT_FALSE(handle.recipient()->local()) << c.what;
        handle.setIdentifier("<other@x>");
        handle.setRecipient("other@example.org");
        EXPECT_EQ(text(handle.identifier()), identifier) << c.what;
        EXPECT_EQ(text(handle.recipient()->email()), c.recipient) << c.what;
    }
    Plugin::WrappedEmail empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.identifier(), nullptr);
    EXPECT_EQ(empty.recipient()->email(), nullptr);
    EXPECT_EQ(empty.mime(), nullptr);
}

TEST_F(Records, ReplacementsAndWhatIgnoresThem)
{
    const char *record = R"({"envelope":"s@example.org","recipient":"r@example.org","mime":"Subject: a\r\n\r\na\r\n"})";
    Plugin::WrappedEmail handle;
    handle.assign(deliverable(record));
    handle.setMime("Subject: new\r\n\r\nreplaced\r\n");
    ASSERT_NE(handle.replacement(), nullptr);
    EXPECT_EQ(text(handle.mime()), "Subject: new\r\n\r\nreplaced\r\n");
    EXPECT_STREQ(handle.replacement()->text(), "replaced\r\n");

    // Its own text handed back in is copied before the old one goes.
    handle.setMime(handle.mime());
    ASSERT_NE(handle.replacement(), nullptr);
    EXPECT_STREQ(handle.replacement()->text(), "replaced\r\n");

    // Text that does not parse takes the earlier replacement with it: the message goes as it is.
    handle.setMime("");
    EXPECT_EQ(handle.replacement(), nullptr);
    EXPECT_EQ(text(handle.mime()), "Subject: a\r\n\r\na\r\n");

    // The next message starts without the one before's replacement.
    handle.setMime("Subject: new\r\n\r\nreplaced\r\n");
    handle.assign(deliverable(record));
    EXPECT_EQ(handle.replacement(), nullptr);
    handle.clear();
    EXPECT_TRUE(handle.empty());
    EXPECT_EQ(handle.mime(), nullptr);
}

TEST_F(Records, WrappedMimeRendersOnce)
{
    std::string source = "From: s@example.org\r\nMessage-ID: <m@x>\r\nSubject: sent\r\n"
                         "Content-Type: text/plain\r\n\r\nsent\r\n";
    Norvander::Mime::Object tree(source.data(), source.size());
    Norvander::Mail::Message message(&tree);
    Plugin::WrappedMime handle(Norvander::Mime::Capabilities::standard(),
                               deliverable(R"({"envelope":"s@example.org","recipient":"r@example.org"})"), &message);
    const char *first = handle.mime();
    EXPECT_EQ(text(first), source);
    EXPECT_EQ(text(handle.envelope()->email()), "s@example.org");
    // A change to the message after the first call is not rendered again.
    message.text("changed\r\n", 9, true);
    EXPECT_EQ(handle.mime(), first);
    EXPECT_EQ(text(handle.mime()), source);
    handle.setMime("kept");
    EXPECT_EQ(text(handle.mime()), "kept");
}

} // namespace
