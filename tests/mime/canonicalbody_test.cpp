// The one-pass body canonicaliser against the chain of stream filters it replaced, fed in pieces cut anywhere.
#include "foundation/filter/append.h"
#include "foundation/filter/merge.h"
#include "foundation/filter/newlineconverter.h"
#include "foundation/filter/rtrim.h"
#include "foundation/filter/string.h"
#include "mime/algorithm.h"
#include "mime/canonicalizedbody.h"
#include "mime/capabilities.h"
#include "mime/object.h"
#include "openssl/base64.h"
#include "openssl/openssl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Norvander;

namespace
{

/// Drops the blank that Merge leaves before a line break or at the very end.
class LineEnd : public Filter::Filter
{
public:
    using Filter::Filter;
    using Filter::process;
    // Withholds each space until the next byte shows what it precedes: a CR or LF discards it, any
    // other byte has it sent on first. Text before the space goes out at once. For "a b \r\n" the
    // calls to next carry "a", " ", "b" and "\r\n", so the inner blank stays and the last one
    // goes.
    size_t process(const char *data, size_t size, bool stable) override
    {
        size_t begin = 0;
        for (size_t i = 0; i < size; ++i)
        {
            if (data[i] == ' ')
            {
                next->append(data + begin, i - begin, stable);
                _pending = true;
                begin = i + 1;
                continue;
            }
            // begin already points at this byte, so the space lands between the text sent before
            // it and the text still to come. The literal outlives the call and is therefore passed
            // as stable, whatever holds for data.
            if (_pending && data[i] != '\r' && data[i] != '\n') next->append(" ", 1, true);
            _pending = false;
        }
        return next->append(data + begin, size - begin, stable);
    }

private:
    // Kept across calls, because a space may end one piece while the byte that decides about it
    // opens the next. Still set when input ends, it means a trailing blank that is never written.
    bool _pending = false;
};

/// The canonical form as the filter chain made it: merge blanks, drop line-end blanks, trim, convert, append.
std::string reference(const std::string &body, bool simple)
{
    std::string text;
    {
        // Filters are declared from sink to head, since each takes a pointer to its successor.
        // They are then destroyed head first, and text is read only after the block, when whatever
        // they held back has reached the sink.
        Filter::String sink(&text);
        Filter::Append append(&sink, "\r\n", 2);
        Filter::NewlineConverter newlines(&append, "\r\n", 2, 0);
        Filter::Rtrim rtrim(&newlines, "\r\n");
        LineEnd lineend(&rtrim);
        Filter::Merge merge(&lineend, " \t", " ");
        // The simple form enters at rtrim and so bypasses merge and lineend, leaving blanks
        // untouched. The cast gives both branches one pointer type.
        Filter::Result *head = simple ? static_cast<Filter::Result *>(&rtrim) : &merge;
        head->append(body.data(), body.size(), true);
    }
    // Append adds its line end even when Rtrim leaves nothing, so a lone CR LF here means an empty
    // body. The simple form keeps it, the relaxed form is empty: "\r\n\n\r\r\n" gives "\r\n" and
    // "" respectively.
    if (!simple && text == "\r\n") text.clear();
    return text;
}

/// Each piece in a heap block of its own size, so that a read past a piece's end is caught by the sanitiser; with
/// `flushing`, a flush after every piece, which must not change the outcome.
std::string canonical(const std::string &body, const std::vector<size_t> &cuts, bool simple, bool flushing = false)
{
    std::string text;
    Filter::String sink(&text);
    {
        // The inner block destroys the chain before text is returned, so output that the chain
        // releases only at its end is included.
        Mime::CanonicalizeBody chain(&sink, simple);
        size_t from = 0;
        // Cuts are offsets that must not decrease or exceed the body's size, or to - from would
        // wrap around. Equal neighbours are allowed and feed an empty piece.
        std::vector<size_t> ends = cuts;
        ends.push_back(body.size());
        for (size_t to : ends)
        {
            size_t size = to - from;
            std::unique_ptr<char[]> piece(new char[size == 0 ? 1 : size]);
            memcpy(piece.get(), body.data() + from, size);
            // Not stable: the piece is freed at the end of this round, so the chain has to copy
            // whatever it wants to keep.
            chain.append(piece.get(), size, false);
            if (flushing) chain.flush();
            from = to;
        }
    }
    return text;
}

// Cuts that make every piece one byte long. Size 3 gives {1, 2}, and canonical() adds the final 3
// itself; sizes 0 and 1 need no cut.
std::vector<size_t> bytewise(size_t size)
{
    std::vector<size_t> cuts;
    for (size_t i = 1; i < size; ++i)
        cuts.push_back(i);
    return cuts;
}

// The digest in Base64, the form in which BodyHash::text() is compared below.
std::string sha256(const std::string &text)
{
    unsigned char digest[32];
    OpenSSL::SHA256(reinterpret_cast<const unsigned char *>(text.data()), text.size(), digest);
    return OpenSSL::Base64::encode(reinterpret_cast<const char *>(digest), sizeof digest, false);
}

} // namespace

