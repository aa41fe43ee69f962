// Cross-checks against the tools other mail software uses, run as child
// processes with fixed inputs, in both directions.
#include "foundation/filter/base64decode.h"
#include "foundation/filter/base64encode.h"
#include "foundation/filter/charset.h"
#include "foundation/filter/gunzip.h"
#include "foundation/filter/gzip.h"
#include "foundation/filter/mimeheaderdecode.h"
#include "foundation/filter/mimeheaderencode.h"
#include "foundation/filter/newlineconverter.h"
#include "foundation/filter/quotedprintabledecode.h"
#include "foundation/filter/quotedprintableencode.h"
#include "foundation/filter/split.h"
#include "foundation/filter/string.h"
#include "foundation/filter/strip.h"
#include "foundation/filter/utf8validate.h"
#include "tools.h"

#include <gtest/gtest.h>

using namespace Norvander::Filter;

namespace
{

std::string text()
{
    std::string body = "Subject: interop\r\n\r\n";
    for (int i = 0; i < 300; ++i)
    {
        body += "Line " + std::to_string(i) + " caf\xC3\xA9 = 100% ";
        body += std::string(static_cast<size_t>(i % 90), 'x');
        body += i % 7 == 0 ? " \t\r\n" : "\r\n";
    }
    return body;
}

// Fixed pseudo-random bytes including NUL, the same on each run. The product is unsigned, so it
// wraps instead of overflowing, and the cast keeps the low eight bits after the shift: i = 1 gives
// 0x9E3779B1 >> 13 = 0x4F1BB, stored as 0xBB.
std::string binary()
{
    std::string data;
    for (int i = 0; i < 70000; ++i)
        data += static_cast<char>((i * 2654435761u) >> 13);
    return data;
}

// Runs the whole input through the one stage that build creates on top of the sink. The inner
// scope matters: nothing here flushes, so the stage's destruction is what ends the input, and it
// must happen before out is returned.
template <typename Build> std::string through(const std::string &input, Build build)
{
    std::string out;
    String sink(&out);
    {
        auto stage = build(&sink);
        stage->append(input);
    }
    return out;
}

std::string gzip(const std::string &data, bool raw)
{
    return through(data, [&](Result *next) { return std::make_unique<Gzip>(raw, next); });
}

// The inverse of gzip() for the same raw flag. complete is read after the last append, while the
// stage still exists; pass null to leave it out.
std::string gunzip(const std::string &data, bool raw, bool *complete = nullptr)
{
    std::string out;
    String sink(&out);
    Gunzip gunzip(raw, &sink);
    gunzip.append(data);
    if (complete != nullptr) *complete = gunzip.complete();
    return out;
}

// Reduces CR LF to LF, so that comparisons with tools that write bare LF depend on the content
// alone.
std::string lf(const std::string &crlf)
{
    std::string out;
    String sink(&out);
    NewlineConverter converter(&sink, "\n", 1, 1);
    converter.append(crlf);
    return out;
}

} // namespace

TEST(Interop, GzipTool)
{
    // The empty string is included because even no input has to yield a stream that the tool
    // accepts with status 0.
    for (const std::string &data : {text(), binary(), std::string()})
    {
        // The tool verifies the checksum and length in the gzip trailer, so its exit status covers
        // more than the text comparison does.
        Tools::Output unzipped = Tools::run({"/usr/bin/gzip", "-dc"}, gzip(data, false));
        EXPECT_EQ(unzipped.status, 0);
        EXPECT_TRUE(Tools::same(unzipped.text, data));

        // The two levels make the tool emit different streams for the same data, and Gunzip has to
        // read both.
        for (const char *level : {"-1", "-9"})
        {
            Tools::Output zipped = Tools::run({"/usr/bin/gzip", "-c", level}, data);
            ASSERT_EQ(zipped.status, 0);
            bool complete = false;
            EXPECT_TRUE(Tools::same(gunzip(zipped.text, false, &complete), data));
            // Equal text alone would not show that the end of the stream was recognised.
            EXPECT_TRUE(complete);
        }
    }
}

TEST(Interop, PythonRawDeflate)
{
    // Negative window bits tell zlib to use bare deflate data without header or checksum, which
    // has to match raw = true on our side. With no checksum, only the byte comparison can reveal
    // damage.
    const char *decompress = "import sys, zlib; sys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read(), -15))";
    const char *compress = "import sys, zlib\n"
                           "c = zlib.compressobj(6, zlib.DEFLATED, -15)\n"
                           "sys.stdout.buffer.write(c.compress(sys.stdin.buffer.read()) + c.flush())";
    for (const std::string &data : {text(), binary()})
    {
        Tools::Output inflated = Tools::python(decompress, gzip(data, true));
        EXPECT_EQ(inflated.status, 0);
        EXPECT_TRUE(Tools::same(inflated.text, data));
        Tools::Output deflated = Tools::python(compress, data);
        ASSERT_EQ(deflated.status, 0);
        bool complete = false;
        EXPECT_TRUE(Tools::same(gunzip(deflated.text, true, &complete), data));
        EXPECT_TRUE(complete);
    }
}

