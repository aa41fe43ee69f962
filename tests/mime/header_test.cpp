/*
 * Checks how a parsed header is searched, walked, compared, sorted, changed and written. The
 * fixture parses one text with repeated and similar names, and its tests work on that header or on
 * further messages parsed beside it. The remaining tests build their own texts, and some parse the
 * written result again to see that a second reader finds the same fields. Two of them cover the
 * ownership of text that a header keeps for its lines.
 */
#include "foundation/filter/memory.h"
#include "foundation/filter/string.h"
#include "mime/capabilities.h"
#include "mime/contenttransferencoding.h"
#include "mime/header.h"
#include "mime/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Norvander::Mime;

namespace
{

class HeaderTest : public ::testing::Test
{
protected:
    // Declared before object because members are initialised in this order and the parser is
    // handed a pointer into this text. Subjects is there to catch a lookup that compares just the
    // start of a name.
    const std::string text = "Received: from a\r\n"
                             "SUBJECT: first\r\n"
                             "Received: from b\r\n"
                             "Received: from c\r\n"
                             "Subject: second\r\n"
                             "Subjects: not it\r\n"
                             "X-Tag: Mixed Case\r\n"
                             "\r\n";
    Object object{text.data(), text.size()};
    // Bound to the member above, so it must follow it; an edit through it changes object itself.
    Header &header = object.header;

