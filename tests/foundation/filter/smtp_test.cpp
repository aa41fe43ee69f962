/*
 * Exercises the filters that carry mail text: dot-stuffing and its removal, newline conversion,
 * trimming, line measuring and word wrapping. A test builds a filter over a String or a Recorder,
 * appends text cut into pieces, and compares what came out with a table row or a separately built
 * expectation. The place of a cut must not change the result, so many cases cut inside a marker, a
 * line end or a word. SMTPEncode and WordWrap write their last output when destroyed, so they
 * often live in inner blocks that end before the comparison.
 */
#include "foundation/filter/bufferuntil.h"
#include "foundation/filter/linetracker.h"
#include "foundation/filter/newlineconverter.h"
#include "foundation/filter/rtrim.h"
#include "foundation/filter/smtpdecode.h"
#include "foundation/filter/smtpencode.h"
#include "foundation/filter/string.h"
#include "foundation/filter/strip.h"
#include "foundation/filter/wordwrap.h"
#include "harness.h"
#include "recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

using namespace Norvander::Filter;
using Harness::Recorder;
using testing::ElementsAre;

namespace
{

// Feeds the pieces into a fresh decoder; returns the message and the offsets reported, per piece index.
struct Decoded
{
    std::string message;
    std::vector<std::pair<size_t, size_t>> ready; // piece index, offset
    bool done = false;
};

Decoded decode(const std::vector<std::string> &pieces, bool bareLf = false)
{
    Decoded result;
    String sink(&result.message);
    // Declared ahead of the decoder because the callback holds it by reference: when the marker
    // completes inside an append, it still names the piece being appended.
    size_t index = 0;
    SmtpDecode decoder(
        &sink, [&](size_t offset) { result.ready.emplace_back(index, offset); }, bareLf);
    for (; index < pieces.size(); ++index)
        decoder.append(pieces[index]);
    result.done = decoder.done();
    return result;
}

using Ready = std::vector<std::pair<size_t, size_t>>;

} // namespace

// An offset counts from the start of its piece and points just past the marker. When "ab" CR LF
// "." is followed by CR LF, the marker completes at byte 2 of piece 1, hence {1, 2}. The CR LF
// before the dot belongs to the message; the dot and its own CR LF do not.
TEST(SmtpDecode, EndMarkerAndOffsets)
{
    struct Row
    {
        const char *name;
        std::vector<std::string> pieces;
        const char *message;
        Ready ready;
    } rows[] = {
        {"whole", {"ab\r\n.\r\n"}, "ab\r\n", {{0, 7}}},
        {"cut after the dot", {"ab\r\n.", "\r\n"}, "ab\r\n", {{1, 2}}},
        {"cut after dot and CR", {"ab\r\n.\r", "\n"}, "ab\r\n", {{1, 1}}},
        {"cut between CR and LF of the line end", {"ab\r", "\n.\r\n"}, "ab\r\n", {{1, 4}}},
        {"empty message", {".\r\n"}, "", {{0, 3}}},
        {"commands after the marker stay with the owner", {"x\r\n.\r\nQUIT\r\n", "RSET\r\n"}, "x\r\n", {{0, 6}}},
        {"two dots and a letter", {"..a\r\n.\r\n"}, ".a\r\n", {{0, 8}}},
        {"dot and text", {"x\r\n.y\r\n.\r\n"}, "x\r\ny\r\n", {{0, 10}}},
        {"dot CR then text", {"x\r\n.\rz\r\n.\r\n"}, "x\r\n\rz\r\n", {{0, 11}}},
    };
    for (const Row &row : rows)
    {
        Decoded decoded = decode(row.pieces);
        EXPECT_EQ(decoded.message, row.message) << row.name;
        EXPECT_EQ(decoded.ready, row.ready) << row.name;
        EXPECT_TRUE(decoded.done) << row.name;
    }
}

