/*
 * Exercises the filters that escape and unescape bytes for transfer: quoted-printable, URL, hex
 * and xtext coding, and backslash escaping. Input goes in as one or more pieces, and the joined
 * output is compared with the expected text. Decoders get escapes cut between pieces, since they
 * have to carry a half-read escape into the next call. Where a Recorder is the sink, the division
 * of the output into calls is checked too.
 */
#include "foundation/filter/escape.h"
#include "foundation/filter/forceend.h"
#include "foundation/filter/hexencode.h"
#include "foundation/filter/quotedprintabledecode.h"
#include "foundation/filter/quotedprintableencode.h"
#include "foundation/filter/string.h"
#include "foundation/filter/urldecode.h"
#include "foundation/filter/urlencode.h"
#include "foundation/filter/xtextdecode.h"
#include "foundation/filter/xtextencode.h"
#include "recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using namespace Norvander::Filter;
using Harness::Recorder;
using Harness::through;
using testing::ElementsAre;

namespace
{

// The result is returned after the block, so it includes what the encoder writes on destruction.
// With flush false that is the sole way for held text to come out.
std::string qpEncode(const std::string &text, bool flush)
{
    std::string out;
    String sink(&out);
    {
        QuotedPrintableEncode encoder(&sink);
        encoder.append(text);
        if (flush) encoder.flush();
    }
    return out;
}

} // namespace

