// The extracted forms of header data: fields by lower-case name with repeats as arrays, the message form with its
// decoded subject, recipients and sender, and the split address form.
#include "email/extracted.h"
#include "email/looseaddress.h"
#include "foundation/json/value.h"
#include "mail/message.h"
#include "mime/header.h"
#include "mime/object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using Norvander::JSON::Value;
namespace Mail = Norvander::Mail;
namespace Mime = Norvander::Mime;

namespace
{
std::string extracted(const char *message)
{
    std::string text = message;
    Mime::Object tree(text.data(), text.size());
    Mail::Message mail(&tree);
    return Email::Extracted(mail).value().str();
}
} // namespace

TEST(Extracted, HeaderFieldsByLowerCaseName)
{
    std::string text = "Received: from a by b;\r\n Mon, 4 May 2026 10:00:00 +0000\r\n"
                       "SUBJECT: =?utf-8?q?Gr=C3=BC=C3=9Fe?=   \r\n"
                       "received: from c by d\r\n"
                       "X-Tag: one\r\nx-tag: two\r\nX-TAG: three\r\n"
                       "\r\nbody\r\n";
    Mime::Object tree(text.data(), text.size());
    EXPECT_EQ(Email::Extracted(tree.header).value().str(),
              R"({ "received": [ "from a by b;\r\n Mon, 4 May 2026 10:00:00 +0000", "from c by d" ], )"
              R"("subject": "=?utf-8?q?Gr=C3=BC=C3=9Fe?=", "x-tag": [ "one", "two", "three" ] })")
        << "raw values without the blanks around them; a fold keeps its line break";

    // the value form: the text as the header holds it, null when empty
    EXPECT_EQ(Email::Extracted(tree.header.get("Subject")).value().str(), "=?utf-8?q?Gr=C3=BC=C3=9Fe?=");
    EXPECT_EQ(Email::Extracted(tree.header.get("Cc")).value().type(), fjson_type_null);
}

TEST(Extracted, OnlyTheFirstThousandDistinctNamesAreKept)
{
    // a record read back costs the JSON parser time quadratic in its members, so the sender may not choose their number
    std::string text;
    for (size_t i = 0; i < Email::Extracted::names + 500; ++i)
        text += "X-N" + std::to_string(i) + ": v\r\n";
    text += "X-N0: again\r\nX-N1200: late\r\n\r\nbody\r\n";
    Mime::Object tree(text.data(), text.size());
    Value headers = Email::Extracted(tree.header).value();
    EXPECT_EQ(headers.size(), Email::Extracted::names);
    EXPECT_EQ(headers["x-n0"].str(), R"([ "v", "again" ])") << "a kept name keeps its repeats";
    EXPECT_TRUE(headers.contains("x-n999"));
    EXPECT_FALSE(headers.contains("x-n1000"));
    EXPECT_FALSE(headers.contains("x-n1200"));
}

TEST(Extracted, MessageForm)
{
    EXPECT_EQ(extracted("From: Alice <alice@example.com>\r\n"
                        "To: Bob <bob@example.net>, friends: carol@example.net, dave@example.net;\r\n"
                        "To: <<not an address\r\n"
                        "to: eve@example.org\r\n"
                        "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?= again\r\n"
                        "Message-ID: <1@example.com>\r\n\r\nbody\r\n"),
              R"({ "subject": "Grüße again", )"
              R"("to": [ "bob@example.net", "carol@example.net", "dave@example.net", "eve@example.org" ], )"
              R"("from": "alice@example.com", "headers": { "from": "Alice <alice@example.com>", )"
              R"("to": [ "Bob <bob@example.net>, friends: carol@example.net, dave@example.net;", )"
              R"("<<not an address", "eve@example.org" ], "subject": "=?utf-8?q?Gr=C3=BC=C3=9Fe?= again", )"
              R"("message-id": "<1@example.com>" } })");

    // no Subject line: null; an empty one: an empty text; no From that parses: null; no To: an empty array
    const std::pair<const char *, const char *> cases[] = {
        {"From: <broken\r\nMessage-ID: <2@example.com>\r\n\r\nbody\r\n",
         R"({ "subject": null, "to": [ ], "from": null, )"},
        {"Subject:\r\nMessage-ID: <3@example.com>\r\n\r\nbody\r\n", R"({ "subject": "", "to": [ ], "from": null, )"},
    };
    for (const auto &[message, start] : cases)
    {
        std::string got = extracted(message);
        EXPECT_EQ(got.substr(0, strlen(start)), start) << message;
    }
}

TEST(Extracted, AddressForms)
{
    Email::LooseAddress address("J\xc3\xb6rg@b\xc3\xbc"
                                "cher.example",
                                strlen("J\xc3\xb6rg@b\xc3\xbc"
                                       "cher.example"));
    EXPECT_EQ(Email::Extracted(address).value().str(), R"({ "domain": "bücher.example", "local": "Jörg" })");
    Email::LooseAddress punycode("a@b@xn--bcher-kva.example", strlen("a@b@xn--bcher-kva.example"));
    EXPECT_EQ(Email::Extracted(&punycode).value().str(), R"({ "domain": "bücher.example", "local": "a@b" })");
    EXPECT_EQ(Email::Extracted(static_cast<const Email::Address *>(nullptr)).value().type(), fjson_type_null);
    EXPECT_EQ(Email::Extracted(static_cast<const Mime::Mailbox *>(nullptr)).value().type(), fjson_type_null);

    // a name filed a third time joins the array
    Email::Extracted headers(Mime::Header{});
    for (const char *value : {"1", "2", "3"})
        headers.add("x", Value(value));
    EXPECT_EQ(headers.value().str(), R"({ "x": [ "1", "2", "3" ] })");
}
