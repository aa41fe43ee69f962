// Records assembled from body frames, plain and gzip.
#include "rabbitmq/decompressor.h"

#include "database/lines.h"
#include "foundation/json/value.h"
#include "rabbitmq/gzipped.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Norvander::JSON::Value;

using RabbitMQTest::gzipped;

/// One delivery: its body in pieces of `piece` bytes (0: whole).
Value deliver(RabbitMQ::Decompressor &decompressor, const char *encoding, const std::string &body, size_t piece = 0)
{
    decompressor.begin();
    decompressor.encoding(encoding);
    if (piece == 0) piece = body.size();
    for (size_t at = 0; at < body.size(); at += piece)
        decompressor.add(body.data() + at, std::min(piece, body.size() - at));
    return decompressor.finish();
}

/// One delivery of a table: what it shows, its content encoding and its body.
struct Case
{
    const char *what;
    const char *encoding;
    std::string body;
};

std::string record()
{
    std::string mime(20000, 'x');
    for (size_t i = 0; i < mime.size(); i += 77)
        mime[i] = '\n';
    return R"({"recipient": "a@example.net", "tags": ["one", "two"], "mime": ")" + mime + R"("})";
}

TEST(Decompressor, WholeAndInPiecesGiveTheSameRecord)
{
    const std::string text = record();
    const std::string expected = Norvander::JSON::parse(text.c_str()).str();
    ASSERT_NE(expected, "null");
    RabbitMQ::Decompressor decompressor;
    const Case cases[] = {
        {"plain", "", text},
        {"identity", "identity", text},
        {"identity in capitals", "IDENTITY", text},
        {"plain with a newline after the record", "", text + "\n"},
        {"gzip", "gzip", gzipped(text)},
        {"GZIP", "GZIP", gzipped(text)},
        {"gzip with a newline after the record", "gzip", gzipped(text + "\n")},
    };
    for (const auto &row : cases)
        for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(4096)})
            EXPECT_EQ(deliver(decompressor, row.encoding, row.body, piece).str(), expected)
                << row.what << ", pieces of " << piece;
}

TEST(Decompressor, DamageGivesNoRecordAndNoLogLine)
{
    DatabaseTest::Lines lines;
    const std::string text = record();
    const std::string gzip = gzipped(text);
    std::string damaged = gzip;
    damaged[damaged.size() / 2] ^= 0x55;
    std::string trailer = gzip;
    trailer[trailer.size() - 6] ^= 0x01; // the CRC
    RabbitMQ::Decompressor decompressor;
    const Case cases[] = {
        {"gzip cut in the middle", "gzip", gzip.substr(0, gzip.size() / 2)},
        {"gzip without its trailer", "gzip", gzip.substr(0, gzip.size() - 8)},
        {"gzip damaged in the middle", "gzip", damaged},
        {"gzip with a wrong checksum", "gzip", trailer},
        {"gzip read as plain", "", gzip},
        {"deflate is no encoding of ours: plain", "deflate", gzip},
        {"plain cut short", "", text.substr(0, text.size() - 2)},
        {"not JSON", "", "recipient: a@example.net"},
        {"an error after a valid start", "", R"({"a": 1, ]})"},
        {"no body", "", ""},
        {"two records", "", text + text},
        {"a record and a word", "", text + " x"},
        {"a second record after a newline", "", text + "\n{}"},
        {"gzip of two records", "gzip", gzipped(text + text)},
    };
    for (const auto &row : cases)
        for (size_t piece : {size_t(0), size_t(1), size_t(100)})
            EXPECT_EQ(deliver(decompressor, row.encoding, row.body, piece).type(), fjson_type_null)
                << row.what << ", pieces of " << piece;
    // and the next delivery starts afresh
    EXPECT_EQ(deliver(decompressor, "gzip", gzip, 3).str(), Norvander::JSON::parse(text.c_str()).str());
    EXPECT_EQ(deliver(decompressor, "deflate", text).str(), Norvander::JSON::parse(text.c_str()).str());
    EXPECT_TRUE(lines.all().empty());
}

} // namespace
