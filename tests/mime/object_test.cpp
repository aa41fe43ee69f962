/*
 * Feeds literal message text to Object and checks what the parse keeps, what fix and repair
 * change, and what is written again. Most tests follow one path: parse a named string, call fix or
 * repair for a set of Capabilities where needed, then compare the result of written(), which also
 * checks that encode reports as many bytes as it produced. The parsed tree can refer to the
 * caller's text, so the strings are named locals that outlive their objects. Since fix works in
 * place, tests that need an unchanged tree copy or parse again first.
 */
#include "foundation/filter/memory.h"
#include "foundation/filter/string.h"
#include "mime/capabilities.h"
#include "mime/census.h"
#include "mime/contenttransferencoding.h"
#include "mime/fatalerror.h"
#include "mime/object.h"

#include "written.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace Norvander::Mime;

namespace
{

// The header ends at the first empty line, and the body starts right after it. Malformed lines are
// skipped without ending the header. Writing uses CR LF throughout, adds the empty line when the
// text had none, and closes a body that lacks a final line break unless that body is empty.
TEST(Object, HeaderBlocks)
{
    struct Case
    {
        const char *name;
        std::string text;
        // Accepted fields, not physical lines: a line with no colon, or with a blank before the
        // colon, counts as none.
        size_t lines;
        // Octets the header took from the text as received, dropped lines and the empty line
        // included. In "bad first line" that is 9 + 12 + 2 = 23, and the body is what follows.
        // With bare LF the same header takes 10 + 1 + 1 = 12 instead of 14.
        uint64_t length;
        std::string body;
        std::string output;
    } cases[] = {
        {"CRLF", "Subject: a\r\n\r\nbody", 1, 14, "body", "Subject: a\r\n\r\nbody\r\n"},
        {"bare LF", "Subject: a\n\nbody\n", 1, 12, "body\n", "Subject: a\r\n\r\nbody\r\n"},
        {"no empty line", "Subject: a\r\nTo: b\r\n", 2, 19, "", "Subject: a\r\nTo: b\r\n\r\n"},
        {"an empty body adds no line", "Subject: a\r\n\r\n", 1, 14, "", "Subject: a\r\n\r\n"},
        {"bad first line", "garbage\r\nSubject: a\r\n\r\nx\r\n", 1, 23, "x\r\n", "Subject: a\r\n\r\nx\r\n"},
        {"blank before the colon", "Subject : a\r\n\r\nx\r\n", 0, 15, "x\r\n", "\r\nx\r\n"},
        {"only the empty line", "\r\n", 0, 2, "", "\r\n"},
        {"no colon and no LF left", "Subject: a\r\nrest", 1, 16, "", "Subject: a\r\n\r\n"},
        {"empty line starts the body at once", "\r\nSubject: a\r\n", 0, 2, "Subject: a\r\n", "\r\nSubject: a\r\n"},
    };
    for (const Case &c : cases)
    {
        Object object(c.text.data(), c.text.size());
        EXPECT_EQ(object.header.size(), c.lines) << c.name;
        EXPECT_EQ(object.header.length, c.length) << c.name;
        EXPECT_EQ(object.body.string(), c.body) << c.name;
        EXPECT_EQ(written(object), c.output) << c.name;
    }
    // No text at all is an error, while the lone CR LF in the table is a valid header with no
    // fields.
    try
    {
        static_cast<void>(Object("", 0));
        ADD_FAILURE();
    }
    catch (const FatalError &error)
    {
        EXPECT_STREQ(error.what(), "Empty header");
    }
    // The cast selects the const char * constructor; a bare nullptr could be ambiguous or match
    // another overload.
    EXPECT_THROW(Object::ExtHeader(static_cast<const char *>(nullptr)), FatalError);
}

TEST(Object, UnchangedMessageStaysReferences)
{
    std::string text =
        "Subject: " + std::string(200, 's') + "\r\nTo: someone@example.com\r\n\r\n" + std::string(500, 'b') + "\r\n";
    // text has to stay alive and unmodified until the last check, because the buffers collected
    // below point into it.
    Object object(text.data(), text.size());
    Norvander::Filter::Memory memory;
    object.encode(Capabilities::standard(), &memory, true);
    // The total is checked first, and the buffer count next with ASSERT, because front() on an
    // empty list would be undefined.
    ASSERT_EQ(memory.size(), text.size());
    // The header lines, the received empty line and the body continue one another in the parsed text.
    ASSERT_EQ(memory.buffers().size(), 1u);
    // Compares addresses, not characters: equal contents in a fresh copy would fail here.
    EXPECT_EQ(memory.buffers().front().data, text.data());
}

// The body holds a pointer to the header of its own Object. A memberwise copy or move would leave
// it pointing at the source's header, so a later fix would read or change the wrong object, or one
// already destroyed.
TEST(Object, CopiesPointAtTheirOwnHeader)
{
    std::string text = "Content-Transfer-Encoding: 8bit\r\n\r\n\xc3\xa4\r\n";
    Object original(text.data(), text.size());
    Object copy(original);
    EXPECT_EQ(copy.body.header, &copy.header);
    Object moved(std::move(copy));
    EXPECT_EQ(moved.body.header, &moved.header);
    // Fixing the moved object must relabel its own header only. The two checks below show both
    // sides: the moved one becomes quoted-printable, and the original it was copied from still
    // says 8bit.
    ASSERT_TRUE(moved.fix(Capabilities::standard()));
    EXPECT_EQ(ContentTransferEncoding(moved.header).value, ContentTransferEncoding::QuotedPrintable);
    EXPECT_EQ(ContentTransferEncoding(original.header).value, ContentTransferEncoding::EightBit);
}

// fix picks the new encoding from the declared one and from the bytes found: 8bit, or undeclared
// 8-bit bytes, become quoted-printable, and binary becomes base64. A DKIM-Signature field blocks
// the change, as re-encoding would break the signature; fix then returns false and the bytes stay.
TEST(Object, Fix)
{
    struct Case
    {
        const char *name;
        std::string text;
        // True when the object can be sent with the standard capabilities, whether or not it had
        // to change; false when it could not be converted.
        bool result;
        // The transfer encoding in force after fix. A header with no such field reads as SevenBit.
        int encoding;
        std::string body; // as written for the standard capabilities
    } cases[] = {
        {"8bit becomes quoted-printable", "Content-Transfer-Encoding: 8bit\r\n\r\nK\xc3\xb6ln\r\n", true,
         ContentTransferEncoding::QuotedPrintable, "K=C3=B6ln\r\n"},
        {"binary becomes base64", "Content-Transfer-Encoding: binary\r\n\r\n\xff\x01", true,
         ContentTransferEncoding::Base64, "/wE=\r\n"},
        {"signed binary stays", "DKIM-Signature: v=1\r\nContent-Transfer-Encoding: binary\r\n\r\n\xff", false,
         ContentTransferEncoding::Binary, "\xff\r\n"},
        // Header lines are re-encoded one by one, so they alone do not make a leaf unsendable.
        {"7bit with a UTF-8 header", "Subject: \xc3\xa4\r\n\r\nplain\r\n", true, ContentTransferEncoding::SevenBit,
         "plain\r\n"},
        {"7bit and ASCII stays", "Subject: a\r\n\r\nplain\r\n", true, ContentTransferEncoding::SevenBit, "plain\r\n"},
        {"base64 stays", "Content-Transfer-Encoding: base64\r\n\r\nYQ==\r\n", true, ContentTransferEncoding::Base64,
         "YQ==\r\n"},
        // Mislabelled mail is common: 8-bit bytes must not reach a plain peer because the label says 7bit.
        {"8-bit bytes declared 7bit", "Content-Transfer-Encoding: 7bit\r\n\r\nK\xc3\xb6ln\r\n", true,
         ContentTransferEncoding::QuotedPrintable, "K=C3=B6ln\r\n"},
        {"8-bit bytes without a transfer encoding", "Subject: a\r\n\r\nK\xc3\xb6ln\r\n", true,
         ContentTransferEncoding::QuotedPrintable, "K=C3=B6ln\r\n"},
        {"signed 8-bit bytes declared 7bit stay", "DKIM-Signature: v=1\r\n\r\n\xff\r\n", false,
         ContentTransferEncoding::SevenBit, "\xff\r\n"},
    };
    for (const Case &c : cases)
    {
        Object object(c.text.data(), c.text.size());
        // Copied before fix touches object, so both sets of capabilities start from the same
        // parsed state.
        Object untouched(object);
        // With the utf8 capabilities each row is sendable as it is, even the signed and binary
        // ones, and must be written just like a fresh parse.
        EXPECT_TRUE(untouched.fix(Capabilities::utf8())) << c.name;
        EXPECT_EQ(written(untouched, Capabilities::utf8()),
                  written(Object(c.text.data(), c.text.size()), Capabilities::utf8()))
            << c.name;

        EXPECT_EQ(object.fix(Capabilities::standard()), c.result) << c.name;
        EXPECT_EQ(ContentTransferEncoding(object.header).value, c.encoding) << c.name;
        std::string out = written(object);
        // Guards the subtraction below: with a shorter output it would wrap around and substr
        // would throw std::out_of_range.
        ASSERT_GE(out.size(), c.body.size()) << c.name;
        // Only the tail is compared, since fix may also have added or changed header fields in
        // front of it.
        EXPECT_EQ(out.substr(out.size() - c.body.size()), c.body) << c.name;
    }
}

// Length of the longest line without its CR LF; 0 for empty text. Only CR LF separates lines, so a
// bare LF counts as an octet of its line. For "ab\r\ncde" the lines are 0 to 2 and 4 to 7, which
// gives 3. An unterminated last line sets end to the text size, and the step of 2 then ends the
// loop.
size_t longestLine(const std::string &text)
{
    size_t longest = 0;
    for (size_t start = 0, end; start < text.size(); start = end + 2)
    {
        end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        longest = std::max(longest, end - start);
    }
    return longest;
}

// No peer takes a line of more than 998 octets, 8BITMIME or not: such bodies leave re-encoded, such header lines
// folded, and lines within the limit as they came.
TEST(Object, OverlongLinesAreMadeSendableForEveryPeer)
{
    // About 2,300 octets on one line, with a comma before each address but the first, so the To
    // field must be folded to get under the limit.
    const std::string addresses = []
    {
        std::string text;
        for (int i = 0; i < 150; ++i)
            text += std::string(i ? "," : "") + " a" + std::to_string(i) + "@x.example";
        return text;
    }();
    const std::string words = []
    {
        std::string text;
        for (int i = 0; i < 150; ++i)
            text += " <id" + std::to_string(i) + "@x.example>";
        return text;
    }();
    struct Case
    {
        const char *name;
        std::string text;
        // Whether the output must carry a quoted-printable label. Header rows are false: folding
        // alone makes them fit.
        bool reencoded;
    } cases[] = {
        {"7bit body", "Subject: a\r\n\r\n" + std::string(1200, 'b') + "\r\n", true},
        {"8bit body", "Content-Transfer-Encoding: 8bit\r\n\r\n" + std::string(999, 'b') + "\n", true},
        {"part of a multipart",
         "Content-Type: multipart/mixed; boundary=z\r\n\r\n--z\r\n\r\n" + std::string(1500, 'b') + "\r\n--z--\r\n",
         true},
        {"body of lines at the limit", "Subject: a\r\n\r\n" + std::string(998, 'b') + "\r\n", false},
        {"unfolded header line", "References:" + words + "\r\n\r\nb\r\n", false},
        {"unfolded address line", "To:" + addresses + "\r\n\r\nb\r\n", false},
    };
    for (const Case &c : cases)
        for (const Capabilities *capabilities : {&Capabilities::standard(), &Capabilities::utf8()})
        {
            // Parsed anew for each set of capabilities, because the first fix may already have
            // re-encoded the object.
            Object object(c.text.data(), c.text.size());
            EXPECT_TRUE(object.fix(*capabilities)) << c.name;
            std::string out = written(object, *capabilities);
            EXPECT_LE(longestLine(out), 998u) << c.name;
            // Searches the whole output, so a label in the header of a nested part counts too.
            EXPECT_EQ(out.find("Content-Transfer-Encoding: quoted-printable") != std::string::npos, c.reencoded)
                << c.name;
            // Only the row with a body line of exactly 998 octets gets here; it must come out byte
            // for byte, which makes the limit inclusive.
            if (longestLine(c.text) <= 998)
            {
                EXPECT_EQ(out, c.text) << c.name;
            }
        }
}

// Unlike fix, which leaves a 7bit leaf alone when only its header has UTF-8, repair declares
// quoted-printable even though this body is plain ASCII.
TEST(Object, RepairDeclaresQuotedPrintableForAUTF8Header)
{
    std::string text = "Subject: \xc3\xa4\r\n\r\nplain\r\n";
    Object object(text.data(), text.size());
    object.repair(Capabilities::standard());
    EXPECT_EQ(object.header.get("content-transfer-encoding").string(), "quoted-printable");
}

TEST(Object, Text)
{
    // The literal is split because e is a hex digit and would otherwise be read as part of the
    // escape \x9f.
    std::string text = "Subject: Gr\xc3\xbc\xc3\x9f"
                       "e\r\n\r\nx\r\n";
    Object object(text.data(), text.size());
    // The argument chooses the header form: false gives an encoded word in pure ASCII, true keeps
    // the raw UTF-8. The string conversion matches true.
    EXPECT_EQ(object.str(false), "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\n\r\nx\r\n");
    EXPECT_EQ(object.str(true), text);
    EXPECT_EQ(std::string(object), text);

    // The length is kept apart from the list of fields, so clear has to reset it as well.
    object.clear();
    EXPECT_EQ(object.header.size(), 0u);
    EXPECT_EQ(object.header.length, 0u);
    EXPECT_TRUE(object.body.empty());
}

} // namespace