    static std::vector<std::string> values(const std::vector<Value> &list)
    {
        std::vector<std::string> out;
        for (const Value &v : list)
            out.push_back(v.string());
        return out;
    }
};

TEST_F(HeaderTest, Lookups)
{
    EXPECT_EQ(header.get("subject").string(), "first");
    EXPECT_EQ(values(header.all("subject")), (std::vector<std::string>{"first", "second"}));
    // A missing field gives an empty value and no error, so get alone cannot tell a missing field
    // from an empty one; contains can.
    EXPECT_TRUE(header.get("Date").empty());
    EXPECT_FALSE(header.contains("Date"));
    EXPECT_FALSE(header.contains("Subjec"));
    EXPECT_TRUE(header.find("Date") == header.end());
    // The value is compared without regard to case, but as a whole: a blank added at the end makes
    // it a different value.
    EXPECT_TRUE(header.contains(Key("x-tag"), Value("mixed case")));
    EXPECT_FALSE(header.contains(Key("x-tag"), Value("mixed case ")));
}

TEST_F(HeaderTest, Iteration)
{
    std::vector<std::string> seen;
    // An iterator from find steps to the next line of the same name and passes over the others.
    for (auto it = header.find("Received"); it.valid(); ++it)
        seen.push_back(it.value().string());
    EXPECT_EQ(seen, (std::vector<std::string>{"from a", "from b", "from c"}));
    auto it = header.find("received");
    // Three steps lead from the first of three Received lines to the end.
    it++;
    it++;
    it++;
    EXPECT_TRUE(it == header.end());
    // A step at the end stays at the end, so a loop may overshoot without harm.
    auto after = it++;
    EXPECT_TRUE(after == it);

    size_t count = 0;
    // An iterator from begin is bound to no name and visits all seven lines.
    for (auto all = header.begin(); !(all == header.end()); ++all)
        ++count;
    EXPECT_EQ(count, header.size());

    seen.clear();
    // From rfind, ++ moves towards the front of the header.
    for (auto back = header.rfind("Received"); back.valid(); ++back)
        seen.push_back(back.value().string());
    EXPECT_EQ(seen, (std::vector<std::string>{"from c", "from b", "from a"}));
    EXPECT_EQ(header.rbegin().key().string(), "X-Tag");
    EXPECT_TRUE(header.rfind("Nothing") == header.rend());
}

TEST_F(HeaderTest, Removal)
{
    header.remove("received");
    std::vector<std::string> names;
    for (const Line &line : header.lines)
        names.push_back(line.key.string());
    EXPECT_EQ(names, (std::vector<std::string>{"SUBJECT", "Subject", "Subjects", "X-Tag"}));

    Object again(text.data(), text.size());
    auto first = again.header.find("Received");
    ++first; // from b, directly followed by from c
    // remove returns the next line of the same name, so a loop that removes must not step again:
    // here that would pass over from c.
    auto next = again.header.remove(first);
    EXPECT_EQ(next.value().string(), "from c");
    EXPECT_EQ(again.header.size(), 6u);
}

TEST_F(HeaderTest, CoversAndMatches)
{
    // The same seven lines in another order, one with its value in lower case: neither difference
    // may count.
    std::string reordered = "X-Tag: mixed case\r\nSubject: second\r\nReceived: from c\r\nReceived: from b\r\n"
                            "Subjects: not it\r\nReceived: from a\r\nSubject: first\r\n\r\n";
    Object other(reordered.data(), reordered.size());
    EXPECT_TRUE(header.covers(Header()));
    EXPECT_TRUE(header.matches(other.header));
    // Cutting the last two bytes takes off the closing empty line, so that Date still belongs to
    // the header.
    std::string extra = reordered.substr(0, reordered.size() - 2) + "Date: x\r\n\r\n";
    Object more(extra.data(), extra.size());
    // matches needs the same fields on both sides, while covers allows the covering header to have
    // more.
    EXPECT_FALSE(header.matches(more.header));
    EXPECT_TRUE(more.header.covers(header));
}

TEST(Header, SortOneNameAmongOthers)
{
    std::string text = "A: 0\r\nK: c\r\nA: 2\r\nK: a\r\nA: 4\r\nA: 5\r\nA: 6\r\nK: b\r\n\r\n";
    Object object(text.data(), text.size());
    // Only the places held by K lines are refilled: c, a, b at places 2, 4 and 8 become a, b, c,
    // and the A lines between them do not move.
    object.header.sort(Key("k"), [](const Value &a, const Value &b) { return a < b; });
    std::string order;
    for (const Line &line : object.header.lines)
        order += line.value.string();
    EXPECT_EQ(order, "0a2b456c");
    object.header.sort([](const Line &a, const Line &b) { return a.value < b.value; });
    EXPECT_EQ(object.header.lines.front().value.string(), "0");
}

TEST(Header, Multipart)
{
    // A type counts as multipart only with a boundary. Its case and a folded parameter do not
    // matter, but a blank before the slash or a longer type name does.
    struct Case
    {
        const char *value;
        bool multipart;
    } cases[] = {
        {"multipart/mixed", false},
        {"MultiPart/Mixed; boundary=\"abc\"", true},
        {"multipart/alternative;\r\n boundary=x", true},
        {"multiparts/mixed; boundary=x", false},
        {"text/plain; boundary=x", false},
        {"multipart /mixed; boundary=x", false},
    };
    for (const Case &c : cases)
    {
        std::string text = std::string("Content-Type: ") + c.value + "\r\n\r\n";
        Object object(text.data(), text.size());
        EXPECT_EQ(object.header.multipart(), c.multipart) << c.value;
    }
}

TEST(Header, EndsInCRLFWhateverItCameWith)
{
    std::string bare = "Subject: a\n\n";
    Object object(bare.data(), bare.size());
    std::string out;
    Norvander::Filter::String result(&out);
    object.header.encode(Capabilities::standard(), &result, true);
    EXPECT_EQ(out, "Subject: a\r\n\r\n");

    Header built;
    built.append("Content-Transfer-Encoding", ContentTransferEncoding(ContentTransferEncoding::Base64));
    EXPECT_EQ(built.str(false), "Content-Transfer-Encoding: base64\r\n\r\n");
    EXPECT_EQ(built.get("content-transfer-encoding").string(), "base64");
}

// A lone CR is no line break to the parser, so the writer must not make one of it: else a field hidden in a value
// (or an empty line that ends the header early) would appear to the next hop only.
TEST(Header, LoneCarriageReturnsMakeNoNewLines)
{
    struct Case
    {
        const char *name;
        std::string text;
    } cases[] = {
        {"a field behind a CR", "Subject: hi\rFrom: boss@x.example\r\nFrom: me@x.example\r\n\r\nbody\r\n"},
        {"an empty line behind a CR", "Subject: hi\r\r\nFrom: me@x.example\r\n\r\nbody\r\n"},
        {"a fallback value", "Content-Type: text /plain\rFrom: boss@x.example\r\nFrom: me@x.example\r\n\r\nbody\r\n"},
        {"a value for re-encoding", "Subject: h\xc3\xa4\rFrom: boss@x.example\r\nFrom: me@x.example\r\n\r\nbody\r\n"},
    };
    for (const Case &c : cases)
        for (const Capabilities *capabilities : {&Capabilities::standard(), &Capabilities::utf8()})
        {
            // The parser sees the CR as part of the value, so object has the field count that the
            // written text must keep.
            Object object(c.text.data(), c.text.size());
            std::string out;
            Norvander::Filter::String result(&out);
            object.encode(*capabilities, &result, true);
            // Parsing the output stands for the next hop. The count, the single From and the body
            // together catch a field that was added, one that was hidden and a header that ended
            // early.
            Object again(out.data(), out.size());
            EXPECT_EQ(again.header.size(), object.header.size()) << c.name << ": " << out;
            EXPECT_EQ(again.header.all("from").size(), 1u) << c.name << ": " << out;
            EXPECT_EQ(again.body.string(), "body\r\n") << c.name << ": " << out;
        }
}

TEST(Header, SetReplacesTheFirstAndDropsTheRest)
{
    std::string text = "Content-Transfer-Encoding: 8bit\r\nX: 1\r\ncontent-transfer-encoding: binary\r\n\r\n";
    Object object(text.data(), text.size());
    object.header.set("Content-Transfer-Encoding", ContentTransferEncoding(ContentTransferEncoding::QuotedPrintable));
    EXPECT_EQ(object.header.str(true), "Content-Transfer-Encoding: quoted-printable\r\nX: 1\r\n\r\n");
    // The replaced line's text outlives a copy of the header.
    Header copy = object.header;
    // Clearing the first header drops its hold on the text, which was made for the new line and is
    // not part of the parsed message.
    object.header.clear();
    EXPECT_EQ(copy.get("content-transfer-encoding").string(), "quoted-printable");
}

TEST(Header, Preserve)
{
    Header header;
    Norvander::Filter::Memory empty;
    // An empty buffer still yields a string that ends in a null byte, not a null pointer.
    const char *text = header.preserve(empty);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");

    Norvander::Filter::Memory pieces;
    std::string big(300, 'x');
    // The first piece is passed as persistent and may be kept by reference, the second is not.
    // preserve has to bring both into one string.
    pieces.append(big.data(), big.size(), true);
    pieces.append("tail", 4, false);
    EXPECT_EQ(std::string(header.preserve(pieces)), big + "tail");
    // The header holds one text for each of the two calls, the empty one included.
    EXPECT_EQ(header.texts.size(), 2u);
}

} // namespace