// Expected results are spelled out here, which also tests reference() before the random test
// relies on it alone.
TEST(CanonicalBodyTest, AwkwardBodiesCutAnywhere)
{
    struct Case
    {
        const char *name;
        // Rows holding a NUL give their length explicitly, because a std::string built from a bare
        // literal would end at the NUL.
        std::string body, simple, relaxed;
    } cases[] = {
        {"blanks before CR LF", "a  \t \r\nb \r\n", "a  \t \r\nb \r\n", "a\r\nb\r\n"},
        {"inner runs of blanks", "a \t b\t\tc  d", "a \t b\t\tc  d\r\n", "a b c d\r\n"},
        {"bare LF and bare CR", "a\nb\rc\r\rd\n\ne\n\rf", "a\r\nb\r\nc\r\n\r\nd\r\n\r\ne\r\n\r\nf\r\n",
         "a\r\nb\r\nc\r\n\r\nd\r\n\r\ne\r\n\r\nf\r\n"},
        {"blank between CR and LF", "a\r \nb\r\t\t\nc", "a\r\n \r\nb\r\n\t\t\r\nc\r\n", "a\r\nb\r\nc\r\n"},
        {"trailing empty lines", "a\r\n\r\n\r\n", "a\r\n", "a\r\n"},
        {"trailing blank lines", "a\r\n \r\n\t\r\n  ", "a\r\n \r\n\t\r\n  \r\n", "a\r\n"},
        {"empty lines inside", "a\r\n\r\n \r\nb", "a\r\n\r\n \r\nb\r\n", "a\r\n\r\n\r\nb\r\n"},
        {"only line ends", "\r\n\n\r\r\n", "\r\n", ""},
        {"only blanks", " \t ", " \t \r\n", ""},
        {"empty", "", "\r\n", ""},
        {"leading blanks kept as one", "  a\r\n\tb", "  a\r\n\tb\r\n", " a\r\n b\r\n"},
        {"8-bit bytes and NUL", std::string("\xE9t\xC3\xA9 \xFF\0x \r\n", 11),
         std::string("\xE9t\xC3\xA9 \xFF\0x \r\n", 11), std::string("\xE9t\xC3\xA9 \xFF\0x\r\n", 10)},
    };
    for (const Case &c : cases)
    {
        for (bool simple : {true, false})
        {
            const std::string &expected = simple ? c.simple : c.relaxed;
            std::string label = std::string(c.name) + (simple ? " (simple)" : " (relaxed)");
            ASSERT_EQ(reference(c.body, simple), expected) << label;
            EXPECT_EQ(canonical(c.body, {}, simple), expected) << label << ", whole";
            EXPECT_EQ(canonical(c.body, bytewise(c.body.size()), simple, true), expected) << label << ", byte by byte";
            // Tries every pair of cuts with i <= j, including 0 and the full size, so empty pieces
            // occur at the start, in the middle and at the end. A body of 4 bytes gives 15 pairs.
            for (size_t i = 0; i <= c.body.size(); ++i)
                for (size_t j = i; j <= c.body.size(); ++j)
                    EXPECT_EQ(canonical(c.body, {i, j}, simple), expected) << label << ", cut at " << i << ", " << j;
        }
    }
}

TEST(CanonicalBodyTest, RandomBodiesMatchTheFilterChain)
{
    // Short bodies dense in what the rules change; long ones with rare changes, so that the vector scan, the
    // spans passed on directly and a full copy buffer all take part.
    std::mt19937 random(25);
    const char dense[] = {'a', ' ', '\t', '\r', '\n', '\xE9'};
    // About one byte in `rare` is drawn from dense and the others from "word ", whose blank still
    // turns up now and then. With rare 1 every byte comes from dense.
    auto body = [&](size_t size, unsigned rare)
    {
        std::string text(size, 'x');
        for (char &c : text)
            c = random() % rare == 0 ? dense[random() % 6] : rare == 1 ? dense[random() % 6] : "word "[random() % 5];
        return text;
    };
    for (int round = 0; round < 3000; ++round)
    {
        // Every tenth round uses up to 59999 bytes in pieces of up to 20000; the others use at
        // most 47 bytes in pieces of up to 8.
        bool longer = round % 10 == 0;
        std::string text = longer ? body(random() % 60000, 1 + random() % 400) : body(random() % 48, 1);
        std::vector<size_t> cuts;
        for (size_t at = 0; !text.empty() && at < text.size();)
        {
            // Advancing by at least 1 keeps the cuts strictly ascending and ends the loop.
            at += 1 + random() % (longer ? 20000 : 8);
            if (at < text.size()) cuts.push_back(at);
        }
        for (bool simple : {true, false})
            ASSERT_EQ(canonical(text, cuts, simple), reference(text, simple))
                << (simple ? "simple" : "relaxed") << ", round " << round << ", size " << text.size();
    }
}

