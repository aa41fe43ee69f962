// Record classes and lists read from hand-made responses: what each record type
// keeps, what it drops, and the tag lists of DKIM keys and DMARC policies.
#include "dns/aaaarecords.h"
#include "dns/arecords.h"
#include "dns/caarecords.h"
#include "dns/dkimrecords.h"
#include "dns/dmarcrecords.h"
#include "dns/mxrecords.h"
#include "dns/soarecords.h"
#include "dns/txtrecords.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Norvander::Dns;
using Wire::Answer;
using Wire::Bytes;
using Wire::operator+;

namespace
{

// Fills a default-constructed list from a response about r.test. Unlike the constructor that takes
// a response, fill() accepts that nothing usable is found, so a case can expect a size of 0.
template <typename Records> Records read(uint16_t type, const std::vector<Answer> &answers)
{
    Wire::Response response("r.test", type, answers);
    Records records;
    records.fill(response);
    return records;
}

// DKIM keys and DMARC policies are published as TXT records, so their lists are fed with answers
// of this type; each part becomes a character string of its own.
Answer txt(const std::vector<std::string> &parts)
{
    return {ns_t_txt, Wire::strings(parts)};
}

} // namespace

// TXT data is a row of strings, each led by a length byte, and the record joins them with nothing
// in between. In {5, 'a', 'b'} the length promises five bytes but two follow, so the text is "ab".
TEST(TxtRecord, JoinsCharacterStrings)
{
    struct Case
    {
        const char *what;
        Bytes data;
        std::string text;
    } cases[] = {
        {"two strings without separator", Wire::strings({"v=spf1 ", "-all"}), "v=spf1 -all"},
        {"an empty string in the middle ends nothing", Wire::strings({"abc", "", "def"}), "abcdef"},
        {"no data at all", {}, ""},
        {"a length beyond the data is cut at its end", Bytes{5, 'a', 'b'}, "ab"},
        {"zero bytes are text too", Bytes{3, 'a', 0, 'b'}, std::string("a\0b", 3)},
    };
    for (const Case &c : cases)
    {
        auto records = read<TxtRecords>(ns_t_txt, {{ns_t_txt, c.data}});
        ASSERT_EQ(records.size(), 1u) << c.what;
        EXPECT_EQ(records[0].text(), c.text) << c.what;
        // The size counts bytes, not characters up to the first zero: "a\0b" has size 3, where
        // strlen would give 1.
        EXPECT_EQ(records[0].size(), c.text.size()) << c.what;
        // One byte past the text there must be a zero, so that data() can also be read as a C
        // string.
        EXPECT_EQ(records[0].data()[records[0].size()], '\0') << c.what;
    }
}

TEST(Resources, KeepsUsableRecordsInAnswerOrder)
{
    // an alias chain: the CNAME leads, the addresses follow; a short A record is dropped
    auto a = read<ARecords>(ns_t_a, {{ns_t_cname, Wire::name("host.test")},
                                     {ns_t_a, {192, 0, 2, 1}},
                                     {ns_t_a, {192, 0, 2}},
                                     {ns_t_a, {192, 0, 2, 2}, 300}});
    // Of four answers the CNAME has another type and one address has three bytes; the first and
    // the last address remain.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].address()[3], 1);
    EXPECT_EQ(a[1].address()[3], 2);
    // Only the fourth answer carries 300, so finding it at index 1 shows that a TTL stays with its
    // record when earlier ones are dropped.
    EXPECT_EQ(a[1].ttl(), 300u);
    EXPECT_STREQ(a[1].name(), "r.test");

    auto aaaa = read<AaaaRecords>(ns_t_aaaa, {{ns_t_aaaa, Bytes(15, 1)}, {ns_t_aaaa, Bytes(17, 2)}});
    ASSERT_EQ(aaaa.size(), 1u) << "short data is dropped, longer data read to 16 bytes";
    // The 15-byte answer is filled with 1 and the 17-byte one with 2, so a last byte of 2 tells
    // which one was kept.
    EXPECT_EQ(aaaa[0].address()[15], 2);

    // five CAA records of which the third is malformed
    std::vector<Answer> caa;
    // Answer 2 announces a tag of nine bytes but has one. The others hold the tag "issue" and
    // their own index as a digit for the value.
    for (int i = 0; i < 5; ++i)
        caa.push_back({ns_t_caa, i == 2 ? Bytes{0, 9, 'x'}
                                        : Bytes{0, 5, 'i', 's', 's', 'u', 'e', static_cast<unsigned char>('0' + i)}});
    auto list = read<CaaRecords>(ns_t_caa, caa);
    ASSERT_EQ(list.size(), 4u);
    std::string values;
    for (const CaaRecord &record : list)
        values += record.value();
    // The missing 2 shows which record was dropped, and the sequence of digits that the order was
    // kept.
    EXPECT_EQ(values, "0134");
}