// The forms a lenient receiver takes for the end of the data. None of them ends it
// here, so a second message's commands cannot be smuggled behind them.
TEST(SmtpDecode, OnlyCrLfDotCrLfEndsTheData)
{
    struct Row
    {
        const char *name;
        const char *body;
        // Removing a dot and ending the data are separate decisions. After CR LF or at the start
        // the dot goes, even though the LF behind it completes no marker; after a bare LF or CR it
        // stays.
        const char *kept;
    } rows[] = {
        {"LF dot LF", "a\n.\nMAIL FROM:<x@y>\r\n", "a\n.\nMAIL FROM:<x@y>\r\n"},
        {"LF dot CR LF", "a\n.\r\nMAIL FROM:<x@y>\r\n", "a\n.\r\nMAIL FROM:<x@y>\r\n"},
        {"CR LF dot LF", "a\r\n.\nMAIL FROM:<x@y>\r\n", "a\r\n\nMAIL FROM:<x@y>\r\n"},
        {"CR dot CR LF", "a\r.\r\nMAIL FROM:<x@y>\r\n", "a\r.\r\nMAIL FROM:<x@y>\r\n"},
        {"dot LF at the start", ".\nMAIL FROM:<x@y>\r\n", "\nMAIL FROM:<x@y>\r\n"},
    };
    for (const Row &row : rows)
    {
        std::string data = std::string(row.body) + ".\r\n";
        for (size_t cut = 0; cut <= data.size(); ++cut)
        {
            Decoded decoded = decode({data.substr(0, cut), data.substr(cut)});
            EXPECT_EQ(decoded.message, row.kept) << row.name << ", cut at " << cut;
            ASSERT_EQ(decoded.ready.size(), 1u) << row.name << ", cut at " << cut;
            // The piece index is 0 or 1, so index times cut plus offset is the position in the
            // whole data. The first row has 24 bytes: cut at 22, the marker ends at byte 2 of
            // piece 1, and 1 * 22 + 2 is 24.
            EXPECT_EQ(decoded.ready[0].first * cut + decoded.ready[0].second, data.size())
                << row.name << ": the only end is the proper marker";
        }
    }
}

// Local input: a bare LF ends a line as CR LF does, for the dots and for the end; what follows the end is not
// the message's.
TEST(SmtpDecode, BareLfEndsLinesWhenAsked)
{
    struct Row
    {
        const char *name;
        const char *data;
        const char *message;
        // Position just past the marker in the uncut data. "a", LF, dot and LF are 4 bytes, so
        // "rest" begins at 4 and stays out of the message.
        size_t end;
    } rows[] = {
        {"LF dot LF", "a\n.\nrest\n", "a\n", 4},
        {"LF dot CR LF", "a\n.\r\nrest\n", "a\n", 5},
        {"CR LF dot LF", "a\r\n.\nrest\n", "a\r\n", 5},
        {"CR LF dot CR LF", "a\r\n.\r\nrest\n", "a\r\n", 6},
        {"dot LF at the start", ".\nrest\n", "", 2},
        {"dots removed after LF", "..a\n..\n.b\r\n.\n", ".a\n.\nb\r\n", 13},
        {"a dot after a bare CR stays", "a\r.\n.\n", "a\r.\n", 6},
        {"dot CR then text", ".\rz\n.\n", "\rz\n", 6},
    };
    for (const Row &row : rows)
    {
        std::string data = row.data;
        for (size_t cut = 0; cut <= data.size(); ++cut)
        {
            Decoded decoded = decode({data.substr(0, cut), data.substr(cut)}, true);
            EXPECT_EQ(decoded.message, row.message) << row.name << ", cut at " << cut;
            ASSERT_EQ(decoded.ready.size(), 1u) << row.name << ", cut at " << cut;
            EXPECT_EQ(decoded.ready[0].first * cut + decoded.ready[0].second, row.end)
                << row.name << ", cut at " << cut;
        }
    }
}

// Without bareLf a bare LF starts no new line for the dots: "..b" and ".c" each lose one dot,
// while ".d" after the LF keeps its own.
TEST(SmtpDecode, LeadingDotRemovedOnlyAfterCrLf)
{
    EXPECT_EQ(decode({"a\r\n..b\r\n.c\n.d\r\n.\r\n"}).message, "a\r\n.b\r\nc\n.d\r\n");
    EXPECT_EQ(decode({"\r\r\n.x\r\n.\r\n"}).message, "\r\r\nx\r\n") << "CR CR LF ends a line with CR LF";
}