TEST(CanonicalBodyTest, HashesOfMessages)
{
    Mime::Capabilities received(true);
    Mime::Algorithm sha256alg("rsa-sha256");
    // The trailing empty line is dropped in both forms, leaving 24 bytes in the simple one and 22
    // in the relaxed one, where two blanks at a line end go as well.
    std::string body = "line one  \r\n\tline \xE9two\r\n\r\n";
    std::string message = "From: a@b.org\r\nContent-Type: text/plain\r\n\r\n" + body;
    Mime::Object object(message.data(), message.size());
    struct Case
    {
        const char *name;
        bool simple;
        // 0 hashes the whole canonical body; other values count bytes of the canonical form, not
        // of the stored one. Relaxed with 13 covers "line one\r\n li", simple with 25 exceeds the
        // 24 available.
        size_t length;
        std::string hashed; // empty: the length exceeds the canonical body
    } cases[] = {
        {"whole, simple", true, 0, reference(body, true)},
        {"whole, relaxed", false, 0, reference(body, false)},
        {"l= inside a line", true, 7, reference(body, true).substr(0, 7)},
        {"l= inside a line, relaxed", false, 13, reference(body, false).substr(0, 13)},
        {"l= at the end", false, reference(body, false).size(), reference(body, false)},
        {"l= beyond the end", true, reference(body, true).size() + 1, ""},
    };
    for (const Case &c : cases)
    {
        Mime::CanonicalizedBody canonical(received, object.body, c.simple);
        EXPECT_EQ(canonical.text(), reference(body, c.simple)) << c.name;
        // A length that is too large must give an empty text, which differs from the hash of an
        // empty string, so sha256() is not called for that row.
        EXPECT_EQ(Mime::BodyHash(canonical, sha256alg, c.length).text(), c.hashed.empty() ? "" : sha256(c.hashed))
            << c.name;
    }
    // the other digests go the same way
    Mime::CanonicalizedBody canonical(received, object.body, false);
    // Sized for SHA-512, the longest digest used here; SHA-1 fills only the first 20 bytes, and
    // only those are encoded.
    unsigned char digest[64];
    std::string text = reference(body, false);
    OpenSSL::SHA1(reinterpret_cast<const unsigned char *>(text.data()), text.size(), digest);
    EXPECT_EQ(Mime::BodyHash(canonical, Mime::Algorithm("rsa-sha1"), 0).text(),
              OpenSSL::Base64::encode(reinterpret_cast<const char *>(digest), 20, false));
    OpenSSL::SHA512(reinterpret_cast<const unsigned char *>(text.data()), text.size(), digest);
    EXPECT_EQ(Mime::BodyHash(canonical, Mime::Algorithm("rsa-sha512"), 0).text(),
              OpenSSL::Base64::encode(reinterpret_cast<const char *>(digest), 64, false));
}

TEST(CanonicalBodyTest, ThreadsHashAtOnce)
{
    // every digest starts from one shared context per algorithm, which the threads only copy
    std::string message = "From: a@b.org\r\n\r\nsome  text\r\n\tmore\r\n";
    Mime::Object object(message.data(), message.size());
    Mime::Capabilities received(true);
    Mime::Algorithm sha256alg("rsa-sha256");
    std::string expected = sha256(reference("some  text\r\n\tmore\r\n", false));
    std::vector<std::thread> threads;
    // Threads only count mismatches, and the one expectation runs on the main thread after they
    // finish.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 50; ++i)
                    if (Mime::BodyHash(Mime::CanonicalizedBody(received, object.body, false), sha256alg, 0).text() !=
                        expected)
                        ++wrong;
            });
    // Joining must come before wrong is read and before the locals captured by reference go away;
    // destroying a thread that is still joinable would end the program.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