TEST(Resources, CheckedListThrowsNoDataWhenEmpty)
{
    Wire::Response response("r.test", ns_t_a, {{ns_t_txt, Wire::strings({"no address"})}});
    try
    {
        // The only answer is a TXT record, so no address is found. This constructor checks the
        // result and throws, where fill() would leave an empty list.
        ARecords records(response);
        FAIL() << "an empty list passed the check";
    }
    catch (const Exception &error)
    {
        EXPECT_EQ(error.type(), Error::NoData);
        EXPECT_STREQ(error.what(), "No records of this type");
    }
}

TEST(MxRecords, SortsByPreference)
{
    std::vector<Answer> answers;
    // A preference is two bytes, high byte first, so {0, 20} reads as 20.
    for (unsigned char preference : {20, 10, 10, 5})
        answers.push_back({ns_t_mx, Bytes{0, preference} + Wire::name("mx" + std::to_string(preference) + ".test")});
    // 0xc0 0xff is a compression pointer to offset 255. With preference 1 this record would come
    // first after sorting if it were kept.
    answers.push_back({ns_t_mx, Bytes{0, 1, 0xc0, 0xff}}); // a name pointer beyond the message
    auto records = read<MxRecords>(ns_t_mx, answers);
    // Sorting is a step of its own, which the caller has to ask for.
    records.sort();
    std::vector<int> order;
    for (const MxRecord &record : records)
        order.push_back(record.preference());
    EXPECT_EQ(order, (std::vector<int>{5, 10, 10, 20}));
    EXPECT_STREQ(records[0].hostname(), "mx5.test");
}

TEST(CaaRecord, FlagsTagAndValue)
{
    struct Case
    {
        const char *what;
        // The layout is a flags byte, the length of the tag, the tag, and the value up to the end
        // of the data. A tag may have 1 to 15 bytes and must lie within the data; otherwise the
        // record is dropped.
        Bytes data;
        // If false, the remaining fields of the row are fillers that are not compared.
        bool kept;
        int flags;
        const char *tag;
        std::string value;
    } cases[] = {
        {"critical issue", Bytes{128, 5, 'i', 's', 's', 'u', 'e'} + Bytes(10, 'v'), true, 128, "issue", "vvvvvvvvvv"},
        {"empty value", Bytes{0, 5, 'i', 'o', 'd', 'e', 'f'}, true, 0, "iodef", ""},
        {"tag of 15 bytes", Bytes{0, 15} + Bytes(15, 't') + Bytes{'v'}, true, 0, "ttttttttttttttt", "v"},
        {"tag of 16 bytes", Bytes{0, 16} + Bytes(16, 't'), false, 0, "", ""},
        {"tag of 0 bytes", Bytes{0, 0, 'v'}, false, 0, "", ""},
        {"tag beyond the data", Bytes{0, 9, 'i', 's'}, false, 0, "", ""},
        {"two bytes only", Bytes{0, 1}, false, 0, "", ""},
    };
    for (const Case &c : cases)
    {
        auto records = read<CaaRecords>(ns_t_caa, {{ns_t_caa, c.data}});
        ASSERT_EQ(records.size(), c.kept ? 1u : 0u) << c.what;
        // A dropped record leaves an empty list, so there is no records[0] to look at.
        if (!c.kept) continue;
        EXPECT_EQ(records[0].flags(), c.flags) << c.what;
        EXPECT_STREQ(records[0].tag(), c.tag) << c.what;
        EXPECT_EQ(std::string(records[0].value(), records[0].length()), c.value) << c.what;
    }
}

TEST(SoaRecord, NamesAndNumbersAsFarAsPresent)
{
    Bytes names = Wire::name("ns.test") + Wire::name("admin.test");
    // Five 32-bit numbers, high byte first: 7, 0x0e10 = 3600, 0x0258 = 600, 0x00015180 = 86400 and
    // 60.
    Bytes numbers{0, 0, 0, 7, 0, 0, 0x0e, 0x10, 0, 0, 2, 0x58, 0, 1, 0x51, 0x80, 0, 0, 0, 60};
    auto full = read<SoaRecords>(ns_t_soa, {{ns_t_soa, names + numbers}});
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].nameserver(), "ns.test");
    EXPECT_EQ(full[0].mailbox(), "admin.test");
    EXPECT_EQ(full[0].serial(), 7u);
    EXPECT_EQ(full[0].refresh(), 3600u);
    EXPECT_EQ(full[0].retry(), 600u);
    EXPECT_EQ(full[0].expire(), 86400u);
    EXPECT_EQ(full[0].minimum(), 60u);

    // Four of the twenty number bytes follow the names. The record is kept with both names, but
    // its serial reads 0 although the bytes for 7 are there.
    auto bare = read<SoaRecords>(ns_t_soa, {{ns_t_soa, names + Bytes{0, 0, 0, 7}}});
    ASSERT_EQ(bare.size(), 1u) << "an SOA record never fails on its data";
    EXPECT_EQ(bare[0].mailbox(), "admin.test");
    EXPECT_EQ(bare[0].serial(), 0u);
}