// Once the marker has been found, further input is not taken, which the 0 returned shows, and
// causes no second callback until the reset.
TEST(SmtpDecode, IgnoresInputUntilResetAndNeedsACallback)
{
    std::string message;
    String sink(&message);
    int calls = 0;
    SmtpDecode decoder(&sink, [&](size_t) { ++calls; });
    decoder.append(std::string("one\r\n.\r\n"));
    EXPECT_EQ(decoder.append(std::string("ignored\r\n.\r\n")), 0u);
    EXPECT_EQ(calls, 1);
    // The reset also puts the decoder back at the start of a line, so ".two" loses its dot. The
    // text already in the sink stays.
    decoder.reset();
    decoder.append(std::string(".two\r\n.\r\n"));
    EXPECT_EQ(message, "one\r\ntwo\r\n");
    EXPECT_EQ(calls, 2);

    // Building a decoder with an empty callback succeeds; the exception comes when the marker is
    // reached and the callback is called.
    SmtpDecode without(&sink, nullptr);
    EXPECT_THROW(without.append(std::string("x\r\n.\r\n")), std::bad_function_call);
}

// Bodies of CR LF lines with dots anywhere, a lone CR here and there, stuffed by the
// encoder and unstuffed by the decoder at random cuts, come back unchanged.
TEST(DotStuffing, RandomBodiesRoundTrip)
{
    const char *tokens[] = {".", "..", "a", "text", " ", "\r\n", "\r\n.", "\r\n..\r\n", "\r", "\r\n.\r\n"};
    std::mt19937 random(42);
    for (int round = 0; round < 300; ++round)
    {
        std::string body;
        int count = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < count; ++i)
            body += tokens[std::uniform_int_distribution<size_t>(0, 9)(random)];
        if (!body.empty() && body.back() == '\r') body += "x"; // the marker's CR LF would join a final lone CR

        std::string stuffed;
        {
            String sink(&stuffed);
            SMTPEncode encoder(&sink);
            Harness::feedPoisoned(encoder, {body});
        }
        std::string wire = stuffed + "QUIT\r\n";
        std::vector<std::string> pieces;
        for (size_t at = 0; at < wire.size();)
        {
            // Pieces of 1 to 7 bytes cut markers and line ends in many places; substr shortens the
            // last piece where less is left.
            size_t size = std::uniform_int_distribution<size_t>(1, 7)(random);
            pieces.push_back(wire.substr(at, size));
            at += size;
        }
        std::string message;
        String sink(&message);
        // The callback runs inside the append and reports an offset within the current piece. So
        // fed counts just the pieces before it and is raised after the append; the sum is the
        // position in the whole text.
        size_t consumed = 0, fed = 0;
        bool ended = false;
        SmtpDecode decoder(&sink,
                           [&](size_t offset)
                           {
                               consumed = fed + offset;
                               ended = true;
                           });
        for (const std::string &piece : pieces)
        {
            Harness::feedPoisoned(decoder, {piece});
            fed += piece.size();
        }
        // The encoder closes an unfinished last line with CR LF, and the decoder delivers that as
        // text, so "a" comes back with a line end. Each LF among the tokens follows a CR, so
        // looking at the last byte is enough.
        std::string expected = body.empty() || body.back() == '\n' ? body : body + "\r\n";
        ASSERT_TRUE(ended) << testing::PrintToString(body);
        EXPECT_EQ(message, expected) << testing::PrintToString(body);
        EXPECT_EQ(consumed, stuffed.size()) << testing::PrintToString(body);
    }
}