namespace
{

// The five fields are the two Content-Type lines, X-A, X-B and X-C; the four parts are the inner
// multipart, its two parts and the plain one. The root itself is not counted as a part.
TEST(Object, CensusCountsTheFieldsAndPartsOfTheWholeTreeAndStopsPastAMaximum)
{
    // a message part holding two parts of its own, then a plain one: four parts and five fields at all depths
    const std::string nested = "Content-Type: multipart/mixed; boundary=outer\r\n\r\n"
                               "--outer\r\nContent-Type: multipart/mixed; boundary=inner\r\n\r\n"
                               "--inner\r\nX-A: 1\r\n\r\na\r\n--inner\r\n\r\nb\r\n--inner--\r\n"
                               "--outer\r\nX-B: 2\r\nX-C: 3\r\n\r\nc\r\n--outer--\r\n";
    struct Case
    {
        const char *name;
        // An inclusive maximum: 5 lets this message through, and 4 stops it.
        size_t fields;
        size_t parts;
        // The message of the expected Census::Exceeded, or nullptr when the parse must finish.
        const char *stopped;
    } cases[] = {
        {"both at their maximum", 5, 4, nullptr},
        {"one field too many, in the last part", 4, 4, "Too many header fields"},
        {"one part too many, in the nested body", 5, 3, "Too many MIME parts"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new Census for each row, since it carries the running counts as well as the maxima.
        Census census(c.fields, c.parts);
        try
        {
            // Exceeding a maximum throws out of the constructor, so no partly built tree is left
            // to use.
            Object object(nested.data(), nested.size(), &census);
            // Reached only when nothing was thrown, so a row that expects a stop fails here.
            EXPECT_EQ(c.stopped, nullptr);
            EXPECT_EQ(census.fields(), 5u);
            EXPECT_EQ(census.parts(), 4u);
            // counting changes nothing of the tree
            EXPECT_EQ(written(object), written(Object(nested.data(), nested.size())));
        }
        catch (const Census::Exceeded &error)
        {
            ASSERT_NE(c.stopped, nullptr);
            EXPECT_STREQ(error.what(), c.stopped);
        }
    }
}

} // namespace
