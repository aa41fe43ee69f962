// The "x-ks-" header table as received messages meet it: which headers become which members, the ones that change
// nothing, lists of numbers, header order, and untrusted input that must leave no trace.
#include "email/kspropertymap.h"
#include "email/received.h"
#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <string>

using Norvander::JSON::Value;

namespace
{
// The buffer is zeroed and gethostname gets one byte less than its size, so the last byte ends the
// string even if a long name is cut.
std::string hostname()
{
    char name[256] = {};
    gethostname(name, sizeof(name) - 1);
    return name;
}

/// The record's members that the headers wrote (without the ones the record always has).
std::string properties(const std::string &headers, bool trusted)
{
    // The tested headers stand between two ordinary ones, so a row must end each of its headers
    // with CRLF, or Subject would run into the last value.
    std::string text = "From: alice@example.com\r\n" + headers + "Subject: s\r\n\r\nbody\r\n";
    // 1767225600 is 2026-01-01 00:00:00 UTC, the text that "received" must show below.
    Email::Received received(1767225600, text.data(), text.size());
    received.extract(trusted);
    Value record = received.json().clone(true);
    std::string mime = record["mime"].str();
    // Lower case lets one search find X-KS- and x-Ks- alike. The cast to unsigned char is needed
    // because tolower is undefined for negative values.
    for (char &byte : mime)
        byte = static_cast<char>(tolower(static_cast<unsigned char>(byte)));
    EXPECT_EQ(mime.find("x-ks-"), std::string::npos);
    // Checked before the member is removed, so a header like "x-ks-Received: 1999-01-01 00:00:00"
    // that got through would fail here.
    EXPECT_EQ(record["received"].str(), "2026-01-01 00:00:00");
    EXPECT_EQ(record["hostname"].str(), hostname());
    for (const char *name : {"hostname", "received", "extracted", "mime"})
        record.remove(name);
    return record.str();
}

// One row of the table. The record is compared as exact text, so the order of its members and its
// spacing count too.
struct Case
{
    const char *shows;
    const char *headers;
    const char *record;
};

// A repeated single value is overwritten by the later header, while tags, ips and retries collect.
// Only retries become numbers: 2147483647 is kept, 2147483648 is one past the largest signed
// 32-bit value and is skipped, and reading goes on to 7. A minus sign ends the list instead, so
// "5, -6, 7" gives 5 alone.
const Case cases[] = {
    {"letter case of the name", "x-ks-Envelope: a@example.org\r\nX-KS-ENVELOPE: b@example.org\r\n",
     R"({ "envelope": "b@example.org" })"},
    {"keepbody is keepmime", "X-Ks-KeepBody: 0\r\n", R"({ "keepmime": "0" })"},
    {"values stay strings", "x-ks-maxattempts: 3\r\nx-ks-delayed: 1\r\nx-ks-inlinecss: yes\r\n",
     R"({ "maxattempts": "3", "delayed": "1", "inlinecss": "yes" })"},
    {"refused names",
     "x-ks-tags: a\r\nx-ks-ips: 192.0.2.1\r\nx-ks-queues: q\r\nx-ks-recipient: r@example.org\r\n"
     "x-ks-seen: 1\r\nx-ks-key: k\r\nx-ks-body: b\r\nx-ks-results: []\r\nx-ks-TRACE: 1\r\n",
     "{ }"},
    {"members the record writes itself",
     "x-ks-hostname: evil\r\nx-ks-Received: 1999-01-01 00:00:00\r\n"
     "x-ks-mime: fake\r\nx-ks-extracted: fake\r\n",
     "{ }"},
    {"queues merge", "x-ks-results-queue: r\r\nx-ks-DSN-queue: d\r\nx-ks-failure-queue: f\r\n",
     R"({ "queues": { "results": "r", "dsn": "d", "failure": "f" } })"},
    {"smarthost merges",
     "x-ks-smarthost-hostname: relay.example.org\r\nx-ks-smarthost-port: 587\r\n"
     "x-ks-smarthost-username: u\r\nx-ks-smarthost-password: p\r\n",
     R"({ "smarthost": { "hostname": "relay.example.org", "port": "587", "username": "u", "password": "p" } })"},
    {"dsn merges",
     "x-ks-dsn-notify: FAILURE\r\nx-ks-dsn-ret: HDRS\r\nx-ks-dsn-orcpt: rfc822;a@example.org\r\n"
     "x-ks-dsn-envid: e1\r\n",
     R"({ "dsn": { "notify": "FAILURE", "ret": "HDRS", "orcpt": "rfc822;a@example.org", "envid": "e1" } })"},
    {"unknown names keep their case", "x-ks-Foo: bar\r\nx-ks-: empty\r\n", R"({ "Foo": "bar", "": "empty" })"},
    {"tags and ips in header order", "X-KS-Tag: a\r\nx-ks-ip: 192.0.2.1\r\nx-ks-tag: b\r\nX-KS-IP: 2001:db8::1\r\n",
     R"({ "tags": [ "a", "b" ], "ips": [ "192.0.2.1", "2001:db8::1" ] })"},
    {"the pool in the member's own case", "X-KS-Pool: single\r\n", R"({ "pool": "single" })"},
    {"retries with blanks", "x-ks-retries:  10 , 20,30\r\n", R"({ "retries": [ 10, 20, 30 ] })"},
    {"trailing letters", "x-ks-retries: 10, 20min, 30\r\n", R"({ "retries": [ 10, 20, 30 ] })"},
    {"a leading letter", "x-ks-retries: a10, 20\r\n", R"({ "retries": null })"},
    {"zero and overflow are passed over", "x-ks-retries: 0, 5, 2147483648, 99999999999999999999, 2147483647, 00, 7\r\n",
     R"({ "retries": [ 5, 2147483647, 7 ] })"},
    {"a list ends at a negative number", "x-ks-retries: 5, -6, 7\r\n", R"({ "retries": [ 5 ] })"},
    {"a later list appends", "x-ks-retries: 5\r\nx-ks-retries: x\r\nx-ks-retries: 6\r\n", R"({ "retries": [ 5, 6 ] })"},
    {"the remaining x-ks-tracing and until", "x-ks-tracing: 1\r\nx-ks-until: 2026-05-04 10:00:00\r\n",
     R"({ "tracing": "1", "until": "2026-05-04 10:00:00" })"},
};
} // namespace