// A dot is doubled at the start of the data and after an LF, bare or not, but not after a bare CR.
// The marker brings its own CR LF unless the text is empty or ends in CR LF. Both rules reach over
// piece edges, so the encoder must remember how the previous piece ended.
TEST(SMTPEncode, StuffsAndEnds)
{
    struct Row
    {
        const char *name;
        std::vector<std::string> pieces;
        const char *wire;
    } rows[] = {
        {"two dotted lines", {".a\r\n.b\r\n"}, "..a\r\n..b\r\n.\r\n"},
        {"no final line end", {"abc"}, "abc\r\n.\r\n"},
        {"dot after a piece ending in LF", {"a\r\n", ".b\r\n"}, "a\r\n..b\r\n.\r\n"},
        {"empty", {}, ".\r\n"},
        {"dot after a bare LF is doubled", {"a\n.b"}, "a\n..b\r\n.\r\n"},
        {"dot after a bare CR is not", {"a\r.b"}, "a\r.b\r\n.\r\n"},
        {"final bare LF", {"a\n"}, "a\n\r\n.\r\n"},
        {"bare LF alone in the last piece", {"a", "\n"}, "a\n\r\n.\r\n"},
        {"CR LF cut between two pieces", {"a\r", "\n"}, "a\r\n.\r\n"},
        {"only a bare LF", {"\n"}, "\n\r\n.\r\n"},
    };
    for (const Row &row : rows)
    {
        Recorder out;
        {
            // No flush is called: the destructor writes the marker, even when nothing was
            // appended, as in the row without pieces.
            SMTPEncode encoder(&out);
            for (const std::string &piece : row.pieces)
                encoder.append(piece.data(), piece.size(), true);
        }
        EXPECT_EQ(out.text(), row.wire) << row.name;
        for (const Recorder::Call &call : out.calls)
            EXPECT_TRUE(call.stable) << row.name;
        // A receiver ends the data only at CR LF "." CR LF; after a final bare LF
        // the marker must bring its own CR LF, or the receiver waits for more.
        EXPECT_EQ(decode({out.text()}).ready, Ready({{0, out.text().size()}})) << row.name;
    }
}

// Mode 0 turns CR, LF and CR LF into CR LF; mode 1 turns them into LF. A pair counts once, even
// when a cut parts its two bytes.
TEST(NewlineConverter, BothModes)
{
    struct Row
    {
        int mode;
        std::vector<std::string> pieces;
        const char *out;
    } rows[] = {
        {0, {"a\rb\nc\r\nd"}, "a\r\nb\r\nc\r\nd"},
        {0, {"a\r", "\nb"}, "a\r\nb"},
        {1, {"a\r\nb\rc\nd"}, "a\nb\nc\nd"},
        {1, {"a\r", "\nb"}, "a\nb"},
    };
    for (const Row &row : rows)
    {
        std::string out;
        String sink(&out);
        NewlineConverter converter(&sink, row.mode == 0 ? "\r\n" : "\n", row.mode == 0 ? 2 : 1, row.mode);
        for (const std::string &piece : row.pieces)
            converter.append(piece);
        EXPECT_EQ(out, row.out) << testing::PrintToString(row.pieces);
    }
    std::string out;
    String sink(&out);
    NewlineConverter converter(&sink, "\r\n", 2, 0);
    converter.append(std::string("a\r"));
    // The flush makes the converter forget the CR it has just seen. Without it the LF would
    // complete a pair, and the result would hold one line end, as in the second row.
    converter.flush();
    converter.append(std::string("\nb"));
    EXPECT_EQ(out, "a\r\n\r\nb") << "after a flush the LF is a line end of its own";
}

TEST(NewlineConverter, PiecesCutAnywhere)
{
    // Long texts with rare line ends take the vector scan, with pairs across its 64-byte steps; short dense ones
    // put every kind of line end at piece edges. Each piece sits in a heap block of its own size, so that a read
    // past its end is caught by the sanitiser.
    auto whole = [](const std::string &in, int mode)
    {
        std::string out;
        for (size_t i = 0; i < in.size(); ++i)
        {
            bool pair = in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n';
            // In mode 1 an LF goes to the plain copy below, being the wanted newline already. For
            // a pair the index moves one extra step, so that the LF is not handled again.
            if (in[i] == '\r' || (in[i] == '\n' && mode == 0))
                out += mode == 0 ? "\r\n" : "\n", i += pair ? 1 : 0;
            else
                out += in[i];
        }
        return out;
    };
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round)
    {
        bool longer = round % 4 == 0;
        std::string in(random() % (longer ? 3000 : 24), 'x');
        // In a long round about one byte in rare, a number from 1 to 200, is drawn from the four
        // special characters. In a short round rare is 1, and since any number modulo 1 is 0, each
        // byte is drawn from them.
        unsigned rare = longer ? 1 + random() % 200 : 1;
        for (char &c : in)
            c = random() % rare == 0 ? "a\r\n "[random() % 4] : 'x';
        for (int mode : {0, 1})
        {
            std::string out;
            String sink(&out);
            NewlineConverter converter(&sink, mode == 0 ? "\r\n" : "\n", mode == 0 ? 2 : 1, mode);
            for (size_t at = 0; at < in.size();)
            {
                size_t size = std::min(in.size() - at, 1 + static_cast<size_t>(random() % (longer ? 700 : 6)));
                std::unique_ptr<char[]> piece(new char[size]);
                memcpy(piece.get(), in.data() + at, size);
                converter.append(piece.get(), size, false);
                at += size;
            }
            // Compared without a flush and while the converter still lives, so a CR at the very
            // end must already have been converted.
            ASSERT_EQ(out, whole(in, mode)) << "mode " << mode << ", round " << round;
        }
    }
}

