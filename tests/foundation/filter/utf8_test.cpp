/*
 * Exercises the UTF-8 validator and the encoder and decoder for escaped internationalised
 * addresses. Pieces cut inside a character check that the validator and the encoder keep an
 * unfinished sequence between calls. Broken sequences must come out as a replacement character or
 * vanish, depending on the filter and its setting.
 */
#include "foundation/filter/string.h"
#include "foundation/filter/utf8addrdecode.h"
#include "foundation/filter/utf8addrencode.h"
#include "foundation/filter/utf8validate.h"

#include "recorder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Norvander::Filter;
using Harness::through;

namespace
{

const std::string fffd = "\xEF\xBF\xBD";

} // namespace

// A sequence that starts well but is cut short by another character gives one replacement: E2 82
// before "A". Bytes that cannot belong together are replaced one by one: A0 may not follow ED, so
// ED A0 80 gives three. A sequence still open when the stream ends gives nothing in either mode.
TEST(Utf8Validate, RejectsIllFormedSequences)
{
    struct Row
    {
        const char *name;
        std::vector<std::string> pieces;
        std::string replaced;
        std::string dropped;
    } rows[] = {
        {"a character cut between pieces", {"a\xC3", "\xA9"}, "a\xC3\xA9", "a\xC3\xA9"},
        {"overlong form", {"\xC0\x80"}, fffd + fffd, ""},
        {"truncated character before ASCII",
         {"\xE2\x82"
          "A"},
         fffd + "A",
         "A"},
        {"truncated character, cut before the ASCII", {"\xE2\x82", "A"}, fffd + "A", "A"},
        {"surrogate", {"\xED\xA0\x80"}, fffd + fffd + fffd, ""},
        {"above U+10FFFF", {"\xF4\x90\x80\x80"}, fffd + fffd + fffd + fffd, ""},
        {"stream ends inside a character", {"ok\xF0\x9F\x98"}, "ok", "ok"},
        {"four-byte character in single bytes",
         {"\xF0", "\x9F", "\x98", "\x80"},
         "\xF0\x9F\x98\x80",
         "\xF0\x9F\x98\x80"},
        {"highest code point", {"\xF4\x8F\xBF\xBF"}, "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"stray continuation amid text", {"a\x80z"}, "a" + fffd + "z", "az"},
    };
    for (const Row &row : rows)
    {
        EXPECT_EQ(through<Utf8Validate>(row.pieces, true), row.replaced) << row.name;
        EXPECT_EQ(through<Utf8Validate>(row.pieces, false), row.dropped) << row.name;
    }
}

TEST(Utf8AddrEncode, XtextAndUnitext)
{
    struct Row
    {
        const char *name;
        std::vector<std::string> pieces;
        // When true, non-ASCII characters pass unescaped, while "+" is still escaped. When false,
        // C3 BC becomes its code point: 3 * 64 + 60 is 252, or FC.
        bool raw;
        const char *out;
    } rows[] = {
        {"xtext form", {"j\xC3\xBCrgen+x"}, false, "j\\x{FC}rgen\\x{2B}x"},
        {"unitext form keeps the character", {"j\xC3\xBCrgen+x"}, true, "j\xC3\xBCrgen\\x{2B}x"},
        {"space", {" "}, false, "\\x{20}"},
        {"lone continuation byte", {"\x80"}, false, "\\x{FFFD}"},
        {"a character cut between pieces", {"\xF0\x9F", "\x98\x80"}, false, "\\x{1F600}"},
        {"broken character before ASCII",
         {"\xC3"
          "a"},
         false,
         "\\x{FFFD}"},
        {"equals and backslash", {"=\\"}, false, "\\x{3D}\\x{5C}"},
        // A non-ASCII local part in the utf-8-addr-xtext form of RFC 6533.
        {"Chinese local part", {"\xE5\xBC\xA0\xE4\xB8\x89@example.com"}, false, "\\x{5F20}\\x{4E09}@example.com"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(through<Utf8AddrEncode>(row.pieces, row.raw), row.out) << row.name;
}

// A backslash before anything other than "x{" is dropped and the next character kept. An escape
// beyond 10FFFF, or one without its closing brace, gives nothing; hex digits may have either case.
TEST(Utf8AddrDecode, Escapes)
{
    struct Row
    {
        const char *in;
        std::string out;
    } rows[] = {
        {"\\x{1F600}", "\xF0\x9F\x98\x80"},
        {"\\x{110000}", ""},
        {"\\y", "y"},
        {"\\xA", "xA"},
        {"j\\x{FC}rgen\\x{2b}x", "j\xC3\xBCrgen+x"},
        {"open \\x{41", "open "},
        {"\\x{5F20}\\x{4E09}@example.com", "\xE5\xBC\xA0\xE4\xB8\x89@example.com"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(through<Utf8AddrDecode>({row.in}), row.out) << row.in;
}
