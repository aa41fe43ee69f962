/*
 * Checks the message layer without a network: queries are built, turned into synthesized answers,
 * changed byte by byte where a case needs it, and parsed back. The usual path is Query, Request,
 * Question, FakeResponse, then raw bytes that a Response reads. Later tests cover reverse names,
 * the dispatch from a received message to a handler, and the identifier generator under threads
 * and after a fork. Byte offsets count from the start of the twelve-byte DNS header.
 */
#include "dns/resolver/callbacks.h"
#include "dns/resolver/constants.h"
#include "dns/resolver/decompressed.h"
#include "dns/resolver/extractor.h"
#include "dns/resolver/fakeresponse.h"
#include "dns/resolver/idgenerator.h"
#include "dns/resolver/message.h"
#include "dns/resolver/operation.h"
#include "dns/resolver/query.h"
#include "dns/resolver/record.h"
#include "dns/resolver/reverse.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace DNS;

namespace
{

using Bytes = std::vector<unsigned char>;

Bytes bytes(const unsigned char *data, size_t size)
{
    return Bytes(data, data + size);
}

/// A synthesized answer to a query, as raw bytes that a test may then change.
Bytes answer(const Query &query, const std::vector<Ip> &addresses = {})
{
    // FakeResponse works from a parsed request, so the query is read back first. Request, question
    // and response end with this function, hence the copy of the bytes in the return.
    Request request(query);
    Question question(request, 0);
    FakeResponse fake(request, question);
    for (const auto &ip : addresses)
        EXPECT_TRUE(fake.append(question.name(), ip));
    return bytes(fake.data(), fake.size());
}

/// Appends an OPT record with an extended response code.
void addOpt(Bytes &message, unsigned char extended)
{
    // Eleven bytes: the root name, type 41, the class field with a payload size of 0x04b0 = 1200,
    // four TTL bytes of which the first is the extended code, and a data length of zero.
    const unsigned char opt[] = {0, 0, 41, 0x04, 0xb0, extended, 0, 0, 0, 0, 0};
    message.insert(message.end(), opt, opt + sizeof opt);
    // Byte 11 is the low half of the additional count; without the increment a parser would stop
    // before the appended record.
    message[11] = static_cast<unsigned char>(message[11] + 1);
}

std::string label(size_t length)
{
    return std::string(length, 'a');
}

} // namespace

// The bits end up in two places: RD in the lowest bit of byte 2, AD (0x20) and CD (0x10) in byte
// 3, while DO shows as 0x8000 in the flags of the OPT record and leaves the header alone.
TEST(Query, HeaderBits)
{
    struct Case
    {
        int bits;
        unsigned char byte2, byte3;
        unsigned optFlags;
    } cases[] = {
        {BIT_RD, 0x01, 0x00, 0}, {BIT_AD | BIT_CD | BIT_RD, 0x01, 0x30, 0},
        {BIT_AD, 0x00, 0x20, 0}, {BIT_DO | BIT_RD, 0x01, 0x00, 0x8000},
        {0, 0x00, 0x00, 0},
    };
    for (const auto &c : cases)
    {
        Query query(0, "example.org", TYPE_MX, Bits(c.bits));
        const unsigned char *data = query.data();
        EXPECT_EQ(data[2], c.byte2) << c.bits;
        EXPECT_EQ(data[3], c.byte3) << c.bits;
        EXPECT_NE(query.id(), 0);
        EXPECT_EQ(query.questions(), 1u);
        // header, 13 bytes of name, type and class, then the 11 bytes of OPT
        ASSERT_EQ(query.size(), 12u + 13 + 4 + 11);
        // The name encodes as 1+7+1+3+1 = 13 bytes, so OPT starts at offset 29 and the query has
        // 40 bytes, which leaves 272 - 40 = 232 for remaining().
        const unsigned char *opt = data + 12 + 13 + 4;
        EXPECT_EQ(opt[0], 0);
        EXPECT_EQ(opt[1] << 8 | opt[2], TYPE_OPT);
        EXPECT_EQ(size_t(opt[3] << 8 | opt[4]), EDNSPacketSize);
        EXPECT_EQ(unsigned(opt[7] << 8 | opt[8]), c.optFlags) << c.bits;
        EXPECT_EQ(data[11], 1) << "one additional record";
        EXPECT_EQ(query.remaining(), 272 - query.size());
    }
    Query notify(4, "example.org", TYPE_SOA, Bits(), reinterpret_cast<const unsigned char *>("data.example.org"));
    EXPECT_EQ(notify.opcode(), 4);
    EXPECT_EQ(Request(notify).opcode(), 4);
    EXPECT_EQ(Request(Query(0, "example.org", TYPE_A, Bits())).opcode(), 0);
    EXPECT_EQ(notify.data()[11], 2) << "the data record and OPT";
}