TEST(Interop, Base64Tool)
{
    // The inputs cover both kinds of padding: 70000 bytes and the single "a" leave one byte after
    // groups of three and end in "==", while the 19646 bytes of text() leave two and end in "=".
    for (const std::string &data : {text(), binary(), std::string("a")})
    {
        std::string ours = through(data, [](Result *next) { return std::make_unique<Base64Encode>(next); });
        // Width 0 turns off wrapping and the final newline, so the output must match the bare
        // encoder byte for byte.
        Tools::Output tool = Tools::run({"/usr/bin/base64", "-w", "0"}, data);
        ASSERT_EQ(tool.status, 0);
        EXPECT_TRUE(Tools::same(ours, tool.text));

        Tools::Output wrapped = Tools::run({"/usr/bin/base64"}, data); // lines of 76 and LF
        ASSERT_EQ(wrapped.status, 0);
        std::string decoded;
        {
            // Chains are declared from the sink backwards, because each stage takes a pointer to
            // the next. Destruction then runs in the opposite order, so strip can still pass data
            // to decoder, and decoder to sink, while they end.
            String sink(&decoded);
            Base64Decode decoder(false, &sink);
            Strip strip(&decoder, "\r\n\t ");
            strip.append(wrapped.text);
        }
        EXPECT_TRUE(Tools::same(decoded, data));

        // The body translator's chain gives the tool's line layout, with CR LF.
        std::string body;
        {
            String sink(&body);
            Split split(&sink, 76, "\r\n");
            Base64Encode encoder(&split);
            encoder.append(data);
        }
        // Split puts line ends between lines but none after the last, whereas the tool ends its
        // output with one: "a" gives "YQ==" here and "YQ==" plus LF there. For empty data neither
        // writes anything.
        EXPECT_TRUE(Tools::same(lf(body) + (data.empty() ? "" : "\n"), wrapped.text));
        // The tool accepts LF when decoding but not CR, so -i is needed to make it skip the CR of
        // each line end.
        Tools::Output back = Tools::run({"/usr/bin/base64", "-d", "-i"}, body);
        EXPECT_EQ(back.status, 0);
        EXPECT_TRUE(Tools::same(back.text, data));
    }
}

TEST(Interop, PythonQuotedPrintable)
{
    const std::string data = text();
    std::string ours = through(data, [](Result *next) { return std::make_unique<QuotedPrintableEncode>(next); });
    for (const char *decoder :
         {"import sys, quopri; sys.stdout.buffer.write(quopri.decodestring(sys.stdin.buffer.read()))",
          "import sys, binascii; sys.stdout.buffer.write(binascii.a2b_qp(sys.stdin.buffer.read()))"})
    {
        Tools::Output decoded = Tools::python(decoder, ours);
        ASSERT_EQ(decoded.status, 0);
        // Both sides are converted, so a decoder may keep CR LF or write LF. The streamed script
        // tells which decoder failed.
        EXPECT_TRUE(Tools::same(lf(decoded.text), lf(data))) << decoder;
    }
    // The variants differ in what they escape: istext=False also encodes the line feeds, and
    // quotetabs=True encodes every space and tab, not just those at line ends.
    for (const char *encoder :
         {"import sys, quopri; sys.stdout.buffer.write(quopri.encodestring(sys.stdin.buffer.read()))",
          "import sys, binascii\n"
          "sys.stdout.buffer.write(binascii.b2a_qp(sys.stdin.buffer.read(), istext=False))",
          "import sys, binascii\n"
          "sys.stdout.buffer.write(binascii.b2a_qp(sys.stdin.buffer.read(), quotetabs=True))"})
    {
        // The encoders get LF input, so the decoded result is compared without conversion: real
        // line feeds must come through unchanged and soft breaks must vanish.
        Tools::Output encoded = Tools::python(encoder, lf(data));
        ASSERT_EQ(encoded.status, 0);
        std::string decoded =
            through(encoded.text, [](Result *next) { return std::make_unique<QuotedPrintableDecode>(next); });
        EXPECT_TRUE(Tools::same(decoded, lf(data))) << encoder;
    }
}

