#include "foundation/filter/child.h"
#include "foundation/filter/string.h"
#include "mime/capabilities.h"
#include "mime/contenttransferencoding.h"
#include "mime/epilogue.h"
#include "mime/object.h"
#include "mime/preamble.h"
#include "mime/randomboundary.h"

#include "written.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using namespace Norvander::Mime;

namespace
{

const std::string head = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
const std::string one = "Content-Type: text/plain\r\n\r\none\r\n";
const std::string two = "Content-Type: text/plain\r\n\r\ntwo\r\n";

TEST(Multipart, ParsedTextIsWrittenBackByteForByte)
{
    struct Case
    {
        const char *name;
        std::string body;
        size_t parts;
        std::string preamble;
        std::string epilogue;
    } cases[] = {
        {"preamble, two parts, epilogue", "pre\r\n--b\r\n" + one + "--b\r\n" + two + "--b--\r\nepi\r\n", 2, "pre\r\n",
         "epi\r\n"},
        {"no closing delimiter: the last part stays raw", "--b\r\n" + one + "--b\r\n" + two, 1, "", two},
        {"no delimiter at all", "just text\r\n", 0, "just text\r\n", ""},
        {"the closing delimiter ends the parts", "--b\r\n" + one + "--b--\r\n--b\r\n" + two, 1, "", "--b\r\n" + two},
        {"closing delimiter first keeps what follows", "--b--\r\nafter\r\n", 0, "", "after\r\n"},
        {"delimiter with transport padding", "--b \t\r\n" + one + "--b-- \r\n", 1, "", ""},
        {"delimiter followed by letters is none", "--b\r\n" + one + "--bx\r\n--b--\r\n", 1, "", ""},
        {"delimiter inside a line is none", "--b\r\nContent-Type: text/plain\r\n\r\nab--b--\r\n--b--\r\n", 1, "", ""},
        {"delimiter at the end of a line's text is none", "--b\r\n:--b--b\r\n", 0, "", ":--b--b\r\n"},
    };
    for (const Case &c : cases)
    {
        std::string text = head + c.body;
        Object object(text.data(), text.size());
        EXPECT_EQ(object.body.parts.size(), c.parts) << c.name;
        EXPECT_EQ(object.body.preamble().string(), c.preamble) << c.name;
        EXPECT_EQ(object.body.epilogue().string(), c.epilogue) << c.name;
        EXPECT_EQ(written(object), text) << c.name;
    }
    std::string text = head + "--b\r\n" + one + "--bx\r\n--b--\r\n";
    Object object(text.data(), text.size());
    EXPECT_EQ(object.body.parts.front()->body.string(), "one\r\n--bx\r\n");
    text = head + "--b\r\nContent-Type: text/plain\r\n\r\nab--b--\r\n--b--\r\n";
    EXPECT_EQ(Object(text.data(), text.size()).body.parts.front()->body.string(), "ab--b--\r\n");
}

TEST(Multipart, EditedBodiesGetTheirDelimitersRight)
{
    std::string text = head + "pre\r\n--b\r\n" + one + "--b\r\n" + two + "--b--\r\nepi\r\n";
    std::string added = "Content-Type: text/plain\r\n\r\nthree";
    {
        Object object(text.data(), text.size());
        object.body.append(Object(added.data(), added.size()));
        EXPECT_EQ(written(object),
                  head + "pre\r\n--b\r\n" + one + "--b\r\n" + two + "--b\r\n" + added + "\r\n--b--\r\nepi\r\n");
    }
    {
        Object object(text.data(), text.size());
        object.body.remove([&](const std::shared_ptr<Object> &part) { return part == object.body.parts.back(); });
        EXPECT_EQ(written(object), head + "pre\r\n--b\r\n" + one + "--b--\r\nepi\r\n");
    }
    {
        // The last part that had no closing delimiter: the one before it stays open.
        std::string open = head + "--b\r\n" + one + "--b\r\n" + two;
        Object object(open.data(), open.size());
        object.body.preamble("new preamble");
        object.body.epilogue(nullptr);
        EXPECT_EQ(written(object), head + "new preamble\r\n--b\r\n" + one + "--b--\r\n");
    }
    {
        // A new boundary makes every stored delimiter line a generated one.
        Object object(text.data(), text.size());
        object.header.set("Content-Type", "multipart/mixed; boundary=c");
        std::string out = written(object);
        EXPECT_EQ(out.find("--b\r\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\r\n--c\r\n" + two + "--c--\r\nepi\r\n"), std::string::npos) << out;
    }
}

TEST(Multipart, ObjectsFromBodiesAndCopies)
{
    std::string text = head + "--b\r\n" + one + "--b--\r\n";
    Object object(text.data(), text.size());
    Object copy(object);
    EXPECT_EQ(copy.body.parts.front(), object.body.parts.front()); // children are shared
    EXPECT_EQ(written(copy), text);
    Object wrapped(object.body);
    EXPECT_EQ(wrapped.body.header, &wrapped.header);
    EXPECT_EQ(wrapped.header.size(), 0u);
    size_t count = 0;
    for (const Object &part : object.body)
        count += part.header.size();
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(object.body.valid());
    object.body.clear();
    EXPECT_TRUE(object.body.empty());
}

// Two delimiter lines in a row leave a part with no text at all; it must not cost the whole message.
TEST(Multipart, EmptyPartHasNoHeader)
{
    for (const std::string &body :
         {std::string("--b\r\n--b--\r\n"), "--b\r\n" + one + "--b\r\n--b\r\n" + two + "--b--\r\n"})
    {
        std::string text = head + body;
        Object object(text.data(), text.size());
        ASSERT_GE(object.body.parts.size(), 1u) << body;
        auto empty = std::find_if(object.body.parts.begin(), object.body.parts.end(),
                                  [](const std::shared_ptr<Object> &part) { return part->header.size() == 0; });
        ASSERT_NE(empty, object.body.parts.end()) << body;
        EXPECT_TRUE((*empty)->body.empty()) << body;
        EXPECT_EQ(written(object), text) << body;
    }
    // Given a header line, the empty part writes its empty line like any other.
    std::string text = head + "--b\r\n--b--\r\n";
    Object object(text.data(), text.size());
    object.body.parts.front()->header.append("Content-Type", "text/plain");
    EXPECT_EQ(written(object), head + "--b\r\nContent-Type: text/plain\r\n\r\n--b--\r\n");
}

TEST(Multipart, EightBitPiecesAndCapabilities)
{
    std::string text = head + "--b\r\nContent-Transfer-Encoding: 8bit\r\n\r\nK\xc3\xb6ln\r\n--b--\r\n";
    Object object(text.data(), text.size());
    EXPECT_TRUE(object.body.eightbit());
    EXPECT_FALSE(object.encodable(Capabilities::standard()));
    ASSERT_TRUE(object.fix(Capabilities::standard()));
    EXPECT_EQ(written(object),
              head + "--b\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nK=C3=B6ln\r\n--b--\r\n");
    std::string epilogue = head + "--b\r\n" + one + "--b--\r\n\xc3\xa4\r\n";
    EXPECT_FALSE(Object(epilogue.data(), epilogue.size()).encodable(Capabilities::standard()));
    // No transfer encoding reaches an epilogue: fix cannot make that message sendable, and must not say it did.
    Object unfixable(epilogue.data(), epilogue.size());
    EXPECT_FALSE(unfixable.fix(Capabilities::standard()));
    EXPECT_TRUE(unfixable.fix(Capabilities::utf8()));
}

// A hostile message nests multiparts far deeper than any mail client would.
TEST(Multipart, DeepNestingStopsAtTheLimit)
{
    const int levels = 10000;
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "Content-Type: multipart/mixed; boundary=\"n" + std::to_string(i) + "\"\r\n\r\n--n" +
                std::to_string(i) + "\r\n";
    text += "Content-Type: text/plain\r\n\r\ncore\r\n";
    for (int i = levels; i-- > 0;)
        text += "--n" + std::to_string(i) + "--\r\n";
    Object object(text.data(), text.size());
    const Object *level = &object;
    uint32_t depth = 0;
    while (!level->body.parts.empty())
    {
        level = level->body.parts.front().get();
        ++depth;
    }
    EXPECT_EQ(depth, Body::maximumDepth);
    EXPECT_TRUE(level->body.opaque);
    EXPECT_FALSE(level->body.multipart());
    EXPECT_EQ(written(object), text);
    // Past the limit nothing is re-encoded, so 8-bit data down there leaves such a message unsendable to a plain peer.
    std::string eight = text;
    eight.replace(eight.find("core"), 4, "c\xc3\xb6re");
    Object deep(eight.data(), eight.size());
    EXPECT_FALSE(deep.fix(Capabilities::standard()));
}

// With an empty boundary "--" is a delimiter and "----" both a closing one and a delimiter of the inner body.
TEST(Multipart, EmptyBoundaryKeepsTheTextAsItIs)
{
    std::string text = "Content-Type: multipart/mixed; boundary=\"\"\r\n\r\n--\r\n"
                       "Content-Type: multipart/mixed; boundary=\r\n\r\n--\r\none\r\n----\r\n";
    Object object(text.data(), text.size());
    EXPECT_FALSE(object.body.valid());
    std::string out = written(object);
    EXPECT_EQ(out, text);
    EXPECT_EQ(written(Object(out.data(), out.size())), text);
}

// Delimiter lines of an enclosing body belong to that body, so an inner multipart that reuses its boundary can never
// see one of its own: it keeps its text as it stands, and rewriting the message changes nothing.
TEST(Multipart, InnerBodyWithAnEnclosingBoundaryKeepsItsText)
{
    const std::string inner = "Content-Type: multipart/mixed; boundary=x\r\n\r\n";
    struct Case
    {
        const char *name;
        std::string text;
        size_t parts; // of the outermost body
    } cases[] = {
        {"the parent's boundary",
         "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n" + inner + "--x\r\n" + one + "--x--\r\n--x--\r\n",
         2},
        {"the parent's boundary after a preamble",
         "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n" + inner + "pre\r\n--x\r\n" + one + "--x--\r\n", 2},
        {"the parent's boundary, closed at once",
         "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n" + inner + "--x--\r\n", 1},
        {"a grandparent's boundary",
         "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\nContent-Type: multipart/mixed; boundary=y\r\n\r\n"
         "--y\r\n" +
             inner + "--y--\r\n--x--\r\n",
         1},
        {"this boundary is the parent's and \"--\"",
         "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n"
         "Content-Type: multipart/mixed; boundary=\"x--\"\r\n\r\n--x--\r\n",
         1},
    };
    for (const Case &c : cases)
    {
        Object object(c.text.data(), c.text.size());
        EXPECT_EQ(object.body.parts.size(), c.parts) << c.name;
        const Object *nested = object.body.parts.front().get();
        if (nested->body.parts.size() == 1) nested = nested->body.parts.front().get();
        EXPECT_FALSE(nested->body.multipart()) << c.name;
        EXPECT_FALSE(nested->body.valid()) << c.name;
        EXPECT_TRUE(object.body.valid()) << c.name;
        const std::string once = written(object);
        EXPECT_EQ(once, c.text) << c.name;
        EXPECT_EQ(written(Object(once.data(), once.size())), once) << c.name;
    }
    // the shape the fuzzer found: bare LFs, never closed; the first rewrite completes the lines, later ones keep them
    const std::string fuzzed =
        "Content-Type:multipart/x;boundary=x\n\n--x\nContent-Type:multipart/x;boundary=x\n\n--x\n";
    const std::string first = written(Object(fuzzed.data(), fuzzed.size()));
    const std::string second = written(Object(first.data(), first.size()));
    EXPECT_EQ(written(Object(second.data(), second.size())), second);
    EXPECT_EQ(second, first);

    // a boundary that only differs in case is another one, and splits its body as usual
    std::string text = "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n"
                       "Content-Type: multipart/mixed; boundary=X\r\n\r\n--X\r\n" +
                       one + "--X--\r\n--x--\r\n";
    Object object(text.data(), text.size());
    ASSERT_EQ(object.body.parts.size(), 1u);
    EXPECT_EQ(object.body.parts.front()->body.parts.size(), 1u);
    EXPECT_EQ(written(object), text);
}

// A parent whose boundary is this one and "--" takes this body's closing line for one of its own delimiter lines: the
// body keeps the parts its delimiter lines cut, is never closed, and a rewrite adds no closing line for the parent to
// take.
TEST(Multipart, InnerBodyWhoseClosingLineIsTheParentsKeepsItsText)
{
    const std::string parent = "Content-Type: multipart/mixed; boundary=\"x--\"\r\n\r\n--x--\r\n"
                               "Content-Type: multipart/mixed; boundary=x\r\n\r\n";
    struct Case
    {
        const char *name;
        std::string body; // of the inner part, up to the parent's next delimiter line "--x--"
        bool multipart;
        size_t parts;
    } cases[] = {
        {"empty", "", false, 0},
        {"a preamble only", "pre\r\n", true, 0},
        {"ends after its first delimiter line", "pre\r\n--x\r\n", true, 0},
        {"ends after a part", "--x\r\n" + one + "--x\r\n", true, 1},
        {"a last part that nothing closes", "--x\r\n" + one + "--x\r\n" + one, true, 1},
    };
    for (const Case &c : cases)
    {
        const std::string text = parent + c.body + "--x--\r\n" + one + "--x----\r\n";
        Object object(text.data(), text.size());
        ASSERT_EQ(object.body.parts.size(), 2u) << c.name;
        const Object &nested = *object.body.parts.front();
        EXPECT_EQ(nested.body.multipart(), c.multipart) << c.name;
        EXPECT_EQ(nested.body.parts.size(), c.parts) << c.name;
        const std::string once = written(object);
        EXPECT_EQ(once, text) << c.name;
        EXPECT_EQ(written(Object(once.data(), once.size())), once) << c.name;
    }
}

TEST(Leaf, TranslatorsBetweenEncodings)
{
    struct Case
    {
        const char *name;
        const char *stored;
        std::string data;
        const char *target;
        std::string out;
    } cases[] = {
        {"7bit with bare LFs", "7bit", "a\nb", "7bit", "a\r\nb\r\n"},
        {"base64 lines of 76", "8bit", std::string(100, 'x'), "base64",
         std::string(76, 'e').replace(0, 76,
                                      "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4") +
             "\r\neHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eA==\r\n"},
        {"quoted-printable lower-case hex and soft breaks", "quoted-printable", "a=c3=b6b=\r\nc\r\n", "8bit",
         "a\xc3\xb6"
         "bc\r\n"},
        {"base64 to quoted-printable", "base64", "S8O2bG4=\r\n", "quoted-printable", "K=C3=B6ln\r\n"},
    };
    for (const Case &c : cases)
    {
        std::string text = std::string("Content-Transfer-Encoding: ") + c.stored + "\r\n\r\n" + c.data;
        Object object(text.data(), text.size());
        object.header.set("Content-Transfer-Encoding", c.target);
        std::string out = written(object, Capabilities::utf8());
        EXPECT_EQ(out.substr(out.find("\r\n\r\n") + 4), c.out) << c.name;
    }
}

// Our re-encodings decode, with python3's own decoders, to the payload we started from.
TEST(Leaf, ReencodingsDecodeLikePython)
{
    std::string payload;
    for (int i = 0; i < 600; ++i)
        payload += static_cast<char>((i * 37) % 256);
    payload += "line end \r\ntrailing tab\t\r\n=equals and a very long line " + std::string(120, 'y') + "\r\n";
    const char *decoder = "import sys, base64, quopri\n"
                          "data = sys.stdin.buffer.read()\n"
                          "kind = sys.argv[1]\n"
                          "sys.stdout.buffer.write(base64.b64decode(data) if kind == 'base64' else\n"
                          "    quopri.decodestring(data) if kind == 'quoted-printable' else data)\n";
    std::string stored = "Content-Transfer-Encoding: binary\r\n\r\n" + payload;
    Object source(stored.data(), stored.size());
    for (const char *target : {"base64", "quoted-printable"})
    {
        Object object(source);
        object.header.set("Content-Transfer-Encoding", target);
        std::string out = written(object.body, Capabilities::standard());
        for (size_t end = out.find("\r\n"), start = 0; end != std::string::npos;
             start = end + 2, end = out.find("\r\n", start))
            EXPECT_LE(end - start, 76u) << target;
        auto python = Child::run({"/usr/bin/python3", "-c", decoder, target}, out);
        ASSERT_EQ(python.status, 0) << target;
        // Quoted-printable is for text: every line break of the data leaves as CR LF.
        std::string expected = payload;
        if (std::string(target) == "quoted-printable")
        {
            expected.clear();
            for (size_t i = 0; i < payload.size(); ++i)
                if (payload[i] == '\r' && i + 1 < payload.size() && payload[i + 1] == '\n')
                    continue;
                else if (payload[i] == '\r' || payload[i] == '\n')
                    expected += "\r\n";
                else
                    expected += payload[i];
        }
        EXPECT_EQ(python.text, expected) << target;

        // And back: stored in that encoding, written as 7bit after decoding, the bytes are python's decoding.
        std::string again = std::string("Content-Transfer-Encoding: ") + target + "\r\n\r\n" + out;
        Object parsed(again.data(), again.size());
        std::string decoded;
        Norvander::Filter::String result(&decoded);
        parsed.body.decode(&result);
        EXPECT_EQ(decoded, python.text) << target;
    }
    std::string seven = "Content-Transfer-Encoding: 7bit\r\n\r\nplain\nlines\r\n";
    Object plain(seven.data(), seven.size());
    auto python = Child::run({"/usr/bin/python3", "-c", decoder, "7bit"}, written(plain.body));
    EXPECT_EQ(python.text, "plain\r\nlines\r\n");
}

TEST(Leaf, DecodingGivesTheContentWithoutATrailingLineEnd)
{
    // assigned raw bytes, as an editor sets a body, and parsed bodies in the encodings that undo to themselves
    std::string stored = "Content-Type: text/plain\r\n\r\nparsed";
    Object object(stored.data(), stored.size());
    std::string decoded;
    Norvander::Filter::String result(&decoded);
    object.body.decode(&result);
    EXPECT_EQ(decoded, "parsed");
    const char raw[] = "no line end";
    object.body.assign(raw, sizeof raw - 1, ContentTransferEncoding::Binary);
    decoded.clear();
    object.body.decode(&result);
    EXPECT_EQ(decoded, "no line end");
    object.body.assign(raw, 0, ContentTransferEncoding::Binary);
    decoded.clear();
    EXPECT_EQ(object.body.decode(&result), 0u);
    EXPECT_EQ(decoded, "");
}

TEST(Boundaries, RandomBoundariesDiffer)
{
    RandomBoundary first, second;
    EXPECT_NE(first, second);
    for (const std::string &boundary : {static_cast<std::string>(first), static_cast<std::string>(second)})
    {
        ASSERT_EQ(boundary.size(), 48u);
        EXPECT_EQ(boundary.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                  std::string::npos);
    }
}

} // namespace
