// Every filter through the same harness: whole, byte by byte and at random split
// points, with the producer's buffers poisoned after each call and a sink that keeps
// stable pieces by pointer.
#include "harness.h"

#include "foundation/filter/append.h"
#include "foundation/filter/base64decode.h"
#include "foundation/filter/base64encode.h"
#include "foundation/filter/bufferuntil.h"
#include "foundation/filter/charset.h"
#include "foundation/filter/combinecalls.h"
#include "foundation/filter/escape.h"
#include "foundation/filter/forceend.h"
#include "foundation/filter/gunzip.h"
#include "foundation/filter/gzip.h"
#include "foundation/filter/hexdecode.h"
#include "foundation/filter/hexencode.h"
#include "foundation/filter/linetracker.h"
#include "foundation/filter/merge.h"
#include "foundation/filter/mimeheaderdecode.h"
#include "foundation/filter/mimeheaderencode.h"
#include "foundation/filter/newlineconverter.h"
#include "foundation/filter/quotedprintabledecode.h"
#include "foundation/filter/quotedprintableencode.h"
#include "foundation/filter/rawhexdecode.h"
#include "foundation/filter/rawhexencode.h"
#include "foundation/filter/replace.h"
#include "foundation/filter/rfc2231.h"
#include "foundation/filter/rtrim.h"
#include "foundation/filter/smtpdecode.h"
#include "foundation/filter/smtpencode.h"
#include "foundation/filter/split.h"
#include "foundation/filter/strip.h"
#include "foundation/filter/urldecode.h"
#include "foundation/filter/urlencode.h"
#include "foundation/filter/utf8addrdecode.h"
#include "foundation/filter/utf8addrencode.h"
#include "foundation/filter/utf8validate.h"
#include "foundation/filter/wordwrap.h"
#include "foundation/filter/xtextdecode.h"
#include "foundation/filter/xtextencode.h"

#include <gtest/gtest.h>

using namespace Norvander::Filter;
using Harness::Case;
using Harness::Chain;
using Norvander::Filter::Result;

namespace
{

// Gathers what filters tend to trip over: leading dots, bare CR and LF, blanks before a line end,
// multi-byte characters, a line of more than 100 bytes and an end without a newline. The literal
// is broken before "e\r\n" because a hex escape takes every hex digit that follows, so the e would
// become part of \x9F.
const std::string body = "Hello world.\r\n.leading dot\r\n..two dots\r\nbare\nLF\n.dot after bare LF\r\n"
                         "trailing space \r\ntab\t\r\n=equals and caf\xC3\xA9 Gr\xC3\xBC\xC3\x9F"
                         "e\r\n" +
                         std::string(100, 'x') + "\r\n\xF0\x9F\x98\x80 emoji\rlone CR\r\n\r\nend ";

// A CR before LF is dropped and its LF copied, while any other CR turns into LF, so a CR LF b CR c
// becomes a LF b LF c. A CR at the very end counts as lone.
std::string toLF(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\r')
            out += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            out += '\n';
    }
    return out;
}

std::string binary()
{
    std::string data;
    unsigned value = 7;
    for (int i = 0; i < 20000; ++i)
    {
        // Unsigned overflow wraps by definition, so the sequence is the same on every run.
        value = value * 1103515245 + 12345;
        // Every third byte is noise and the rest repeats a 15-character text, giving the
        // compressor both kinds of data. The shift takes higher bits, as the low ones of such a
        // generator repeat after a short period.
        data += i % 3 == 0 ? static_cast<char>(value >> 16) : "mail body text "[i % 15];
    }
    return data;
}

