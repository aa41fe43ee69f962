/*
 * Tests the header side of the MIME filters: recognising, decoding and encoding encoded words,
 * folding, parameter values, hex escapes and charset conversion. Small helpers send a value
 * through one stage into a string and end the stage before the string is read. Short values are
 * compared exactly, while folded output is judged by layout rules in checkFolded and by decoding
 * it again. The decoder thus serves as a check on the encoder, and an error in it can show up in
 * encoder tests. Two tests have Python read example cases from a JSON file and pass them over as
 * hex.
 */
#include "foundation/filter/charset.h"
#include "foundation/filter/encodedmimeword.h"
#include "foundation/filter/hexdecode.h"
#include "foundation/filter/mimeheaderdecode.h"
#include "foundation/filter/mimeheaderencode.h"
#include "foundation/filter/mimehex.h"
#include "foundation/filter/mimeword.h"
#include "foundation/filter/rfc2231.h"
#include "foundation/filter/string.h"
#include "foundation/filter/utf8validate.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace Norvander::Filter;

namespace
{

// No flush is called, so the decoder's destruction at the inner brace is the only sign that the
// value has ended. Whatever it holds back until then has to reach out before the return.
std::string decodeHeader(const std::string &value)
{
    std::string out;
    String sink(&out);
    {
        MimeHeaderDecode decoder(&sink);
        decoder.append(value);
    }
    return out;
}

// used is the number of columns already taken on the first line, and lineLength applies to each
// line. context is cast to MimeHeaderEncoding; higher values are used below where more punctuation
// has to be escaped.
std::string encodeHeader(const std::string &value, int context = 0, size_t used = 9, size_t lineLength = 78)
{
    std::string out;
    String sink(&out);
    {
        MimeHeaderEncode encoder(used, lineLength, MimeHeaderEncoding(context), &sink);
        encoder.append(value);
    }
    return out;
}

// Keeps empty parts, so n separators give n + 1 parts: "a  b" split at a space gives "a", "" and
// "b". The separator must not be empty, since start would then never advance.
std::vector<std::string> split(const std::string &text, const std::string &separator)
{
    std::vector<std::string> parts;
    size_t start = 0, at;
    while ((at = text.find(separator, start)) != std::string::npos)
    {
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Uses the validator in its dropping mode: any ill-formed byte goes missing from out, so the text
// is valid exactly when nothing changed.
bool validUtf8(const std::string &text)
{
    std::string out;
    String sink(&out);
    {
        Utf8Validate validate(&sink, false);
        validate.append(text);
    }
    return out == text;
}

// Checks the folding rules on an encoded header: every line within the limit
// (unless it holds one over-long plain word), every encoded word within 75
// characters and decoding on its own to whole UTF-8 characters.
void checkFolded(const std::string &encoded, size_t used, size_t lineLength)
{
    std::vector<std::string> lines = split(encoded, "\r\n");
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string &line = lines[i];
        // Continuation lines keep their leading space after the split, so it counts towards their
        // length. Only the first line shares its room with the header name.
        EXPECT_LE(line.size() + (i == 0 ? used : 0), lineLength) << "line " << i << ": " << line;
        for (const std::string &word : split(line, " "))
        {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test. It also skips the empty part that a continuation line's leading space
            // produces.
            if (word.rfind("=?", 0) != 0) continue;
            EXPECT_LE(word.size(), 75u) << word;
            std::string decoded = decodeHeader(word);
            EXPECT_TRUE(validUtf8(decoded)) << "a character split in " << word;
        }
    }
}

} // namespace

TEST(MimeWord, RecognisesEncodedWords)
{
    struct Row
    {
        const char *word;
        bool encoded;
        // The bare name, without a language tag: "utf-8*en" gives "utf-8". It is empty if the word
        // is not an encoded one.
        const char *charset;
    } rows[] = {
        {"=?utf-8?q?x?=", true, "utf-8"},
        {"=?utf-8*en?q?x?=", true, "utf-8"},
        {"=?ISO-8859-1?B?Y2Fm6Q==?=", true, "ISO-8859-1"},
        {"=?utf-8?x?abc?=", false, ""},
        {"=?utf-8?q?abc", false, ""},
        {"=?q?x?=", false, ""},
        {"=?utf-8?q?"
         "?=",
         true, "utf-8"},
        {"plain", false, ""},
    };
    for (const Row &row : rows)
    {
        MimeWord word(row.word, strlen(row.word), true);
        EXPECT_EQ(word.encoded(), row.encoded) << row.word;
        EXPECT_EQ(word.charset(), row.charset) << row.word;
    }
}

// The rows fix the whitespace rules. Blanks and folds between two encoded words vanish, any other
// run inside the value becomes one space, and runs at either end go. A word in an unknown charset
// yields nothing but still separates its neighbours, which is why "x" and "z" end up two spaces
// apart.
TEST(MimeHeaderDecode, Values)
{
    struct Row
    {
        const char *name;
        const char *value;
        const char *decoded;
    } rows[] = {
        {"latin-1 Q", "=?ISO-8859-1?Q?caf=E9?=", "caf\xC3\xA9"},
        {"UTF-8 B", "=?utf-8?B?Y2Fmw6k=?=", "caf\xC3\xA9"},
        {"language tag", "=?utf-8*en?q?x?=", "x"},
        {"not encoded words stay", "=?utf-8?x?abc?= =?utf-8?q?abc =?q?x?=", "=?utf-8?x?abc?= =?utf-8?q?abc =?q?x?="},
        {"adjacent encoded words join", "=?utf-8?q?a?=   =?utf-8?q?b?=\r\n\t=?utf-8?q?c?=", "abc"},
        {"an encoded and a plain word keep one space", "=?utf-8?q?a?=  plain\r\n =?utf-8?q?b?=", "a plain b"},
        {"unknown charset vanishes, the spaces around it stay", "x =?no-such-charset?q?y?= z", "x  z"},
        {"incomplete escape ends the word", "=?utf-8?q?a=4?=", "a"},
        {"underscore is a space", "=?utf-8?q?a_b?=", "a b"},
        {"a character cut between two words is lost", "=?utf-8?q?a=C3?= =?utf-8?q?=A9b?=", "ab"},
        {"whitespace at both ends goes", "  a  ", "a"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(decodeHeader(row.value), row.decoded) << row.name;
}

// RFC 2047, section 8. A comment's text reaches the decoder without its parentheses
// (the structured-field parser takes them off), so the cases are fed that way.
TEST(MimeHeaderDecode, Rfc2047Examples)
{
    // Each case is printed as two hex fields, so spaces and non-ASCII characters survive both the
    // pipe and the reading with >>. An empty field would shift all the pairs after it.
    Tools::Output cases = Tools::python(R"(
import json, sys
cases = json.load(open(sys.argv[1]))['rfc2047']['cases']
for case in cases:
    print(case['encoded'].encode().hex(), case['expected_decoded'].encode().hex())
)",
                                        "", {KESTROM_VECTORS_DIR "/rfc-examples/rfc-examples.json"});
    ASSERT_EQ(cases.status, 0);
    std::istringstream lines(cases.text);
    std::string encodedHex, expectedHex;
    int count = 0;
    while (lines >> encodedHex >> expectedHex)
    {
        std::string encoded = Tools::unhex(encodedHex), expected = Tools::unhex(expectedHex);
        bool comment = encoded.front() == '(' && encoded.back() == ')';
        // The outer parentheses are removed before decoding and put back afterwards, so the
        // expected text can be compared as it stands in the file.
        std::string decoded =
            comment ? "(" + decodeHeader(encoded.substr(1, encoded.size() - 2)) + ")" : decodeHeader(encoded);
        EXPECT_EQ(decoded, expected) << encoded;
        ++count;
    }
    // Without this count the test would also pass if the script printed no cases at all.
    EXPECT_EQ(count, 11);
}

TEST(EncodedMimeWord, SpaceAndCharacters)
{
    // The frame "=?utf-8?q?" and "?=" takes 12 characters, so a space of 12 leaves no room for
    // content and must throw. With 13, exactly one letter fits and consumed() tells the caller
    // where to go on.
    EXPECT_THROW(EncodedMimeWord("abc", 3, 12, MimeHeaderEncoding(0)), std::runtime_error);
    EncodedMimeWord one("abc", 3, 13, MimeHeaderEncoding(0));
    EXPECT_EQ(one.text(), "=?utf-8?q?a?=");
    EXPECT_EQ(one.consumed(), 1u);
    const char *grusse = "Gr\xC3\xBC\xC3\x9F"
                         "e";
    EncodedMimeWord word(grusse, strlen(grusse), 75, MimeHeaderEncoding(0));
    EXPECT_EQ(word.text(), "=?utf-8?q?Gr=C3=BC=C3=9Fe?=");
    // 12 for the frame, 3 for the plain letters G, r and e, and 12 for four escaped bytes.
    EXPECT_EQ(word.text().size(), 27u);
    EXPECT_THROW(EncodedMimeWord("\xC3\xA9", 2, 17, MimeHeaderEncoding(0)), std::runtime_error)
        << "a two-byte character needs 6 of the 5 characters left";

    // A lead byte between 0xD0 and 0xDF is never separated from its continuation byte.
    std::string cyrillic;
    for (int i = 0; i < 30; ++i)
        cyrillic += "\xD0\x96";
    // 18 is the smallest space that holds one of these characters: 12 for the frame and 6 for two
    // escapes. A space of 23 leaves 11, enough for one character and a lone "=D0"; consumed() must
    // then stay even and not become 3.
    for (size_t space = 18; space <= 75; ++space)
    {
        EncodedMimeWord cut(cyrillic.data(), cyrillic.size(), space, MimeHeaderEncoding(0));
        EXPECT_LE(cut.text().size(), space);
        EXPECT_EQ(cut.consumed() % 2, 0u) << "space " << space;
    }
}

TEST(MimeHeaderEncode, PlainAndEncodedWords)
{
    EXPECT_EQ(encodeHeader("hello   world"), "hello world");
    // A plain word that looks like an encoded one has to be encoded itself, with "=" and "?"
    // escaped, or a decoder would take it for markup.
    EXPECT_EQ(encodeHeader("=?looks?q?encoded?="), "=?utf-8?q?=3D=3Flooks=3Fq=3Fencoded=3F=3D?=");
    // The same address stays plain in context 0 but has its dot and at sign escaped in context 2;
    // context 1 escapes parentheses.
    EXPECT_EQ(encodeHeader("a.b@c", 0), "a.b@c");
    EXPECT_EQ(encodeHeader("a.b@c", 2), "=?utf-8?q?a=2Eb=40c?=");
    EXPECT_EQ(encodeHeader("(x)", 1), "=?utf-8?q?=28x=29?=");
    EXPECT_EQ(encodeHeader("caf\xC3\xA9 au lait"), "=?utf-8?q?caf=C3=A9?= au lait");
    // The expected text is not quite the input: the double space before "und" comes back as one.
    EXPECT_EQ(decodeHeader(encodeHeader("Gr\xC3\xBC\xC3\x9F"
                                        "e aus K\xC3\xB6ln  und Bonn")),
              "Gr\xC3\xBC\xC3\x9F"
              "e aus K\xC3\xB6ln und Bonn");
}

TEST(MimeHeaderEncode, FoldsWithinTheLimitAndNeverSplitsACharacter)
{
    std::string word;
    // Each character takes 6 columns when escaped, and an encoded word of 75 has room for 10 of
    // them, so the 35 characters need at least four words and several folds. Exact decoding then
    // relies on adjacent encoded words being joined again.
    for (int i = 0; i < 35; ++i)
        word += "\xC3\xA9"; // 70 non-ASCII bytes
    std::string encoded = encodeHeader("Subject " + word + " tail", 0, 9, 78);
    EXPECT_NE(encoded.find("\r\n "), std::string::npos);
    checkFolded(encoded, 9, 78);
    EXPECT_EQ(decodeHeader(encoded), "Subject " + word + " tail");

    // Mixes characters of one to four bytes with single and double spaces and a dot that only some
    // contexts escape. The index range 0 to 8 below must follow the size of this array.
    const char *alphabet[] = {"a", "bc", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xD0\x96", " ", "  ", "x.y"};
    // The fixed seed makes a failing round repeatable with the same standard library; the
    // distributions may give other values in another one.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round)
    {
        std::string value;
        int count = std::uniform_int_distribution<int>(1, 80)(random);
        for (int i = 0; i < count; ++i)
            value += alphabet[std::uniform_int_distribution<size_t>(0, 8)(random)];
        size_t lineLength = round % 2 ? 78 : 40;
        // Both contexts get the same value. Only the layout is checked here, as runs of spaces
        // would not come back unchanged.
        for (int context : {0, 2})
        {
            std::string folded = encodeHeader(value, context, 10, lineLength);
            checkFolded(folded, 10, lineLength);
        }
    }
}

TEST(MimeHeaderEncode, TooShortALineStillEnds)
{
    // Below the least workable line length a four-byte character never fits; the
    // encoder writes it over-long rather than folding without end.
    std::string encoded = encodeHeader("\xF0\x9F\x98\x80", 0, 0, 10);
    // The four escaped bytes and the frame need 24 columns against a limit of 10. So the layout is
    // not checked, only that the call returns and the text survives.
    EXPECT_EQ(decodeHeader(encoded), "\xF0\x9F\x98\x80");
}

// RFC 2231, sections 4 and 4.1: the percent-encoded parts of the extended
// parameter values decode to the expected text, and our encoding of that text
// decodes back to it.
TEST(Rfc2231, ParameterValueExamples)
{
    // The script collects the percent-encoded sections, without any charset and language prefix,
    // and the quoted plain sections separately. Headers with no encoded section are skipped. "-"
    // stands for an empty quoted part, so that >> always finds three fields; it cannot be mistaken
    // for hex.
    Tools::Output cases = Tools::python(R"py(
import json, re, sys
for case in json.load(open(sys.argv[1]))['rfc2231']['cases']:
    parts = re.findall(r"\*(?:\d+\*)?=(?:[^';\s]*'[^';\s]*')?([^;\s]+)", case['header'])
    quoted = re.findall(r'\*\d+="([^"]*)"', case['header'])
    if not parts:
        continue
    print(''.join(parts).encode().hex(), ''.join(quoted).encode().hex() or '-', case['expected'].encode().hex())
)py",
                                        "", {KESTROM_VECTORS_DIR "/rfc-examples/rfc-examples.json"});
    ASSERT_EQ(cases.status, 0);
    std::istringstream lines(cases.text);
    std::string encodedHex, quotedHex, expectedHex;
    int count = 0;
    while (lines >> encodedHex >> quotedHex >> expectedHex)
    {
        std::string quoted = quotedHex == "-" ? "" : Tools::unhex(quotedHex);
        std::string expected = Tools::unhex(expectedHex);
        std::string decoded;
        {
            String sink(&decoded);
            HexDecode decoder(&sink);
            decoder.append(Tools::unhex(encodedHex));
        }
        // Quoted sections are not percent-decoded, so they are added after decoding. This requires
        // them to follow the encoded ones in the header.
        EXPECT_EQ(decoded + quoted, expected);
        std::string ours, back;
        {
            // Our encoding is checked only by decoding it, because the choice of bytes to escape
            // may differ from the example's.
            String sink(&ours);
            Rfc2231 encoder(&sink);
            encoder.append(expected);
        }
        {
            String sink(&back);
            HexDecode decoder(&sink);
            decoder.append(ours);
        }
        EXPECT_EQ(back, expected) << ours;
        ++count;
    }
    EXPECT_EQ(count, 2);
}

TEST(MimeHex, EscapesAndDigits)
{
    MimeHex escape('\xE9');
    // The length is given explicitly, so the test does not depend on a terminator after the three
    // characters.
    EXPECT_EQ(std::string(escape.data(), 3), "=E9");
    EXPECT_EQ(escape.byte(), '\xE9');
    // Lower-case digits are accepted as well: 3d is 61, the equals sign.
    EXPECT_EQ(MimeHex::byte("3d"), '=');
}

TEST(Charset, ConvertsAcrossPiecesAndSkipsInvalidBytes)
{
    // The null sink is never written to, as the constructor has to throw for the unknown name.
    EXPECT_THROW(Charset("no-such-charset", "utf-8", nullptr), std::runtime_error);
    std::string out;
    String sink(&out);
    {
        Charset convert("UTF-8", "ISO-8859-1", &sink);
        // The two-byte character is cut between the calls: C3 has to be kept until A9 arrives, and
        // together they become E9. The FF that follows can never occur in UTF-8 and is skipped,
        // leaving the space and "!" next to each other.
        convert.append(std::string("caf\xC3"));
        convert.append(std::string("\xA9 \xFF!"));
    }
    EXPECT_EQ(out, "caf\xE9 !");
}