// The shorter name reaches the limit of 272 exactly: 12 + 245 + 4 + 11. One byte more would make
// 273, so the query drops OPT and keeps the name whole, at 262 bytes with an additional count of
// zero.
TEST(Query, LongNamesGoOutWithoutOpt)
{
    // 3 labels of 63, one more label, the root: 192 + (1 + n) + 1 bytes.
    std::string fits = label(63) + "." + label(63) + "." + label(63) + "." + label(51);   // 245 bytes
    std::string longer = label(63) + "." + label(63) + "." + label(63) + "." + label(52); // 246 bytes
    Query withOpt(0, fits.c_str(), TYPE_A, Bits());
    Query without(0, longer.c_str(), TYPE_A, Bits());
    EXPECT_EQ(withOpt.size(), 12u + 245 + 4 + 11);
    EXPECT_EQ(withOpt.data()[11], 1);
    EXPECT_EQ(without.size(), 12u + 246 + 4);
    EXPECT_EQ(without.data()[11], 0);
    Request request(without);
    EXPECT_STREQ(Question(request, 0).name(), longer.c_str());
}

TEST(Query, RefusesWhatCannotBeBuilt)
{
    // Encodes as 4 * 64 + 1 = 257 bytes, over the 255 that DNS allows for a name. The 64-byte
    // label further down breaks the limit of 63 for one label, although its whole name is short.
    std::string tooLong = label(63) + "." + label(63) + "." + label(63) + "." + label(63);
    struct Case
    {
        int opcode;
        std::string name;
        int type;
        const char *error;
    } cases[] = {
        {0, "example.org", -1, "invalid type passed to dns query"},
        {0, "example.org", 65536, "invalid type passed to dns query"},
        {2, "example.org", TYPE_A, "invalid dns operation"},
        {0, tooLong, TYPE_A, "failed domain name compression"},
        {0, label(64) + ".example", TYPE_A, "failed domain name compression"},
    };
    for (const auto &c : cases)
    {
        try
        {
            Query query(c.opcode, c.name.c_str(), c.type, Bits());
            ADD_FAILURE() << c.error;
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
    // The other side of the limits: the root name and the highest type are accepted.
    EXPECT_NO_THROW(Query(0, ".", 65535, Bits()));
}

TEST(Query, MatchesOnlyItsOwnAnswer)
{
    Query query(0, "Mail.Example.org", TYPE_A, Bits());
    Bytes good = answer(query);
    EXPECT_TRUE(query.matches(Response(good.data(), good.size())));

    Query lower(0, "mail.example.ORG", TYPE_A, Bits());
    Bytes other = answer(lower);
    // Taking over the first query's identifier leaves letter case as the difference under test.
    // The name and type cases below borrow it too, so that their mismatch cannot come from the
    // identifier.
    other[0] = good[0], other[1] = good[1];
    EXPECT_TRUE(query.matches(Response(other.data(), other.size()))) << "names match without regard to case";

    Bytes wrongId = good;
    wrongId[1] ^= 1;
    EXPECT_FALSE(query.matches(Response(wrongId.data(), wrongId.size())));

    Query elsewhere(0, "mail.example.net", TYPE_A, Bits());
    Bytes wrongName = answer(elsewhere);
    wrongName[0] = good[0], wrongName[1] = good[1];
    EXPECT_FALSE(query.matches(Response(wrongName.data(), wrongName.size())));

    Query mx(0, "mail.example.org", TYPE_MX, Bits());
    Bytes wrongType = answer(mx);
    wrongType[0] = good[0], wrongType[1] = good[1];
    EXPECT_FALSE(query.matches(Response(wrongType.data(), wrongType.size())));

    Bytes noQuestion = good;
    // Header only, with the question count in byte 5 set to zero to agree. The message has to
    // parse, so that matches() and not the constructor turns it down.
    noQuestion.resize(12);
    noQuestion[5] = 0;
    EXPECT_FALSE(query.matches(Response(noQuestion.data(), noQuestion.size()))) << "question counts differ";
}

TEST(Message, ResponseCodesAndFlags)
{
    Query query(0, "example.org", TYPE_A, Bits());
    Bytes plain = answer(query);
    Response response(plain.data(), plain.size());
    EXPECT_EQ(response.rcode(), 0);
    EXPECT_FALSE(response.truncated());
    EXPECT_TRUE(response.recursiondesired());
    EXPECT_EQ(response.id(), query.id());

    // The OPT byte holds the upper eight bits of the code and the header the lower four: 1 * 16 +
    // 0 = 16.
    Bytes badvers = plain;
    addOpt(badvers, 1);
    EXPECT_EQ(Response(badvers.data(), badvers.size()).rcode(), 16);

    Bytes extended = plain;
    extended[3] |= 3; // NXDOMAIN in the header, extended code 2 on top
    addOpt(extended, 2);
    EXPECT_EQ(Response(extended.data(), extended.size()).rcode(), 2 * 16 + 3);

    Bytes truncated = plain;
    truncated[2] |= 0x02;
    EXPECT_TRUE(Response(truncated.data(), truncated.size()).truncated());

    Bytes garbage = {1, 2, 3};
    EXPECT_THROW(Response(garbage.data(), garbage.size()), std::runtime_error);
    Bytes cut = answer(query, {Ip("192.0.2.1")});
    // Cuts off half of the address while the record still declares four bytes of data, so it runs
    // past the end.
    cut.resize(cut.size() - 2);
    EXPECT_THROW(Response(cut.data(), cut.size()), std::runtime_error);
}

TEST(Message, CopiesOwnTheirBytes)
{
    Query query(0, "example.org", TYPE_A, Bits());
    Bytes data = answer(query, {Ip("192.0.2.1"), Ip("192.0.2.2")});
    // Both things the copy might lean on are taken away before it is read: the object it was made
    // from is deleted, and the buffer is overwritten with zeros.
    auto *view = new Response(data.data(), data.size());
    Response copy(*view);
    delete view;
    std::fill(data.begin(), data.end(), 0);
    EXPECT_EQ(copy.records(ns_s_an), 2u);
    EXPECT_EQ(copy.records(ns_s_an, TYPE_A, 1), 2u);
    EXPECT_EQ(copy.records(ns_s_an, TYPE_AAAA, 1), 0u);
    EXPECT_EQ(Ip(Answer(copy, 1)), Ip("192.0.2.2"));
}

TEST(Message, SynthesizedAnswers)
{
    Query aaaa(0, "six.example", TYPE_AAAA, Bits());
    Bytes data = answer(aaaa, {Ip("2001:db8::1")});
    Response response(data.data(), data.size());
    ASSERT_EQ(response.records(ns_s_an), 1u);
    Answer record(response, 0);
    EXPECT_EQ(record.type(), TYPE_AAAA);
    EXPECT_EQ(record.size(), 16u);
    EXPECT_EQ(record.ttl(), 0u);
    EXPECT_STREQ(record.name(), "six.example");
    EXPECT_EQ(AAAA(record).ip(), Ip("2001:db8::1"));
    EXPECT_TRUE(response.flag(ns_f_ra));
    EXPECT_TRUE(response.flag(ns_f_ad));
    EXPECT_TRUE(response.flag(ns_f_qr));
    EXPECT_FALSE(response.flag(ns_f_aa));

    // A PTR answer; the target shares its suffix with the question through compression.
    Reverse name(Ip("192.0.2.1"));
    Query ptr(0, name, TYPE_PTR, Bits());
    Request request(ptr);
    FakeResponse fake(request, Question(request, 0));
    ASSERT_TRUE(fake.append(name, "host.in-addr.arpa"));
    Response reverse(fake.data(), fake.size());
    EXPECT_STREQ(PTR(Answer(reverse, 0)).hostname(), "host.in-addr.arpa");
    EXPECT_THROW(A(Answer(reverse, 0)), std::runtime_error);
    EXPECT_THROW(extract(Answer(reverse, 0)), std::runtime_error);
}

TEST(Message, FullSynthesizedResponseStaysConsistent)
{
    Query query(0, "many.example", TYPE_A, Bits());
    Request request(query);
    FakeResponse fake(request, Question(request, 0));
    size_t added = 0;
    // After the header and the question 4066 bytes are left, so 254 answers of 16 bytes fit and 2
    // bytes stay free.
    while (fake.append("many.example", Ip("192.0.2.1")))
        ++added;
    // Each answer takes 2 (pointer) + 10 + 4 bytes of the 4096.
    EXPECT_EQ(added, (4096 - 12 - 14 - 4) / 16);
    // A long new name that no longer fits changes nothing.
    std::string name = label(60) + ".other.example";
    EXPECT_FALSE(fake.append(name.c_str(), Ip("192.0.2.2")));
    EXPECT_FALSE(fake.append("x.example", "target.example"));
    // A refused append must leave neither a raised count nor stray bytes; parsing the buffer again
    // and comparing with answers() would show either.
    Response response(fake.data(), fake.size());
    EXPECT_EQ(response.records(ns_s_an), added);
    EXPECT_EQ(fake.answers(), added);
    EXPECT_EQ(Ip(Answer(response, added - 1)), Ip("192.0.2.1"));
}

TEST(Record, ExtractorsCheckTypeAndSize)
{
    // An MX answer written by hand: preference 10, exchange compressed against the question.
    Query query(0, "example.org", TYPE_MX, Bits());
    Bytes data = answer(query);
    // The owner is a pointer to offset 12, the question's name. The data length of 7 is 2 bytes of
    // preference, 3 for the label and 2 for the pointer that ends the exchange; the record has 19
    // bytes in all.
    const unsigned char mx[] = {0xc0, 12, 0, 15, 0, 1, 0, 0, 0, 60, 0, 7, 0, 10, 2, 'm', 'x', 0xc0, 12};
    data.insert(data.end(), mx, mx + sizeof mx);
    data[7] = 1;
    Response response(data.data(), data.size());
    Answer record(response, 0);
    EXPECT_EQ(record.ttl(), 60u);
    MX exchange(record);
    EXPECT_EQ(exchange.preference(), 10);
    EXPECT_STREQ(exchange.hostname(), "mx.example.org");
    try
    {
        AAAA wrong(record);
        ADD_FAILURE();
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "type mismatch / wrong record type");
    }

    // The same record claiming type A with 7 bytes is fine; AAAA needs 16.
    data[data.size() - sizeof mx + 3] = 28;
    // The byte changed above is the low half of the type. Turning 15 into 28 gets the record past
    // the type check for AAAA, so that its 7 bytes of data are what fails.
    Response small(data.data(), data.size());
    try
    {
        AAAA tooSmall{Answer(small, 0)};
        ADD_FAILURE();
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "record too small");
    }
    EXPECT_THROW(Answer(small, 1), std::runtime_error);
    EXPECT_STREQ(Question(small, 0).name(), "example.org");
}