TEST(Interop, PythonEmailHeader)
{
    // The first literal is split after \x9F because the following "e" is a hex digit and would be
    // read as part of the escape. The 24 euro signs are 72 bytes without a space, too much for one
    // encoded word in either encoding. The last value contains plain text shaped like an encoded
    // word, which must come back literally.
    const char *values[] = {
        "Gr\xC3\xBC\xC3\x9F"
        "e aus K\xC3\xB6ln",
        "plain ascii words only",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE4\xBB\xB6\xE5\x90\x8D \xE3\x81\xA8 English "
        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
        "emoji \xF0\x9F\x98\x80\xF0\x9F\x98\x80 and =?not?q?encoded?=",
    };
    const char *decode = "import sys\n"
                         "from email.header import decode_header, make_header\n"
                         "sys.stdout.write(str(make_header(decode_header(sys.stdin.read()))))";
    const char *encode = "import sys\n"
                         "from email.header import Header\n"
                         "sys.stdout.write(Header(sys.stdin.read(), 'utf-8', header_name='Subject').encode())";
    for (const char *value : values)
    {
        std::string ours;
        {
            String sink(&ours);
            // The first line starts with 9 columns taken, the length of "Subject: ", and the limit
            // is 78. The Python encoder below reserves that room through header_name.
            MimeHeaderEncode encoder(9, 78, MimeHeaderEncoding(0), &sink);
            encoder.append(std::string(value));
        }
        Tools::Output decoded = Tools::python(decode, ours);
        ASSERT_EQ(decoded.status, 0);
        EXPECT_TRUE(Tools::same(decoded.text, value)) << ours;

        Tools::Output encoded = Tools::python(encode, value);
        ASSERT_EQ(encoded.status, 0);
        std::string back;
        {
            String sink(&back);
            MimeHeaderDecode decoder(&sink);
            decoder.append(encoded.text);
        }
        EXPECT_TRUE(Tools::same(back, value)) << encoded.text;
    }
}

TEST(Interop, Iconv)
{
    // Covers 0x20 to 0xFF. The 96 values below 0x80 stay one byte and the other 128 become two,
    // for example 0xE9 to C3 A9, so the UTF-8 form has 352 bytes.
    std::string latin;
    for (int c = 0x20; c < 0x100; ++c)
        latin += static_cast<char>(c);
    std::string ours =
        through(latin, [](Result *next) { return std::make_unique<Charset>("ISO-8859-1", "UTF-8", next); });
    Tools::Output tool = Tools::run({"/usr/bin/iconv", "-f", "ISO-8859-1", "-t", "UTF-8"}, latin);
    ASSERT_EQ(tool.status, 0);
    EXPECT_TRUE(Tools::same(ours, tool.text));
    std::string back =
        through(ours, [](Result *next) { return std::make_unique<Charset>("UTF-8", "ISO-8859-1", next); });
    EXPECT_TRUE(Tools::same(back, latin));
    Tools::Output reverse = Tools::run({"/usr/bin/iconv", "-f", "UTF-8", "-t", "ISO-8859-1"}, tool.text);
    ASSERT_EQ(reverse.status, 0);
    EXPECT_TRUE(Tools::same(back, reverse.text));

    // Dropping ill-formed sequences agrees with iconv -c, except that iconv lets
    // through four-byte forms above U+10FFFF, which are not UTF-8.
    const std::string mixed = text() + "a\xC0\x80"
                                       "b\xE2\x82"
                                       "Ac\xED\xA0\x80"
                                       "d\xFF\xFE"
                                       "e\x80\xBF"
                                       "f";
    // With false, ill-formed bytes are dropped: an overlong form, a cut sequence, a surrogate,
    // bytes that never occur in UTF-8 and stray continuation bytes. The tail of the input comes
    // out as "abAcdef"; the "A" after the cut sequence must not be swallowed with it.
    std::string validated = through(mixed, [](Result *next) { return std::make_unique<Utf8Validate>(next, false); });
    Tools::Output cleaned = Tools::run({"/usr/bin/iconv", "-c", "-f", "utf-8", "-t", "utf-8"}, mixed);
    // Only the text is compared, since iconv -c may exit with a failure status when it has dropped
    // input.
    EXPECT_TRUE(Tools::same(validated, cleaned.text));
    std::string replaced = through(mixed, [](Result *next) { return std::make_unique<Utf8Validate>(next, true); });
    // Without -c, iconv stops at the first ill-formed sequence, so status 0 and unchanged text
    // together show that the replacements are well-formed.
    Tools::Output strict = Tools::run({"/usr/bin/iconv", "-f", "utf-8", "-t", "utf-8"}, replaced);
    EXPECT_EQ(strict.status, 0) << "iconv takes the replaced text as valid";
    EXPECT_TRUE(Tools::same(strict.text, replaced));
    // F4 90 80 80 would be U+110000, one past the last code point. This case has a fixed expected
    // value because iconv cannot serve as the reference for it.
    std::string above = through(std::string("x\xF4\x90\x80\x80y"),
                                [](Result *next) { return std::make_unique<Utf8Validate>(next, false); });
    EXPECT_TRUE(Tools::same(above, "xy"));
}
