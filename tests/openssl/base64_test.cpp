/*
 * Checks the plain and URL-safe Base64 codecs from both ends: fixed vectors pin the exact text,
 * and round trips pin the decoder. The vectors are cut out of a JSON file by plain string search,
 * so their test depends on that file's layout. The other tests build their own data, sized to
 * reach line wrapping, over-long lines and long input. Malformed text may decode to anything but
 * must not throw.
 */
#include "openssl/base64.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using Norvander::OpenSSL::Base64;
using Norvander::OpenSSL::UrlSafeBase64;

namespace
{

// The (input, base64) pairs of RFC 4648 section 10, from the shared vector file.
std::vector<std::pair<std::string, std::string>> rfc4648()
{
    // If the file can't be opened the text stays empty, find gives npos, and substr throws
    // std::out_of_range, so the test fails instead of running on no cases.
    std::ifstream file(KESTROM_VECTORS_DIR "/rfc-examples/rfc-examples.json");
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    const auto start = all.find("\"rfc4648\"");
    const auto end = all.find("\"rfc6455\"");
    const std::string section = all.substr(start, end - start);
    // Each case reads "input": "...", then "base64": "...".
    auto value = [&](const char *key, size_t &at)
    {
        // The position is passed in and out: it ends on the value's closing quote, or on npos when
        // the key is gone. The caller tests npos because an empty string is a genuine vector.
        at = section.find(key, at);
        if (at == std::string::npos) return std::string();
        // Searching from the colon skips the key's own closing quote. Escaped quotes are not
        // handled.
        const auto open = section.find('"', section.find(':', at)) + 1;
        at = section.find('"', open);
        return section.substr(open, at - open);
    };
    std::vector<std::pair<std::string, std::string>> cases;
    for (size_t at = 0;;)
    {
        std::string input = value("\"input\"", at);
        if (at == std::string::npos) break;
        cases.emplace_back(input, value("\"base64\"", at));
    }
    return cases;
}

} // namespace

TEST(Base64, Rfc4648Vectors)
{
    const auto cases = rfc4648();
    // Keeps the loop from passing on an empty or shortened list.
    ASSERT_EQ(cases.size(), 7u);
    for (const auto &[input, encoded] : cases)
    {
        EXPECT_EQ(Base64::encode(input), encoded) << input;
        EXPECT_EQ(Base64::decode(encoded), input) << encoded;
        // The URL-safe form drops the padding and reads it back with or without.
        std::string unpadded = encoded.substr(0, encoded.find('='));
        EXPECT_EQ(UrlSafeBase64::encode(input), unpadded) << input;
        EXPECT_EQ(UrlSafeBase64::decode(unpadded), input) << unpadded;
        EXPECT_EQ(UrlSafeBase64::decode(encoded), input) << encoded;
    }
}

TEST(Base64, UrlSafeAlphabet)
{
    // The bits 111110 111111 1111(00) give the values 62, 63 and 60, so both characters that
    // differ between the alphabets appear.
    const std::string bytes("\xfb\xff", 2);
    EXPECT_EQ(Base64::encode(bytes), "+/8=");
    EXPECT_EQ(UrlSafeBase64::encode(bytes), "-_8");
    EXPECT_EQ(UrlSafeBase64::decode("-_8"), bytes);
}

TEST(Base64, LineBreaks)
{
    const std::string data(100, 'x');
    const std::string wrapped = Base64::encode(data, true);
    // 100 bytes make 34 groups of four, 136 characters, in lines of 64, 64 and 8 with a line feed
    // after each.
    ASSERT_EQ(wrapped.size(), 136u + 3u);
    EXPECT_EQ(wrapped[64], '\n');
    EXPECT_EQ(wrapped[129], '\n');
    EXPECT_EQ(wrapped.back(), '\n');
    const std::string flat = Base64::encode(data, false);
    EXPECT_EQ(flat.find('\n'), std::string::npos);
    EXPECT_EQ(flat, wrapped.substr(0, 64) + wrapped.substr(65, 64) + wrapped.substr(130, 8));
    // A line feed in the input switches the decoder to lines; both give the data back.
    EXPECT_EQ(Base64::decode(wrapped), data);
    EXPECT_EQ(Base64::decode(flat), data);
    // MIME breaks its lines at 76 characters, with CR LF.
    std::string mime;
    for (size_t i = 0; i < flat.size(); i += 76)
        mime += flat.substr(i, 76) + "\r\n";
    EXPECT_EQ(Base64::decode(mime), data);
}

TEST(Base64, LongLinesWithLineBreaks)
{
    // OpenSSL's line reader skips a line of 1024 characters or more before the data as a header line.
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data.push_back(static_cast<char>(i * 7 + 3));
    // 768 bytes encode to exactly 1024 characters without padding, the shortest line that the
    // reader would skip.
    const std::string first = data.substr(0, 768), flat = Base64::encode(data, false);
    const struct
    {
        const char *what;
        std::string text;
        std::string decoded;
    } cases[] = {
        {"1024 characters and a line feed", Base64::encode(first, false) + "\n", first},
        {"one long line and CR LF", flat + "\r\n", data},
        {"a short line, then a long one", flat.substr(0, 64) + "\n" + flat.substr(64) + "\n", data},
        {"two long lines", flat.substr(0, 2000) + "\n" + flat.substr(2000) + "\n", data},
    };
    for (const auto &item : cases)
        EXPECT_EQ(Base64::decode(item.text), item.decoded) << item.what;
}

TEST(Base64, LargeInputCrossesReadBlocks)
{
    std::string data;
    for (int i = 0; i < 20000; ++i)
        data.push_back(static_cast<char>(i * 7));
    EXPECT_EQ(Base64::decode(Base64::encode(data, true)), data);
    EXPECT_EQ(Base64::decode(Base64::encode(data, false)), data);
    EXPECT_EQ(UrlSafeBase64::decode(UrlSafeBase64::encode(data)), data);
}

TEST(Base64, BadInputNeverThrows)
{
    const char *bad[] = {"!!!!", "Zm9v!", "Z", "====", "Zm9vYmFy\n!!!!\n"};
    // The results are not compared here, since some of these texts begin with a valid group.
    for (const char *text : bad)
        EXPECT_NO_THROW(Base64::decode(text, std::char_traits<char>::length(text))) << text;
    EXPECT_EQ(Base64::decode("!!!!", 4), "");
}