TEST(Record, Decompression)
{
    const unsigned char message[] = {3, 'w', 'w', 'w', 0xc0, 6, 2, 'i', 'o', 0, 0xc0, 10};
    const unsigned char *end = message + sizeof message;
    // Offsets 0 to 5 hold www and a pointer to offset 6, where io and the root byte follow.
    // consumed() counts the bytes at the starting place, 4 + 2 = 6, and not those reached through
    // the pointer.
    Decompressed name(message, end, message);
    EXPECT_STREQ(name, "www.io");
    EXPECT_EQ(name.consumed(), 6u);
    Decompressed root(message, end, message + 9);
    EXPECT_STREQ(root, "");
    EXPECT_EQ(root.consumed(), 1u);
    EXPECT_THROW(Decompressed(message, end, message + 10), std::runtime_error) << "a pointer to itself";
}

TEST(Reverse, NamesOfAddresses)
{
    struct Case
    {
        const char *address;
        const char *name;
        unsigned version;
    } cases[] = {
        {"192.0.2.1", "1.2.0.192.in-addr.arpa", 4},
        {"2001:db8::1", "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa", 6},
        {"::ffff:10.0.0.1", "1.0.0.10.in-addr.arpa", 4},
    };
    for (const auto &c : cases)
    {
        Reverse reverse{Ip(c.address)};
        EXPECT_STREQ(reverse, c.name);
        EXPECT_EQ(reverse.size(), strlen(c.name));
        EXPECT_EQ(reverse.version(), c.version);
        // The mapped address is named as IPv4, and reading that name back gives an address equal
        // to the mapped one.
        EXPECT_EQ(Reverse(c.name).ip(), Ip(c.address));
    }
    EXPECT_EQ(Reverse("1.2.0.192.IN-ADDR.ARPA").ip(), Ip("192.0.2.1"));
    // The explicit conversion selects the constructor that parses a name; handing over the inner
    // Reverse itself would parse nothing. The inner object lives until the end of the statement,
    // which keeps the pointer valid.
    EXPECT_EQ(Reverse(Reverse(Ip("ffff::ab")).operator const char *()).ip(), Ip("ffff::ab"));

    std::string longName(130, 'a');
    for (auto [name, error] : {std::pair{"example.org", "address is not in reverse notation"},
                               std::pair{"in-addr.arpa", "address is not in reverse notation"},
                               std::pair{longName.c_str(), "address is too long to contain an IPv4 address"}})
    {
        try
        {
            Reverse reverse(name);
            ADD_FAILURE() << name;
        }
        catch (const std::runtime_error &e)
        {
            EXPECT_STREQ(e.what(), error);
        }
    }
}

