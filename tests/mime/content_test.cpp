/*
 * Checks how content header values are parsed, compared and written back, and how identifiers and
 * dates are formatted. Most tests walk a table that pairs an input with its expected value or
 * error message. Parsers receive a pointer and a length; error() turns what they throw into a
 * string, while written() supplies the output text to compare. Each test builds its own objects,
 * so none depends on another having run.
 */
#include "foundation/filter/linetracker.h"
#include "foundation/filter/string.h"
#include "mime/capabilities.h"
#include "mime/contentdisposition.h"
#include "mime/contentid.h"
#include "mime/contenttransferencoding.h"
#include "mime/contenttype.h"
#include "mime/datetime.h"
#include "mime/object.h"
#include "mime/randomid.h"

#include "written.h"

#include <gtest/gtest.h>

#include <string>

using namespace Norvander::Mime;

namespace
{

// Returns the message of a std::runtime_error, or "" when parse returns normally, so success and
// failure fit in one comparison. Exceptions of other types pass through and fail the test.
std::string error(const std::function<void()> &parse)
{
    try
    {
        parse();
    }
    catch (const std::runtime_error &e)
    {
        return e.what();
    }
    return "";
}

TEST(ContentType, Types)
{
    std::string plain = "text/plain";
    ContentType type(plain.data(), plain.size(), true);
    EXPECT_EQ(type.type.consumed, plain.size());
    EXPECT_EQ(type.params.size(), 0u);

    // Comparisons ignore case, but writing keeps the case as parsed. Spacing is not kept: the
    // leading blank goes and one appears after the semicolon.
    std::string upper = " TEXT/HTML;charset=utf-8";
    ContentType html(upper.data(), upper.size(), true);
    EXPECT_TRUE(html.type.main("text"));
    EXPECT_TRUE(html.type.sub("html"));
    EXPECT_TRUE(html.type.equals("text/html"));
    // The whole main type has to match; a prefix is not enough.
    EXPECT_FALSE(html.type.main("tex"));
    EXPECT_EQ(html.params.get("charset"), "utf-8");
    EXPECT_EQ(written(html), "TEXT/HTML; charset=utf-8");
    EXPECT_STREQ(html.defaultName(), "index.html");
}

TEST(ContentType, Errors)
{
    struct Case
    {
        std::string text;
        // Matters for the multipart rows: the same text without a boundary throws when this is
        // true and parses when it is false.
        bool requireBoundary;
        // Empty means that parsing must succeed. A blank before the semicolon is an error, whereas
        // a folded line after it is accepted.
        std::string error;
    } cases[] = {
        {"text/plain ; charset=x", true, "invalid content-type"},
        {"text/pl\xc3\xa4in", true, "invalid content-type"},
        {"text", true, "no subtype in content-type"},
        {"text/", true, "no subtype in content-type"},
        {"text/plain/x", true, "only one slash can be used in a content-type"},
        {"", true, "no maintype in content-type"},
        {"  ;x=1", true, "no maintype in content-type"},
        {"multipart/mixed; charset=x", true, "boundary missing for content-type: multipart/mixed; charset=x"},
        {"multipart/mixed; charset=x", false, ""},
        {"text/plain;\r\n charset=x", true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(error([&] { ContentType(c.text.data(), c.text.size(), c.requireBoundary); }), c.error) << c.text;
}

TEST(ContentType, DefaultNames)
{
    struct Case
    {
        std::string type;
        // Null marks a type that has no default name, as text/plain does; callers of defaultName()
        // must expect that.
        const char *name;
    } cases[] = {
        {"image/JPEG", "image.jpg"},
        {"image/jpg", "image.jpg"},
        {"text/plain", nullptr},
        {"image/svg+xml", "image.svg"},
        {"Application/Zip", "compressed.zip"},
        {"application/gzip", "compressed.gz"},
        {"video/mp4", "video.mp4"},
        {"text/text", "index.txt"},
    };
    for (const Case &c : cases)
    {
        ContentType type(c.type.data(), c.type.size(), false);
        if (c.name == nullptr)
            EXPECT_EQ(type.defaultName(), nullptr) << c.type;
        else
            EXPECT_STREQ(type.defaultName(), c.name) << c.type;
    }
}

TEST(ContentTransferEncoding, Keywords)
{
    struct Case
    {
        std::string text;
        int value; // -1: throws
    } cases[] = {
        {"base64", ContentTransferEncoding::Base64},
        {"  Base64 \t ", ContentTransferEncoding::Base64},
        {"QUOTED-PRINTABLE", ContentTransferEncoding::QuotedPrintable},
        {"8bit", ContentTransferEncoding::EightBit},
        {"7bit\r\n", ContentTransferEncoding::SevenBit},
        {"binary", ContentTransferEncoding::Binary},
        {"base64x", -1},
        {"", -1},
        {"x-uuencode", -1},
    };
    // Blanks and a line end around the keyword are tolerated, but one extra letter, as in
    // "base64x", makes it unknown.
    for (const Case &c : cases)
    {
        if (c.value < 0)
            EXPECT_EQ(error([&] { ContentTransferEncoding::parse(c.text.data(), c.text.size()); }),
                      "unknown transfer encoding")
                << c.text;
        else
            EXPECT_EQ(ContentTransferEncoding::parse(c.text.data(), c.text.size()), c.value) << c.text;
    }
    EXPECT_EQ(written(ContentTransferEncoding(ContentTransferEncoding::EightBit)), "8bit");
    ContentTransferEncoding unknown;
    // A number that belongs to no encoding is written as "unknown" rather than throwing.
    unknown.value = 9;
    EXPECT_EQ(written(unknown), "unknown");

    // Reading from an object never fails here: a missing field and an unrecognised token both
    // yield SevenBit, while parse() throws on unknown keywords.
    std::string none = "Subject: x\r\n\r\n";
    EXPECT_EQ(ContentTransferEncoding(Object(none.data(), none.size())).value, ContentTransferEncoding::SevenBit);
    std::string bad = "Content-Transfer-Encoding: x-token\r\n\r\n";
    EXPECT_EQ(ContentTransferEncoding(Object(bad.data(), bad.size())).value, ContentTransferEncoding::SevenBit);
}

TEST(ContentTransferEncoding, Compatibility)
{
    // Walks the encodings by number, which relies on them running from 0 without gaps and on
    // Binary being the highest.
    for (int value = 0; value <= ContentTransferEncoding::Binary; ++value)
    {
        ContentTransferEncoding encoding(static_cast<ContentTransferEncoding::Encoding>(value));
        bool plain = value != ContentTransferEncoding::EightBit && value != ContentTransferEncoding::Binary;
        EXPECT_EQ(Capabilities::standard().compatible(encoding), plain) << value;
        EXPECT_TRUE(Capabilities::utf8().compatible(encoding)) << value;
    }
}

TEST(ContentDisposition, ParseAndWrite)
{
    std::string text = "Attachment; filename=\"report 1.pdf\"";
    ContentDisposition disposition(text.data(), text.size());
    EXPECT_TRUE(disposition.setting.equals("attachment"));
    EXPECT_EQ(disposition.params.get("filename"), "report 1.pdf");
    // The quotes are written again because the file name contains a blank.
    EXPECT_EQ(written(disposition), "Attachment; filename=\"report 1.pdf\"");

    // The length has to cover the literal exactly: "inline ;x=1" is 11 bytes. The blank before the
    // semicolon is what gets rejected.
    EXPECT_EQ(error([] { ContentDisposition("inline ;x=1", 11); }), "invalid content-disposition");
    EXPECT_EQ(error([] { ContentDisposition("", 0); }), "no content-disposition value");
    EXPECT_EQ(error([] { ContentDisposition(";a=b", 4); }), "no content-disposition value");
}

TEST(ContentID, Identifiers)
{
    std::string text = "  <part1.abc@example.com> (a comment)";
    ContentID id(text.data(), text.size());
    EXPECT_EQ(id.id(), "<part1.abc@example.com>");
    EXPECT_EQ(id.cid(), "cid:part1.abc@example.com");
    // Equal addresses show that cid() returns a reference to one stored string, not a new one per
    // call.
    EXPECT_EQ(&id.cid(), &id.cid());
    EXPECT_EQ(written(id), "<part1.abc@example.com>");

    EXPECT_EQ(error([] { ContentID("abc>", 4); }), "Invalid content-id: abc>");
    // The message repeats the input unchanged, so its leading blank makes two spaces after the
    // colon.
    EXPECT_EQ(error([] { ContentID(" <abc", 5); }), "Invalid content-id:  <abc");

    // An identifier built from a number depends on that number alone, so equal numbers give equal
    // identifiers.
    ContentID a(42), b(42), c(43);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    for (const ContentID *derived : {&a, &c})
    {
        // Of the 34 characters, '<' is at 0, '@' at 19 and '>' at 33, which leaves 18 characters
        // before the '@' and 13 after it.
        EXPECT_EQ(derived->id().size(), 34u);
        EXPECT_EQ(derived->id()[19], '@');
        EXPECT_EQ(derived->id().front(), '<');
        EXPECT_EQ(derived->id().back(), '>');
    }

    RandomID first, second;
    EXPECT_NE(first.value, second.value);
    EXPECT_EQ(first.value[19], '@');
    EXPECT_EQ(first.value.front(), '<');
    EXPECT_EQ(first.value.back(), '>');
}

TEST(DateTime, Format)
{
    EXPECT_EQ(written(DateTime(1609459200)), "Fri, 01 Jan 2021 00:00:00 +0000");
    // 951782400 is midnight on 29 February 2000, a leap day in a century year; 86399 more seconds
    // reach the last second of that day.
    EXPECT_EQ(written(DateTime(951782400 + 86399)), "Tue, 29 Feb 2000 23:59:59 +0000");
}

} // namespace