// Each row runs twice, trusted and untrusted, and properties() checks in both runs that the
// headers are gone from the MIME text.
TEST(KsPropertyMap, TableOfHeaders)
{
    for (const Case &row : cases)
    {
        SCOPED_TRACE(row.shows);
        EXPECT_EQ(properties(row.headers, true), row.record);
        // nothing of it for anyone who may not steer delivery
        EXPECT_EQ(properties(row.headers, false), "{ }");
    }
}

TEST(KsPropertyMap, AnswersAndWhatTheyLeave)
{
    Email::KsPropertyMap map;
    // Each member starts with a type that does not fit: a tag replaces the string "old" with a new
    // list, and a queue name replaces the array with an object.
    Value record = Norvander::JSON::parse(R"({ "tags": "old", "queues": [ 1 ], "retries": "x" })");
    // The answer is false for a name that may not be written, in whatever letter case; it is true
    // for a known name even when its value changes nothing, as with "none" below.
    EXPECT_FALSE(map.process("TAGS", "a", record));
    EXPECT_TRUE(map.process("tag", "a", record));
    EXPECT_TRUE(map.process("retry-queue", "r", record));
    // a list that gives no number keeps what was there
    EXPECT_TRUE(map.process("retries", "none", record));
    EXPECT_FALSE(map.process("mime", "m", record));
    // The last argument lists names to refuse. "foo" there also stops "Foo", which the table above
    // shows being written when no such list is given.
    EXPECT_FALSE(map.process("Foo", "b", record, {"foo"}));
    EXPECT_EQ(record.str(), R"({ "tags": [ "a" ], "queues": { "retry": "r" }, "retries": "x" })");
}
