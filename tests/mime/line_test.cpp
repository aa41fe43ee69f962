/*
 * Checks a single header line from parsing to writing: the views of its name and value, the errors
 * for text that is no line, and the form it takes for peers of different capabilities. Most
 * writing tests go through one helper that parses a text and encodes the line into a string. A
 * line that the peer can take passes through with its line ends made CRLF; otherwise its value is
 * written anew by the rules of its field, or by a fallback if it does not parse. The last test
 * swaps entries in the shared registry of field types and puts the old ones back.
 */
#include "foundation/filter/linelength.h"
#include "foundation/filter/memory.h"
#include "foundation/filter/string.h"
#include "mime/capabilities.h"
#include "mime/emptyline.h"
#include "mime/fieldtypes.h"
#include "mime/line.h"
#include "mime/parseerror.h"

#include "written.h"

#include <gtest/gtest.h>

#include <string>

using namespace Norvander::Mime;

namespace
{

std::string written(const std::string &text, const Capabilities &capabilities = Capabilities::standard())
{
    // The leading :: is needed because inside this namespace the plain name finds this function
    // and not the template from written.h.
    return ::written<Line>(Line(text.data(), text.size()), capabilities);
}

TEST(Line, NameAndValueViews)
{
    std::string text = "Subject: hello world\r\nTo: x\r\n";
    Line line(text.data(), text.size());
    EXPECT_EQ(line.key.string(), "Subject");
    EXPECT_EQ(line.value.string(), "hello world");
    // The value starts at 9: seven letters, the colon and one blank. The size of 22 adds the 11
    // bytes of the value and the CRLF, and leaves the To line to the next parse.
    EXPECT_EQ(line.key.valuepos, 9u);
    EXPECT_EQ(line.size, 22u);

    std::string folded = "Subject: one\r\n two  \r\nX: y";
    Line fold(folded.data(), folded.size());
    // The value keeps the line break inside it but not the blanks at its end. The size still
    // counts those, since it tells where the next line begins.
    EXPECT_EQ(fold.value.string(), "one\r\n two");
    EXPECT_EQ(fold.size, 22u);

    std::string blanks = "Comments:   \t \r\n";
    Line empty(blanks.data(), blanks.size());
    EXPECT_EQ(empty.value.size, 0u);
    // With nothing but white space after the colon, the value position moves on to the line end: 9
    // bytes for name and colon, then 5 blanks and tabs.
    EXPECT_EQ(empty.key.valuepos, 14u);
    EXPECT_EQ(empty.size, blanks.size());

    Line colonFirst(":x\n", 3);
    // A colon in first place gives an empty name and is no error.
    EXPECT_EQ(colonFirst.key.size, 0u);
    EXPECT_EQ(colonFirst.value.string(), "x");

    // Copies point their value at their own key.
    Line copy = line;
    // The value holds a pointer to its key. A memberwise copy would still point into the line it
    // was copied from and dangle once that is gone.
    EXPECT_EQ(copy.value.key, &copy.key);
}

TEST(Line, ParseErrors)
{
    struct Case
    {
        const char *name;
        std::string text;
        const char *error; // null: EmptyLine
        // For an error this is the offset behind the bad line, where the next one starts: 13 is
        // the T of To in the first case. For an empty line it is the size of the line break.
        uint64_t position;
    } cases[] = {
        {"blank before the colon", "Subject : x\r\nTo: y\r\n", "Missing colon", 13},
        {"no colon at the end of the text", "abc", "Key cannot be retrieved (no colon)", 3},
        {"no colon before LF", "abc\nTo: y\n", "Missing colon", 4},
        {"continuation with nothing to continue", " x: y\r\n", "Missing colon", 7},
        {"lone CR is white space in a name", "\r", "Key cannot be retrieved (no colon)", 1},
        {"CR LF", "\r\nbody", nullptr, 2},
        {"LF", "\nbody", nullptr, 1},
        {"nothing", "", nullptr, 0},
    };
    for (const Case &c : cases)
    {
        try
        {
            static_cast<void>(Line(c.text.data(), c.text.size()));
            // Reached only if the constructor did not throw, as no text in the table is a line.
            ADD_FAILURE() << c.name;
        }
        catch (const EmptyLine &empty)
        {
            EXPECT_EQ(c.error, nullptr) << c.name;
            EXPECT_EQ(empty.size, c.position) << c.name;
        }
        catch (const ParseError &error)
        {
            ASSERT_NE(c.error, nullptr) << c.name;
            EXPECT_STREQ(error.what(), c.error) << c.name;
            EXPECT_EQ(error.position, c.position) << c.name;
        }
    }
    // A null C string is treated like an empty text.
    EXPECT_THROW(Line(static_cast<const char *>(nullptr)), EmptyLine);
}

TEST(Line, Writing)
{
    // Cut after \x9f because the e that follows would be read as one more hex digit.
    const std::string subject = "Subject: gr\xc3\xbc\xc3\x9f"
                                "e aus K\xc3\xb6ln\r\n";
    // Non-ASCII bytes are what makes a line new for the standard peer. White space between the
    // colon and the value survives this, while runs of blanks and folds inside unstructured text
    // shrink to one blank.
    struct Case
    {
        const char *name;
        std::string text;
        const Capabilities &capabilities;
        std::string expected;
    } cases[] = {
        {"ASCII line unchanged", "Subject:  two  blanks\r\n folded\r\n", Capabilities::standard(),
         "Subject:  two  blanks\r\n folded\r\n"},
        {"bare LF becomes CRLF", "Subject: a\n b\n", Capabilities::standard(), "Subject: a\r\n b\r\n"},
        {"UTF-8 subject for a plain peer", subject, Capabilities::standard(),
         "Subject: =?utf-8?q?gr=C3=BC=C3=9Fe?= aus =?utf-8?q?K=C3=B6ln?=\r\n"},
        {"UTF-8 subject for an 8-bit peer", subject, Capabilities::utf8(), subject},
        {"adjacent encoded words stay one word when a plain peer makes the line new",
         "Subject: gr\xc3\xbc\xc3\x9f =?utf-8?q?aus_K?= =?utf-8?q?=C3=B6ln?=\r\n", Capabilities::standard(),
         "Subject: =?utf-8?q?gr=C3=BC=C3=9F?= aus =?utf-8?q?K=C3=B6ln?=\r\n"},
        {"Comments keep their 8-bit bytes", "Comments:  K\xc3\xb6ln   und\r\n  Bonn\r\n", Capabilities::standard(),
         "Comments:  K\xc3\xb6ln und Bonn\r\n"},
        {"Content-ID loses its comment", "Content-ID:   <a@b> (x) \xc3\xa4\r\n", Capabilities::standard(),
         "Content-ID:   <a@b>\r\n"},
        {"Content-ID without brackets falls back", "Content-ID: a@b \xc3\xa4\n", Capabilities::standard(),
         "Content-ID: a@b \xc3\xa4\r\n"},
        {"Content-Type canonical", "Content-Type: text/plain;charset=\"utf-8\"; name=\"\xc3\xa4.txt\"\r\n",
         Capabilities::standard(), "Content-Type: text/plain; charset=utf-8; name*=utf-8''%c3%a4.txt\r\n"},
        {"Content-Type made new keeps the blanks of a quoted boundary",
         "Content-Type: multipart/mixed; boundary=\"==  x  ==\"; name=\"\xc3\xa4\"\r\n", Capabilities::standard(),
         "Content-Type: multipart/mixed; boundary=\"==  x  ==\"; name*=utf-8''%c3%a4\r\n"},
        {"bad Content-Type as it came", "Content-Type: text /plain; x=\xc3\xa4\n", Capabilities::standard(),
         "Content-Type: text /plain; x=\xc3\xa4\r\n"},
        {"Content-Transfer-Encoding canonical", "Content-Transfer-Encoding: BASE64 \xc3\xa4\r\n",
         Capabilities::standard(), "Content-Transfer-Encoding: BASE64 \xc3\xa4\r\n"},
        {"signature fields without a type as they came", "DKIM-Signature: v=1;\r\n b=\xc3\xa4\n",
         Capabilities::standard(), "DKIM-Signature: v=1;\r\n b=\xc3\xa4\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(written(c.text, c.capabilities), c.expected) << c.name;
}

// A memory result keeps references to bytes passed as persistent. A re-encoded line writes what a field parsed from
// the value holds, which dies with the line's writer: those bytes must be copied, whatever the caller allows.
TEST(Line, ReencodedLinesLeaveNoReferencesBehind)
{
    std::string words;
    // Makes 1490 bytes of text, so the values are long and fold over many lines.
    for (int i = 0; i < 200; ++i)
        words += " word" + std::to_string(i);
    const std::string lines[] = {
        "Content-Type: text/plain; a=\"x\xc3\xa4\"; name=\"" + words + "\"\r\n",
        "Content-Disposition: attachment; a=\"x\xc3\xa4\"; name=\"" + words + "\"\r\n",
        "To: \"J\xc3\xb6rg" + words + "\" <j@x.example>, \"Jim" + words + "\" <jim@x.example>\r\n",
        "Subject: =?utf-8?q?J=C3=B6rg?=" + words + " =?utf-8?q?J=C3=B6rg?=" + words + "\r\n",
    };
    for (const std::string &text : lines)
    {
        Norvander::Filter::Memory memory;
        {
            // The source text outlives this block, but the line and the fields parsed from it do
            // not. Reading the memory after the block shows whether a reference to them was left.
            Line line(text.data(), text.size());
            line.encode(Capabilities::standard(), &memory, true);
        }
        // Joins the collected pieces so that data() and size() describe one run of bytes.
        memory.collapse();
        EXPECT_EQ(std::string(memory.data(), memory.size()), written(text)) << text.substr(0, 20);
    }
}

TEST(Line, ReencodedValuesFoldAfterTheName)
{
    // A first word that does not fit after the name, the colon and the blank moves to a continuation line.
    std::string name(70, 'N');
    // The name, the colon and the blank take 72 characters and the word 21, which makes 93 and
    // breaks the limit of 78. The blank after the colon stays on the first line.
    std::string word = "\xc3\xa4" + std::string(20, 'w');
    EXPECT_EQ(written(name + ": " + word + "\r\n"), name + ": \r\n " + word + "\r\n");

    // Long plain values fold at white space within 78 characters.
    std::string words;
    // 30 words of 5 characters and the 9 of the name with its colon make 159 characters, too many
    // for two lines.
    for (int i = 0; i < 30; ++i)
        words += " w\xc3\xa4rt";
    std::string out = written("Comments:" + words + "\r\n");
    size_t start = 0;
    while (start < out.size())
    {
        size_t end = out.find("\r\n", start);
        size_t characters = 0;
        // Counts characters and not bytes: a UTF-8 continuation byte has 10 as its top bits and is
        // left out, so c3 a4 counts once.
        for (size_t i = start; i < end; ++i)
            if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) ++characters;
        EXPECT_LE(characters, 78u);
        start = end + 2;
    }
}

TEST(Line, LongContentTypeFoldsBetweenParameters)
{
    std::string value = "multipart/mixed; boundary=\"=_part_0123456789abcdef\"; charset=utf-8;"
                        " name=\"Gr\xc3\xbc\xc3\x9f"
                        "e an alle.txt\"; format=flowed; delsp=yes";
    // The first line ends at 66 characters, as the charset would take it to 81. The second reaches
    // 76 with the format, and delsp would make it 86. The boundary keeps its quotes because it
    // contains an equals sign.
    std::string out = written("Content-Type: " + value + "\r\n");
    EXPECT_EQ(out, "Content-Type: multipart/mixed; boundary=\"=_part_0123456789abcdef\";\r\n"
                   " charset=utf-8; name*=utf-8''Gr%c3%bc%c3%9fe%20an%20alle.txt; format=flowed;\r\n"
                   " delsp=yes\r\n");
}

TEST(Line, ReducedCapabilitiesReencodeASCII)
{
    Capabilities narrow;
    // The line is plain ASCII but 47 characters long, over the 40 set here, so it is written anew.
    // It breaks after ffff at 37 characters, since the next word would end at 42.
    narrow.lengths = {998, 40};
    EXPECT_EQ(written("X-Note: aaaa bbbb cccc dddd eeee ffff gggg hhhh\r\n", narrow),
              "X-Note: aaaa bbbb cccc dddd eeee ffff\r\n gggg hhhh\r\n");
    Capabilities reserved(true);
    // With this set, even an ASCII address line is written anew: the fold goes and one blank
    // follows the comma, but the blanks after the colon stay.
    reserved.reserved = true;
    EXPECT_EQ(written("To:   a@b,\r\n    c@d\r\n", reserved), "To:   a@b, c@d\r\n");
}

TEST(Line, Validity)
{
    // Validity goes by the field: a multipart type needs its boundary and a Content-ID its
    // brackets, while an unclosed parenthesis in a Subject does no harm.
    struct Case
    {
        std::string text;
        bool valid;
    } cases[] = {
        {"Content-Type: multipart/mixed\r\n", false},
        {"Content-Type: multipart/mixed; boundary=x\r\n", true},
        {"Content-ID: abc\r\n", false},
        {"Content-Transfer-Encoding: base64x\r\n", false},
        {"Content-Disposition: ;\r\n", false},
        {"Subject: (anything\r\n", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Line(c.text.data(), c.text.size()).valid(), c.valid) << c.text;
}

TEST(Line, RegisteredFieldTypes)
{
    // A field type with a visible effect: upper case in the output proves that this type wrote the
    // value, and a leading exclamation mark makes it fail on demand.
    struct Upper : FieldType
    {
        uint64_t encode(const Capabilities &, Norvander::Filter::LineLength *result, const char *data, size_t size,
                        bool) const override
        {
            // Comes before the append, so a bad value throws while nothing has been written and
            // the fallback can start from the same point.
            validate(data, size);
            std::string text(data, size);
            for (char &c : text)
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            // The text dies with this call, so false asks the result to copy it.
            return result->append(text.data(), text.size(), false);
        }
        void validate(const char *data, size_t size) const override
        {
            if (size == 0 || data[0] == '!') throw std::runtime_error("bad value");
        }
    };
    // The address and DKIM fields are registered from the start; the test puts their types back for the tests after
    // it.
    auto from = FieldTypes::find(Key("From"));
    // The registry is shared by all tests of the process, so both old types are held here while
    // others take their place.
    auto dkim = FieldTypes::find(Key("DKIM-Signature"));
    // Adding a type under a name that has one replaces it. The case of the name does not matter:
    // this entry serves DKIM-Signature and is removed as DKIM-SIGNATURE below.
    FieldTypes::add("dkim-signature", std::make_shared<Upper>());
    FieldTypes::add("From", std::make_shared<Upper>());
    // The non-ASCII letter is what brings the type into play, as an ASCII line would pass through
    // as it came.
    EXPECT_EQ(written("DKIM-Signature: v=1; \xc3\xa4\r\n"), "DKIM-Signature: V=1; \xc3\xa4\r\n");
    // A failed parse falls back as the field's kind does: signatures unchanged, addresses word-wrapped.
    EXPECT_EQ(written("DKIM-Signature: !  \xc3\xa4\r\n"), "DKIM-Signature: !  \xc3\xa4\r\n");
    EXPECT_EQ(written("From: !  \xc3\xa4\r\n"), "From: ! \xc3\xa4\r\n");
    // The exception from validate turns into false here and does not reach the caller.
    EXPECT_FALSE(Line("From: !x\r\n").valid());
    FieldTypes::remove("DKIM-SIGNATURE");
    FieldTypes::remove("from");
    // Without a registered type nothing checks the value, so the same line counts as valid.
    EXPECT_TRUE(Line("From: !x\r\n").valid());
    // Null if no type was registered under the name at the start; then it stays removed.
    if (from) FieldTypes::add("From", from);
    if (dkim) FieldTypes::add("DKIM-Signature", dkim);
}

} // namespace
