// TLSA records read from a DNS answer made by hand.
#include "dns/tlsarecord.h"

#include <gtest/gtest.h>

#include <resolv.h>

#include <stdexcept>
#include <string>

using Norvander::Dns::TlsaRecord;
using Norvander::Dns::TlsaRecords;

namespace
{

// A response for _25._tcp.mx.example with the given answer records (type and data each).
std::string response(const std::vector<std::pair<int, std::string>> &answers)
{
    // ID, flags of a successful response and a question count of one. The explicit length is
    // needed because the bytes contain NULs.
    std::string message("\x12\x34\x81\x80\x00\x01", 6);
    message += static_cast<char>(answers.size() >> 8);
    message += static_cast<char>(answers.size() & 0xff);
    message += std::string("\x00\x00\x00\x00", 4);
    // The literal is split behind \x07, as the "e" of "example" would otherwise be read as another
    // hex digit.
    message += std::string("\x03_25\x04_tcp\x02mx\x07"
                           "example\x00\x00\x34\x00\x01",
                           25);
    for (const auto &[type, data] : answers)
    {
        // c0 0c points back to the question name at offset 12, right behind the header. The type
        // gets only its low byte, so types above 255 cannot be written here. Class 1 and a TTL of
        // 3600 follow.
        message +=
            std::string("\xc0\x0c\x00", 3) + static_cast<char>(type) + std::string("\x00\x01\x00\x00\x0e\x10", 6);
        message += static_cast<char>(data.size() >> 8);
        message += static_cast<char>(data.size() & 0xff);
        message += data;
    }
    return message;
}

} // namespace

TEST(TlsaRecords, KeepsWellFormedRecordsInAnswerOrder)
{
    const std::string digest(32, '\xab');
    const std::string wire = response({
        {52, std::string("\x03\x01\x01", 3) + digest},
        {1, std::string("\xc0\x00\x02\x01", 4)}, // an A record in between
        {52, std::string("\x02\x00", 2)},        // too short: dropped
        {52, std::string("\x02\x00\x02", 3)},    // no association data
    });
    // The parsed message keeps pointers into wire, which therefore has to outlive it.
    ns_msg message;
    ASSERT_EQ(
        ns_initparse(reinterpret_cast<const unsigned char *>(wire.data()), static_cast<int>(wire.size()), &message), 0);

    const TlsaRecords records(&message);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].usage(), 3);
    EXPECT_EQ(records[0].selector(), 1);
    EXPECT_EQ(records[0].matchingType(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(records[0].data()), records[0].size()), digest);
    EXPECT_EQ(records[1].usage(), 2);
    EXPECT_EQ(records[1].selector(), 0);
    EXPECT_EQ(records[1].matchingType(), 2);
    EXPECT_EQ(records[1].size(), 0u);

    // A single record is addressed by its place among all four answers, not among the kept ones: 1
    // is the A record, 2 the short one and 4 lies past the end.
    EXPECT_THROW(TlsaRecord(&message, 1), std::runtime_error);
    EXPECT_THROW(TlsaRecord(&message, 2), std::runtime_error);
    EXPECT_THROW(TlsaRecord(&message, 4), std::runtime_error);
}

TEST(TlsaRecords, CopiesOwnTheirData)
{
    std::string wire = response({{52, std::string("\x03\x01\x01\x11\x22", 5)}});
    ns_msg message;
    ASSERT_EQ(
        ns_initparse(reinterpret_cast<const unsigned char *>(wire.data()), static_cast<int>(wire.size()), &message), 0);
    const TlsaRecord record(&message, 0);
    const TlsaRecord copy = record; // NOLINT(performance-unnecessary-copy-initialization): the copy is tested
    // Overwrites the buffer that message still points into, so a record that had kept a pointer
    // would now read zeros.
    wire.assign(wire.size(), '\0');
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(copy.data()), copy.size()), "\x11\x22");
    // Different addresses show that the copy has a buffer of its own rather than a shared one.
    EXPECT_NE(copy.data(), record.data());
}