// A line has at most 76 characters including the "=" of a soft break, so 75 letters fit before it.
// An escape is not split: after 73 letters "=FF" would end at 76 and leave no room for the "=", so
// it moves to the next line whole.
TEST(QuotedPrintableEncode, Lines)
{
    struct Row
    {
        const char *name;
        std::string in;
        std::string out;
    } rows[] = {
        {"a long line gets a soft break", std::string(100, 'a'), std::string(75, 'a') + "=\r\n" + std::string(25, 'a')},
        {"space before a line end", "a \nb", "a =\r\n\r\nb"},
        {"equals sign", "a=b", "a=3Db"},
        {"CR LF becomes one line end", "a\r\nb", "a\r\nb"},
        {"lone CR is a line end too", "a\rb", "a\r\nb"},
        {"eight-bit and control bytes", "caf\xC3\xA9\x01", "caf=C3=A9=01"},
        {"an escape that would cross the limit moves to the next line", std::string(73, 'a') + "\xFF",
         std::string(73, 'a') + "=\r\n=FF"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(qpEncode(row.in, true), row.out) << row.name;
}

// Whitespace at the very end must not be left bare: a transport may strip it.
TEST(QuotedPrintableEncode, ProtectsTrailingWhitespaceWithOrWithoutFlush)
{
    EXPECT_EQ(qpEncode("end \t", true), "end \t=\r\n");
    EXPECT_EQ(qpEncode("end \t", false), "end \t=\r\n");
    // Text that ends in a visible character gets no soft break.
    EXPECT_EQ(qpEncode("end", false), "end");

    // The body translator's chain, destroyed head first without a flush.
    std::string out;
    String sink(&out);
    {
        ForceEnd end(&sink, "\r\n", 2);
        // Declared after the ForceEnd and so destroyed before it: the encoder's closing soft break
        // still finds a living receiver. ForceEnd then sees text that ends in CR LF and adds no
        // second one.
        QuotedPrintableEncode encoder(&end);
        encoder.append(std::string("last words "));
    }
    EXPECT_EQ(out, "last words =\r\n");
}

TEST(QuotedPrintableEncode, NoLineLongerThan76)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += static_cast<char>((i * 37) % 256);
    std::string encoded = qpEncode(text, true);
    size_t start = 0;
    while (start < encoded.size())
    {
        size_t end = encoded.find("\r\n", start);
        // The last line may lack a CR LF. Its start then becomes size plus 2, which ends the loop.
        if (end == std::string::npos) end = encoded.size();
        EXPECT_LE(end - start, 76u);
        start = end + 2;
    }
}

// Spaces between the "=" and the line end belong to the soft break and vanish with it. An escape
// still unfinished when the input ends gives no output.
TEST(QuotedPrintableDecode, EscapesAndSoftBreaks)
{
    struct Row
    {
        const char *name;
        std::vector<std::string> pieces;
        const char *out;
    } rows[] = {
        {"escaped equals", {"=3D"}, "="},
        {"soft break vanishes", {"a=\r\nb"}, "ab"},
        {"soft break after spaces", {"a=  \r\nb"}, "ab"},
        {"escape split after its first digit", {"caf=C", "3=A9"}, "caf\xC3\xA9"},
        {"escape split after the equals sign", {"x=", "41"}, "xA"},
        {"lower-case digits", {"=c3=a9"}, "\xC3\xA9"},
        {"incomplete escape at the end is dropped", {"ab=4"}, "ab"},
        // The soft line breaks of RFC 2045, section 6.7, rule 5.
        {"the RFC 2045 example",
         {"Now's the time =\r\nfor all folk to come=\r\n to the aid of their country."},
         "Now's the time for all folk to come to the aid of their country."},
    };
    for (const Row &row : rows)
        EXPECT_EQ(through<QuotedPrintableDecode>(row.pieces), row.out) << row.name;
}

TEST(PercentAndUrlEncoding, Cases)
{
    EXPECT_EQ(through<UrlEncode>({"a b/\xC3", "Z9-._~"}), "a+b%2f%c3Z9-._~");
    EXPECT_EQ(through<UrlDecode>({"a+b%2F%2f%", "2f"}), "a b///");
    EXPECT_EQ(through<UrlDecode>({"a%4", "1b+c"}), "aAb c") << "an escape split between pieces";
    // "g" counts as 16. So "%1g" is 1 * 16 + 16, or 32, a space, and "%g1" is 16 * 16 + 1, or 257,
    // of which the low byte 1 remains.
    EXPECT_EQ(through<UrlDecode>({"x%1g%g1%"}), "x \x01") << "digits out of range carry; a cut escape gives nothing";
    EXPECT_EQ(through<HexEncode>({"a*\xE9"}, " *'%()<>@,;:\\\"/[]?="), "a%2a%e9");

    Recorder run;
    HexEncode encoder(&run, " *'%()<>@,;:\\\"/[]?=");
    encoder.append("letters", 7, true);
    EXPECT_THAT(run.pieces(), ElementsAre("letters")) << "a run passes in one call";
    EXPECT_TRUE(run.calls[0].stable);
}

TEST(Xtext, EncodesAndDecodesAcrossPieces)
{
    // The length is given as 5 to take in the byte 0xFF as well; it is escaped although it is not
    // in the set of "+", "=" and space.
    EXPECT_EQ(through<XtextEncode>({std::string("a+= \xFF", 5)}), "a+2B+3D+20+FF");
    struct Row
    {
        std::vector<std::string> pieces;
        const char *out;
    } rows[] = {{{"+2B"}, "+"}, {{"+", "2B"}, "+"}, {{"+2", "B"}, "+"}, {{"x+", "2", "Bx"}, "x+x"}};
    for (const Row &row : rows)
        EXPECT_EQ(through<XtextDecode>(row.pieces), row.out) << testing::PrintToString(row.pieces);
    // An ORCPT value whose local part holds the two bytes that xtext must escape.
    EXPECT_EQ(through<XtextEncode>({"rfc822;bill+sales=x@example.com"}), "rfc822;bill+2Bsales+3Dx@example.com");
    EXPECT_EQ(through<XtextDecode>({"rfc822;bill+2Bsales+3Dx@example.com"}), "rfc822;bill+sales=x@example.com");
}

TEST(Escape, QuotesAndBackslashes)
{
    Recorder out;
    Escape escape(&out, "\\\"", '\\');
    escape.append("plain text", 10, true);
    EXPECT_THAT(out.pieces(), ElementsAre("plain text"));
    // Cleared so that the text below covers the second append alone.
    out.calls.clear();
    escape.append(std::string("say \"x\""));
    EXPECT_EQ(out.text(), "say \\\"x\\\"");
}