// Rtrim cannot tell that a line end is trailing until more text comes or the input ends. The CR LF
// before "more" therefore passes, while the run spread over the last three pieces is dropped.
TEST(TextFilters, RtrimAndStrip)
{
    std::string out;
    {
        String sink(&out);
        Rtrim trim(&sink, "\r\n");
        for (const char *piece : {"body\r\nmore", "\r\n", "\r", "\n\r\n"})
            trim.append(std::string(piece));
    }
    EXPECT_EQ(out, "body\r\nmore");

    Recorder stripped;
    Strip strip(&stripped, "\r\n\t ");
    strip.append("", 0, true);
    EXPECT_TRUE(stripped.calls.empty());
    strip.append(std::string("Zm9v\r\nYmFy \tYg=="));
    EXPECT_THAT(stripped.pieces(), ElementsAre("Zm9v", "YmFy", "Yg=="));
}

// Sizes are bytes first, then characters. After the line end the count is 3, one more than the two
// bytes of "cd". C3 A9 is one character in two bytes and brings it to (5, 4).
TEST(LineTracker, CountsBytesAndCharacters)
{
    std::string out;
    String sink(&out);
    LineTracker tracker(&sink, BufferSize(0, 0));
    tracker.append(std::string("ab\r\ncd"));
    EXPECT_EQ(tracker.size(), BufferSize(3, 3));
    tracker.append(std::string("\xC3\xA9"));
    EXPECT_EQ(tracker.size(), BufferSize(5, 4));
}

// A line may have 998 bytes and 78 characters, and the tracker starts at 10. The 60 letters bring
// it to 70; a space and 10 more would make 81, so the second word moves to a new line.
TEST(WordWrap, FoldsAtTheCharacterLimit)
{
    std::string out;
    String sink(&out);
    LineTracker tracker(&sink, BufferSize(10, 10));
    {
        WordWrap wrap(&tracker, BufferSize(998, 78));
        wrap.append(std::string(60, 'a') + " ");
        EXPECT_EQ(out, std::string(60, 'a')) << "the first word needs no separator";
        wrap.append(std::string(10, 'b'));
        // Counted where the word would land: the fold's space and ten letters make 11.
        EXPECT_EQ(wrap.size(), BufferSize(11, 11)) << "the held word would start a new line";
    }
    EXPECT_EQ(out, std::string(60, 'a') + "\r\n " + std::string(10, 'b'));

    std::string spaces;
    String spaceSink(&spaces);
    LineTracker spaceTracker(&spaceSink, BufferSize(0, 0));
    {
        WordWrap wrap(&spaceTracker, BufferSize(998, 78));
        wrap.append(std::string("   \t  "));
    }
    EXPECT_EQ(spaces, "");
}