namespace
{

// An operation that goes nowhere: no handler, a fixed query and an empty cancel(). It gives the
// handler tests something to pass along without a resolver.
class FixedOperation : public Operation
{
public:
    FixedOperation() : Operation(nullptr), _query(0, "example.org", TYPE_A, Bits()) {}
    const Query &query() const override { return _query; }
    void cancel() override {}

private:
    Query _query;
};

// Overrides only the two outcomes, as most users do.
class Outcomes : public Handler
{
public:
    void onResolved(const Operation *, const Response &) override { seen.push_back(0); }
    void onFailure(const Operation *, int rcode) override { seen.push_back(rcode); }
    std::vector<int> seen;
};

} // namespace

// Five events lead to four entries: an answer without error gives 0, NXDOMAIN 3, a truncated
// answer and a timeout 2 each, and a cancellation nothing.
TEST(Handler, DefaultDispatch)
{
    FixedOperation operation;
    Bytes ok = answer(operation.query());
    Bytes nxdomain = ok;
    nxdomain[3] |= 3;
    Bytes truncated = ok;
    truncated[2] |= 0x02;
    Outcomes outcomes;
    Handler &handler = outcomes;
    handler.onReceived(&operation, Response(ok.data(), ok.size()));
    handler.onReceived(&operation, Response(nxdomain.data(), nxdomain.size()));
    handler.onReceived(&operation, Response(truncated.data(), truncated.size()));
    handler.onTimeout(&operation);
    handler.onCancelled(&operation);
    EXPECT_EQ(outcomes.seen, (std::vector<int>{0, 3, 2, 2}));
    EXPECT_EQ(Request(&operation).id(), operation.query().id());
}