// Each row gives a name, the stages, the input and the expected output, or nullopt where only
// agreement between the feeds counts. Stages are added from the sink towards the input, so the
// last one added sees the data first. add serves constructors that take the next stage first,
// addLast those that take it last.
std::vector<Case> cases()
{
    // Several rows aim at state kept between calls. Replacing aab in aaaab must give aaX, so after
    // a failed match the filter has to keep the last two a's as a new beginning. Matches do not
    // overlap: ababab gives X and a left-over ab. SmtpDecode ends at the line with a single dot,
    // so QUIT is not in its output, and it keeps the dot after a bare LF. The UTF-16LE text is
    // given with its length of 8 because it contains zero bytes.
    std::vector<Case> all = {
        {"CombineCalls", [](Chain &c) { c.add<CombineCalls>(); }, body, body},
        {"BufferUntil", [](Chain &c) { c.add<BufferUntil>(" \r\n\t"); }, "two words\r\nand\tmore", "twowordsandmore"},
        {"Append", [](Chain &c) { c.add<Append>("\r\n", size_t{2}); }, "text", "text\r\n"},
        {"Merge", [](Chain &c) { c.add<Merge>(" \t", " "); }, "a  \t b\t\tc ", "a b c "},
        {"Split", [](Chain &c) { c.add<Split>(size_t{4}, "\r\n"); }, "abcdefghijkl", "abcd\r\nefgh\r\nijkl"},
        {"ForceEnd", [](Chain &c) { c.add<ForceEnd>("\r\n", size_t{2}); }, "ends in CR\r", "ends in CR\r\n"},
        {"SmtpDecode", [](Chain &c) { c.add<SmtpDecode>([](size_t) {}); },
         "..one\r\n.two\r\nbare\n.kept\r\n...\r\n.\r\nQUIT\r\n", ".one\r\ntwo\r\nbare\n.kept\r\n..\r\n"},
        {"SMTPEncode", [](Chain &c) { c.add<SMTPEncode>(); }, ".a\r\n.b\n.c", "..a\r\n..b\n..c\r\n.\r\n"},
        {"SMTPEncode then SmtpDecode",
         [](Chain &c)
         {
             // The encoder is the head and the decoder undoes its work. The input's first line is
             // a single dot, which would end the message at once if the encoder did not double it.
             c.add<SmtpDecode>([](size_t) {});
             c.add<SMTPEncode>();
         },
         ".\r\n..\r\n.x\r\n\r.\r\n", ".\r\n..\r\n.x\r\n\r.\r\n"},
        {"NewlineConverter to CR LF", [](Chain &c) { c.add<NewlineConverter>("\r\n", size_t{2}, 0); },
         "a\rb\nc\r\nd\n\re", "a\r\nb\r\nc\r\nd\r\n\r\ne"},
        {"NewlineConverter to LF", [](Chain &c) { c.add<NewlineConverter>("\n", size_t{1}, 1); }, "a\r\nb\rc\nd\r\r\ne",
         "a\nb\nc\nd\n\ne"},
        {"Rtrim", [](Chain &c) { c.add<Rtrim>("\r\n"); }, "a\r\nb\r\n\r\n\r\n", "a\r\nb"},
        {"Strip", [](Chain &c) { c.add<Strip>("\r\n\t "); }, "Zm9v\r\n YmFy\t", "Zm9vYmFy"},
        {"Replace one byte", [](Chain &c) { c.add<Replace>(" ", "=20"); }, "a b  c ", "a=20b=20=20c=20"},
        {"Replace longer pattern", [](Chain &c) { c.add<Replace>("\r\n", "|"); }, "a\r\r\nb\r\n\rc\r", "a\r|b|\rc\r"},
        {"Replace after a failed partial match", [](Chain &c) { c.add<Replace>("ab", "=20"); }, "aab", "a=20"},
        {"Replace a pattern that overlaps itself", [](Chain &c) { c.add<Replace>("aab", "X"); }, "aaab aaaab aab",
         "aX aaX X"},
        {"Replace a pattern with a border", [](Chain &c) { c.add<Replace>("abab", "X"); }, "abababab abaabab ababab",
         "XX abaX Xab"},
        {"LineTracker", [](Chain &c) { c.add<LineTracker>(BufferSize(0, 0)); }, body, body},
        {"WordWrap",
         [](Chain &c)
         {
             // The reference stays valid while stages are added, because the chain's vector moves
             // only the owning pointers.
             auto &tracker = c.add<LineTracker>(BufferSize(0, 0));
             // WordWrap needs the tracker by its own type, so this maker ignores the general
             // pointer it is given; the tracker is the head at this point, so both name the same
             // stage. The limit of 20 does the wrapping: " jumps over the lazy" is exactly 20
             // characters with its leading space, and dog moves to the next line.
             c.build<WordWrap>([&](Result *) { return std::make_unique<WordWrap>(&tracker, BufferSize(998, 20)); });
         },
         "  the quick   brown fox\r\njumps over\tthe lazy dog  ",
         "the quick brown fox\r\n jumps over the lazy\r\n dog"},
        {"QuotedPrintableEncode", [](Chain &c) { c.add<QuotedPrintableEncode>(); }, body, std::nullopt},
        {"QuotedPrintable round trip",
         [](Chain &c)
         {
             // Added first, the converter works last and turns every line ending into LF, so the
             // result can be compared with toLF(body) whichever line endings the decoder writes.
             c.add<NewlineConverter>("\n", size_t{1}, 1);
             c.add<QuotedPrintableDecode>();
             c.add<QuotedPrintableEncode>();
         },
         body, toLF(body)},
        {"QuotedPrintableDecode", [](Chain &c) { c.add<QuotedPrintableDecode>(); }, "a=3Db=\r\nc=  \r\nd=4", "a=bcd"},
        {"HexEncode", [](Chain &c) { c.add<HexEncode>("%"); }, "a%b\xE9", "a%25b%e9"},
        {"HexDecode", [](Chain &c) { c.add<HexDecode>(); }, "a%25b%E9%2f", "a%b\xE9/"},
        {"Rfc2231", [](Chain &c) { c.add<Rfc2231>(); }, "This is ***fun***", "This%20is%20%2a%2a%2afun%2a%2a%2a"},
        {"UrlEncode then UrlDecode",
         [](Chain &c)
         {
             // The expected output is the input itself, so this checks that the pair agrees, not
             // what the encoded text looks like.
             c.add<UrlDecode>();
             c.add<UrlEncode>();
         },
         body, body},
        {"RawHexEncode then RawHexDecode",
         [](Chain &c)
         {
             c.add<RawHexDecode>();
             c.add<RawHexEncode>();
         },
         body, body},
        {"XtextEncode then XtextDecode",
         [](Chain &c)
         {
             c.add<XtextDecode>();
             c.add<XtextEncode>();
         },
         body, body},
        {"Escape", [](Chain &c) { c.add<Escape>("\\\"", '\\'); }, "say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/"},
        {"Gzip then Gunzip",
         [](Chain &c)
         {
             // Gzip is destroyed first and writes the end of its stream into Gunzip, which must
             // still be alive to decode it.
             c.addLast<Gunzip>(false);
             c.addLast<Gzip>(false);
         },
         binary(), binary()},
        {"raw Gzip then Gunzip",
         [](Chain &c)
         {
             // Both stages need the same flag, as a raw stream lacks the gzip header and trailer.
             c.addLast<Gunzip>(true);
             c.addLast<Gzip>(true);
         },
         binary(), binary()},
        {"Charset latin1 to UTF-8", [](Chain &c) { c.addLast<Charset>("ISO-8859-1", "UTF-8"); }, "caf\xE9",
         "caf\xC3\xA9"},
        {"Charset UTF-8 to UTF-16LE", [](Chain &c) { c.addLast<Charset>("UTF-8", "UTF-16LE"); },
         "a\xC3\xA9\xF0\x9F\x98\x80", std::string("a\0\xE9\0\x3D\xD8\x00\xDE", 8)},
        {"MimeHeaderEncode",
         [](Chain &c) { c.addLast<MimeHeaderEncode>(size_t{9}, size_t{78}, MimeHeaderEncoding(0)); },
         "Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln und plain words",
         std::nullopt},
        {"Base64Encode", [](Chain &c) { c.add<Base64Encode>(); }, "foobar and more", "Zm9vYmFyIGFuZCBtb3Jl"},
        {"Base64Decode", [](Chain &c) { c.addLast<Base64Decode>(false); }, "Zm9vYmFyIGFuZCBtb3Jl", "foobar and more"},
        {"Base64Encode then Base64Decode",
         [](Chain &c)
         {
             // The 20000 bytes make 6666 full groups and 2 bytes over, so the encoding ends in a
             // padded group that reaches the decoder only when the encoder is destroyed.
             c.addLast<Base64Decode>(false);
             c.add<Base64Encode>();
         },
         binary(), binary()},
        {"MimeHeaderDecode", [](Chain &c) { c.add<MimeHeaderDecode>(); },
         " =?ISO-8859-1?Q?Andr=E9?= Pirard\r\n\t=?utf-8?B?Y2Fmw6k=?= =?utf-8?q?_x?= ",
         "Andr\xC3\xA9 Pirard caf\xC3\xA9 x"},
        {"Utf8Validate replacing", [](Chain &c) { c.add<Utf8Validate>(true); },
         "a\xC3\xA9\xE2\x82"
         "A\xC0\x80\xF0\x9F\x98\x80",
         "a\xC3\xA9\xEF\xBF\xBD"
         "A\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"Utf8Validate dropping", [](Chain &c) { c.add<Utf8Validate>(false); }, body + "\xFF\xED\xA0\x80", body},
        {"Utf8AddrEncode then Utf8AddrDecode",
         [](Chain &c)
         {
             // The backslash in the input must come back as itself and not be read as the start of
             // an escape such as \x{2B}, the form the next row shows for a plus sign.
             c.add<Utf8AddrDecode>();
             c.add<Utf8AddrEncode>(false);
         },
         "j\xC3\xBCrgen+x=y\\z@\xF0\x9F\x98\x80.example", "j\xC3\xBCrgen+x=y\\z@\xF0\x9F\x98\x80.example"},
        {"Utf8AddrEncode raw", [](Chain &c) { c.add<Utf8AddrEncode>(true); }, "j\xC3\xBCrgen+x",
         "j\xC3\xBCrgen\\x{2B}x"},
    };
    return all;
}

} // namespace

// Needs no members: the parameter is the whole set-up, and each case runs as a test of its own, so
// one failing filter does not hide the others.
class EveryFilter : public testing::TestWithParam<Case>
{
};

TEST_P(EveryFilter, SameOutputHoweverTheInputIsCut)
{
    Harness::check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Harness, EveryFilter, testing::ValuesIn(cases()),
                         [](const auto &info)
                         {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores here and
                             // requires unique names, so two cases must not differ in punctuation
                             // alone. The cast matters because isalnum is undefined for negative
                             // values.
                             for (char c : info.param.name)
                                 name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