// Header values re-flowed into folded lines: white space of any kind and split over calls.
TEST(WordWrap, JoinsWordsAcrossCallsAndWhiteSpace)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> pieces;
        // A word of 100 letters fits on no line. It is kept whole and still folded onto a line of
        // its own, although nothing stands before it.
        std::string out;
    } cases[] = {
        {"spaces, CR LF and a second call", {"a", "  b\r\n"}, "a b"},
        {"a word split over two calls", {"ab", "cd efgh"}, "abcd efgh"},
        {"a zero byte separates like white space", {std::string("a\0b", 3)}, "a b"},
        {"white space alone", {" \t\r\n", "\t"}, ""},
        {"a long first word folds before it", {std::string(100, 'w')}, "\r\n " + std::string(100, 'w')},
    };
    for (const Case &c : cases)
    {
        std::string out;
        String sink(&out);
        LineTracker tracker(&sink, BufferSize(0, 0));
        {
            WordWrap wrap(&tracker, BufferSize(998, 78));
            for (const std::string &piece : c.pieces)
                wrap.append(piece);
            // The flush writes the held word. Repeating the comparison after the block shows that
            // the destructor adds nothing to it.
            wrap.flush();
            EXPECT_EQ(out, c.out) << c.name << ": complete at the flush";
        }
        EXPECT_EQ(out, c.out) << c.name;
    }

    // the encoder sees the split word once
    Recorder words;
    // Text is held until one of the listed characters arrives, so "ab" alone causes no call and
    // "abcd" goes out in one. No separator follows "ef", which needs the flush.
    BufferUntil buffer(&words, " \r\n\t");
    buffer.append(std::string("ab"));
    buffer.append(std::string("cd ef"));
    buffer.flush();
    EXPECT_THAT(words.pieces(), ElementsAre("abcd", "ef"));
}

// The first line holds 15 words, 60 letters and 14 spaces, 74 in all; a sixteenth would make 79.
// Later lines begin with the fold's space, so 15 words take 75. Forty words thus give 15, 15 and
// 10.
TEST(WordWrap, FortyWordsFoldWithinTheLimit)
{
    std::string text, out;
    for (int i = 0; i < 40; ++i)
        text += "word ";
    String sink(&out);
    LineTracker tracker(&sink, BufferSize(0, 0));
    {
        WordWrap wrap(&tracker, BufferSize(998, 78));
        wrap.append(text);
    }
    size_t lines = 0;
    for (size_t start = 0; start <= out.size(); ++lines)
    {
        size_t end = out.find("\r\n", start);
        std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(line.size(), 78u) << line;
        if (lines > 0)
        {
            // A backward search from position 0 can match there alone, so this tests for a prefix.
            EXPECT_EQ(line.rfind(" word", 0), 0u) << "a folded line starts with the fold's space";
        }
        start = end == std::string::npos ? out.size() + 1 : end + 2;
    }
    EXPECT_EQ(lines, 3u) << out;
}

TEST(WordWrap, SizeCountsOnlyAWordThatIsHeld)
{
    std::string out;
    String sink(&out);
    LineTracker tracker(&sink, BufferSize(10, 10));
    WordWrap wrap(&tracker, BufferSize(998, 78));
    EXPECT_EQ(wrap.size(), BufferSize(10, 10)) << "nothing written";
    wrap.append(std::string("abc "));
    EXPECT_EQ(wrap.size(), BufferSize(13, 13));
    wrap.append(std::string("de"));
    EXPECT_EQ(wrap.size(), BufferSize(16, 16)) << "the held word and the space before it";
    // a word finished in a later call leaves the separator's count held, but no word
    wrap.append(std::string("f "));
    EXPECT_EQ(wrap.size(), BufferSize(17, 17)) << "nothing held: the line stands where it is";
    wrap.append(std::string("\xC3\xA9"));
    // In bytes this is 17 + 1 + 2 + 1, which is 21; in characters the word itself counts 1, which
    // gives 20.
    EXPECT_EQ(wrap.size(), BufferSize(21, 20)) << "separator, a two-byte character counted once, the space";
}

TEST(WordWrap, NeverSplitsACharacterAndCountsCharactersNotBytes)
{
    std::string word;
    for (int i = 0; i < 5; ++i)
        word += "\xC3\xA9\xC3\xA9"; // 10 characters, 20 bytes
    std::string out;
    String sink(&out);
    LineTracker tracker(&sink, BufferSize(0, 0));
    {
        // Two words and a space are 10 + 1 + 10 characters, exactly the limit. In bytes the same
        // line is 41 long, so a limit applied to bytes would fold before the second word.
        WordWrap wrap(&tracker, BufferSize(998, 21));
        wrap.append(word + " " + word + " " + word);
    }
    EXPECT_EQ(out, word + " " + word + "\r\n " + word);
}