// The strings of a record are joined before the tags are read, so "k=rsa; " and "p=AB CD " give
// the key "AB CD": blanks at the ends go, the inner one stays. A missing version is accepted and
// another version drops the record. Absent tags read as empty, without a default such as "rsa",
// and an empty p= still counts as a record.
TEST(DkimRecord, TagList)
{
    struct Case
    {
        const char *what;
        std::vector<std::string> text;
        bool kept;
        const char *version, *keytype, *key, *hashes;
    } cases[] = {
        {"plain key record", {"v=DKIM1; k=rsa; p=ABC"}, true, "DKIM1", "rsa", "ABC", ""},
        {"split over strings", {"v=DKIM1; k=rsa; ", "p=AB CD "}, true, "DKIM1", "rsa", "AB CD", ""},
        {"no version", {"k=rsa; p=ABC"}, true, "", "rsa", "ABC", ""},
        {"another version", {"v=DKIM2; p=ABC"}, false, "", "", "", ""},
        {"only the first letter names a tag", {"hash=sha256; p=ABC"}, true, "", "", "ABC", "sha256"},
        {"whitespace before the first tag", {"  p=ABC; v=DKIM1"}, true, "DKIM1", "", "ABC", ""},
        {"revoked key", {"v=DKIM1; p="}, true, "DKIM1", "", "", ""},
    };
    for (const Case &c : cases)
    {
        auto records = read<DkimRecords>(ns_t_txt, {txt(c.text)});
        ASSERT_EQ(records.size(), c.kept ? 1u : 0u) << c.what;
        if (!c.kept) continue;
        EXPECT_EQ(records[0].version(), c.version) << c.what;
        EXPECT_EQ(records[0].keytype(), c.keytype) << c.what;
        EXPECT_EQ(records[0].key(), c.key) << c.what;
        EXPECT_EQ(records[0].hashes(), c.hashes) << c.what;
    }
}

TEST(DmarcRecord, PolicyRecord)
{
    struct Case
    {
        const char *what;
        const char *text;
        bool kept;
        // A row may stop early and take these defaults, which are also what the record reports for
        // absent tags. As the rows show, policies count none 1, quarantine 2, reject 3, with 0 for
        // unset; adkim is 1 when relaxed and 0 when strict. Percentages of 150 and -5 both leave
        // 100.
        int policy = 0, subdomain = 0, pct = 100, adkim = 1, fo = 0, ri = 86400;
    } cases[] = {
        {"policy and percentage", "v=DMARC1; p=reject; pct=50", true, 3, 0, 50},
        {"whitespace is removed first", "v=DMARC1; p = quarantine; sp=none", true, 2, 1},
        {"capital letters in a value", "v=DMARC1; p=Reject", false},
        {"no policy", "v=DMARC1; pct=20", false},
        {"no version", "p=reject", false},
        {"version not first", "p=reject; v=DMARC1", false},
        {"another version", "v=DMARC2; p=reject", false},
        {"percentage above 100", "v=DMARC1; p=none; pct=150", true, 1},
        {"negative percentage", "v=DMARC1; p=none; pct=-5", true, 1},
        {"strict DKIM alignment, interval", "v=DMARC1; p=none; adkim=s; ri=3600", true, 1, 0, 100, 0, 0, 3600},
        {"a list of failure options is ignored", "v=DMARC1; p=none; fo=1:d", true, 1},
        {"one failure option", "v=DMARC1; p=none; fo=d", true, 1, 0, 100, 1, 2},
        {"unknown subdomain policy stays unset", "v=DMARC1; p=none; sp=all", true, 1, 0},
    };
    for (const Case &c : cases)
    {
        auto records = read<DmarcRecords>(ns_t_txt, {txt({c.text})});
        ASSERT_EQ(records.size(), c.kept ? 1u : 0u) << c.what;
        if (!c.kept) continue;
        const DmarcRecord &record = records[0];
        EXPECT_EQ(record.policy(), c.policy) << c.what;
        EXPECT_EQ(record.subdomainpolicy(), c.subdomain) << c.what;
        EXPECT_EQ(record.percentage(), c.pct) << c.what;
        EXPECT_EQ(record.dkimalignment(), c.adkim) << c.what;
        // No row sets aspf, so this holds for each kept record, the one with adkim=s included: the
        // two alignments are independent.
        EXPECT_EQ(record.spfalignment(), DmarcRecord::relaxed) << c.what;
        EXPECT_EQ(record.failureoptions(), c.fo) << c.what;
        EXPECT_EQ(record.interval(), c.ri) << c.what;
    }

    // The blank after the comma disappears with the other whitespace. The addresses stay one
    // comma-separated text with their mailto: prefixes.
    auto reports = read<DmarcRecords>(
        ns_t_txt, {txt({"v=DMARC1; p=none; rua=mailto:a@r.test, mailto:b@r.test; ruf=mailto:f@r.test"})});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].aggregate(), "mailto:a@r.test,mailto:b@r.test");
    EXPECT_EQ(reports[0].failure(), "mailto:f@r.test");
}