TEST(Handler, CallbacksDeleteThemselves)
{
    // Leaks or double deletes show under the sanitizers.
    FixedOperation operation;
    std::vector<int> calls;
    // The objects are made with new and not kept, since each deletes itself after its one report;
    // one on the stack would be freed wrongly.
    auto make = [&]
    {
        return new Callbacks([&](const Operation *, const Response &) { calls.push_back(0); },
                             [&](const Operation *, int code) { calls.push_back(code); });
    };
    make()->onTimeout(&operation);
    make()->onCancelled(&operation);
    Bytes ok = answer(operation.query());
    make()->onReceived(&operation, Response(ok.data(), ok.size()));
    (new Callbacks(nullptr, nullptr))->onTimeout(&operation);
    // Only the first timeout and the answer leave a trace. Cancelling calls neither function but
    // still has to free the object, and null functions must be skipped.
    EXPECT_EQ(calls, (std::vector<int>{2, 0}));
}

TEST(IdGenerator, NeverZeroNeverRepeatedAcrossGenerators)
{
    // Generators hold no seed of their own: two of them never run in step (as
    // generators seeded alike would), and an identifier tells nothing of the next.
    IdGenerator a, b;
    // Chance makes about 1000 / 65535 = 0.015 pairs agree, while two generators in step would give
    // 1000.
    int same = 0;
    for (int i = 0; i < 1000; ++i)
        same += a.generate() == b.generate();
    EXPECT_LT(same, 10) << "one in 65535 each";

    std::vector<std::thread> threads;
    std::atomic<int> zeros{0};
    // One table for each thread: vector<bool> packs entries together, so threads writing to a
    // shared table would race even on different identifiers. The zero counter is shared and
    // therefore atomic.
    std::vector<std::vector<bool>> seen(4, std::vector<bool>(65536));
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 50000; ++i)
                {
                    uint16_t id = randomids.generate();
                    if (id == 0) ++zeros;
                    seen[t][id] = true;
                }
            });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(zeros, 0);
    // 200000 uniform draws over 65535 values leave about 3000 unseen; a narrow or lopsided source many more.
    size_t distinct = 0;
    // Reading the tables without a lock is allowed here because the threads have been joined.
    for (size_t id = 1; id < 65536; ++id)
        distinct += seen[0][id] || seen[1][id] || seen[2][id] || seen[3][id];
    EXPECT_GT(distinct, 61500u);
    EXPECT_EQ(IdGenerator::capacity(), 32768u);
}

TEST(IdGenerator, ForkedChildDrawsOtherIdentifiers)
{
    // Each thread draws from a stock of random bytes; a child inherits the
    // parent's, and must not send the identifiers the parent sends next.
    randomids.generate();
    // The draw just above makes sure that this thread holds a stock before the fork; otherwise the
    // child might have nothing to inherit.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    uint16_t ids[16];
    // Runs in both processes, so each draws 16 identifiers from the point where they parted.
    for (auto &id : ids)
        id = randomids.generate();
    if (child == 0)
    {
        // _exit keeps the child from going on with the remaining tests, and from running exit
        // handlers or flushing buffers that belong to the parent.
        _exit(write(pipe[1], ids, sizeof ids) == ssize_t(sizeof ids) ? 0 : 1);
    }
    uint16_t childs[16];
    EXPECT_EQ(read(pipe[0], childs, sizeof childs), ssize_t(sizeof childs));
    int status = 0;
    waitpid(child, &status, 0);
    close(pipe[0]);
    close(pipe[1]);
    EXPECT_NE(memcmp(ids, childs, sizeof ids), 0);
}
