/*
 * Tests the Base64 encoding and decoding filters, each built over a String sink that appends to a
 * local std::string. The helpers run one filter in an inner scope and hand back the text collected
 * once it is destroyed. The tests use them for padding, published vectors and input cut into
 * pieces, and the last test passes its cases to Harness::check, which compares the output over
 * several ways of cutting the input.
 */
#include "foundation/filter/base64decode.h"
#include "foundation/filter/base64encode.h"
#include "foundation/filter/split.h"
#include "foundation/filter/string.h"
#include "foundation/filter/strip.h"
#include "harness.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Norvander::Filter;

namespace
{

std::string encode(const std::string &data)
{
    std::string out;
    String sink(&out);
    {
        // The encoder has to be destroyed before out is returned, because its destructor delivers
        // a last group of fewer than three bytes.
        Base64Encode encoder(&sink);
        encoder.append(data);
    }
    return out;
}

std::string decode(const std::vector<std::string> &pieces, bool lines = false)
{
    std::string out;
    String sink(&out);
    {
        Base64Decode decoder(lines, &sink);
        for (const std::string &piece : pieces)
            decoder.append(piece);
    }
    return out;
}

} // namespace

TEST(Base64Encode, GroupsPaddingAndNoLineBreaks)
{
    std::string out;
    String sink(&out);
    Base64Encode encoder(&sink);
    encoder.append(std::string("abc"));
    encoder.flush();
    EXPECT_EQ(out, "YWJj");
    out.clear();
    // Two bytes fill only three characters, so the flush has to close the group with one = and
    // leave the encoder ready for new data.
    encoder.append(std::string("ab"));
    encoder.flush();
    EXPECT_EQ(out, "YWI=");
    EXPECT_EQ(encode(std::string(3000, 'x')).find('\n'), std::string::npos);
}

// RFC 4648, section 10.
TEST(Base64, Rfc4648Vectors)
{
    // An empty field is printed as -, since the >> below skips blanks and would otherwise take the
    // next line's field for it.
    Tools::Output cases = Tools::python(R"(
import json, sys
for case in json.load(open(sys.argv[1]))['rfc4648']['cases']:
    print(case['input'].encode().hex() or '-', case['base64'] or '-')
)",
                                        "", {KESTROM_VECTORS_DIR "/rfc-examples/rfc-examples.json"});
    ASSERT_EQ(cases.status, 0);
    std::istringstream lines(cases.text);
    std::string inputHex, base64;
    int count = 0;
    while (lines >> inputHex >> base64)
    {
        std::string input = inputHex == "-" ? "" : Tools::unhex(inputHex);
        if (base64 == "-") base64.clear();
        EXPECT_EQ(encode(input), base64) << input;
        EXPECT_EQ(decode({base64}), input) << base64;
        ++count;
    }
    // Without the count, a script that printed nothing would pass with the loop never entered.
    EXPECT_EQ(count, 7);
}

TEST(Base64Decode, LinesWhitespaceAndGarbage)
{
    std::string wrapped;
    {
        String sink(&wrapped);
        // Data runs from encoder through split to sink. The 500 bytes become 668 characters, which
        // take eight line breaks at 76 each.
        Split split(&sink, 76, "\r\n");
        Base64Encode encoder(&split);
        encoder.append(std::string(500, 'q'));
    }
    ASSERT_NE(wrapped.find("\r\n"), std::string::npos);
    std::string out;
    {
        String sink(&out);
        Base64Decode decoder(false, &sink);
        Strip strip(&decoder, "\r\n\t ");
        strip.append(wrapped);
    }
    EXPECT_EQ(out, std::string(500, 'q'));
    EXPECT_EQ(decode({"Zm9v\nYmFy\n"}, true), "foobar");
    // Zm9v is cut after three characters and the = comes alone, so the decoder must carry an
    // unfinished group from call to call.
    EXPECT_EQ(decode({"Zm9", "vYmE", "="}), "fooba");
    EXPECT_NO_THROW(decode({"!!not base64!!"}));
}

// The BIO decodes what one write hands it as a block: padding inside that block
// became zero bytes and one stray byte lost the block's valid groups, so the output
// depended on where the network had cut the text.
TEST(Base64Decode, PaddingOrAStrayByteMidwayDecodesTheSameHoweverCut)
{
    std::string groups;
    for (int i = 0; i < 400; ++i)
        groups += "Zm9v";
    std::string foos;
    for (int i = 0; i < 400; ++i)
        foos += "foo";
    auto decoder = [](Harness::Chain &chain) { chain.addLast<Base64Decode>(false); };
    Harness::check({"two encodings back to back", decoder, "Zm8=YmFy", std::string("fobar")});
    Harness::check({"padded group between long runs", decoder, groups + "Zm8=" + groups, foos + "fo" + foos});
    // Decoding ends at the !, so the group before it is kept and all the valid groups behind it
    // are dropped.
    Harness::check({"stray byte after a long run", decoder, groups + "Zm9v!Zm9v" + groups, foos + "foo"});
}
