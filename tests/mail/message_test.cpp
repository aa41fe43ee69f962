// The message editor: new and wrapped messages, indexing, the text and HTML setters with the multipart structure they
// build, collapsing multiparts and making a message sendable.
#include "mail/probe.h"
#include "mime/capabilities.h"
#include "mime/contentid.h"
#include "mime/mailbox.h"
#include "mime/object.h"
#include "mime/preamble.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace Norvander;
using MailTest::peer;
using MailTest::Probe;
using MailTest::slurp;
using MailTest::written;

namespace
{

// Returns the field names in stored order, repeated fields included and in the spelling the header
// holds, so a test can check order and spelling together.
std::vector<std::string> names(const Mime::Header &header)
{
    std::vector<std::string> result;
    for (const Mime::Line &line : header.lines)
        result.push_back(line.key.string());
    return result;
}

/// Pattern bytes: 'x' a lower-case hexadecimal digit, '9' a digit, 'A' and 'a' a letter of that case, else itself.
bool shaped(const std::string &text, const std::string &pattern)
{
    // Equal lengths come first because the loop reads both strings with one index. It also makes
    // this a match of the whole text, not of a prefix.
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // The pattern bytes 'x', '9', 'A' and 'a' are classes and cannot demand themselves;
        // punctuation, spaces and digits other than 9 match literally. "Aaa, 99" accepts "Mon, 07"
        // and rejects "mon, 07" at the first byte.
        char c = text[i], p = pattern[i];
        bool ok = p == 'x'   ? (isdigit(c) || (c >= 'a' && c <= 'f'))
                  : p == '9' ? isdigit(c) != 0
                  : p == 'A' ? isupper(c) != 0
                  : p == 'a' ? islower(c) != 0
                             : c == p;
        if (!ok) return false;
    }
    return true;
}

// Callers pass the name in lower case although the fields are stored as "Message-ID" or
// "Mime-Version": the lookup ignores case, while names() shows the stored spelling.
std::string value(const Mime::Object &object, const char *name)
{
    return object.header.get(name).string();
}

TEST(NewMessage, HasMessageIdMimeVersionAndDateInThatOrder)
{
    Mail::Base message;
    const Mime::Object &tree = *message.object();
    EXPECT_EQ(names(tree.header), (std::vector<std::string>{"Message-ID", "Mime-Version", "Date"}));
    EXPECT_EQ(value(tree, "mime-version"), "1.0");
    std::string id = value(tree, "message-id");
    // An ASSERT, since the next check reads index 19 and a shorter id must end the test before
    // that.
    ASSERT_GT(id.size(), 19u);
    // In the UUID form '<', 8 digits, '-', 4 digits, '-' and 4 digits fill indexes 0 to 18, so the
    // '@' at 19 takes the place of the third hyphen. In the plain form '<' and 18 digits fill the
    // same 19 bytes.
    EXPECT_EQ(id[19], '@');
    // a UUID from libuuid, or 32 random hexadecimal digits without it
    EXPECT_TRUE(shaped(id, "<xxxxxxxx-xxxx-xxxx@xxxx-xxxxxxxxxxxx>") ||
                shaped(id, "<xxxxxxxxxxxxxxxxxx@xxxxxxxxxxxxx>"))
        << id;
    std::string date = value(tree, "date");
    EXPECT_TRUE(shaped(date, "Aaa, 99 Aaa 9999 99:99:99 +0000")) << date;
    // The search alone would also accept a run across two names such as "unM"; the shape check
    // above demands one capital followed by two small letters, which occurs only where a name
    // starts.
    EXPECT_NE(std::string("SunMonTueWedThuFriSat").find(date.substr(0, 3)), std::string::npos) << date;
    // The temporary message lives until the end of the full expression, so its tree can still be
    // read here. Two messages made one after the other must not share an id.
    EXPECT_NE(Mail::Base().object()->header.get("message-id").string(), id);
    EXPECT_TRUE(message.subject().empty());
    EXPECT_EQ(message.from(), nullptr);
}

TEST(Wrapping, ReadsSubjectFromAndAddressesAndAddsOnlyAMissingMessageId)
{
    // The subject is folded and mixes two charsets with a plain word, and the third recipient line
    // is spelled "TO", so unfolding, decoding and the case of names are exercised in one header.
    std::string text = "From: Alice <alice@example.org\r\n"
                       "Subject: =?utf-8?q?K=C3=B6ln?= und\r\n =?iso-8859-1?q?M=FCnchen?=\r\n"
                       "To: a@example.org, b@example.org\r\nCc: broken <<<\r\nTO: c@example.org\r\n\r\nbody\r\n";
    Mime::Object tree(text.data(), text.size());
    // Counted before wrapping, because the constructor adds its field to this same header and not
    // to a copy.
    size_t before = tree.header.size();
    Mail::Base message(&tree);
    EXPECT_EQ(message.from(), nullptr) << "a '<' without '>' is no mailbox";
    // Both encoded words come out as UTF-8 whatever their charset. Unfolding drops the line break
    // and keeps the one space that began the next line, hence a single space after "und".
    EXPECT_EQ(message.subject(), "K\xc3\xb6ln und M\xc3\xbc"
                                 "nchen");
    // Exactly one field more: unlike a new message, a wrapped one gets no Date or Mime-Version. It
    // is appended at the end, so the existing fields keep their positions.
    ASSERT_EQ(tree.header.size(), before + 1);
    EXPECT_EQ(tree.header.lines.back().key.string(), "Message-ID");
    EXPECT_EQ(tree.header.get("message-id").string()[19], '@');
    EXPECT_EQ(message.targets("to").items.size(), 3u) << "both To lines, in any case";
    EXPECT_TRUE(message.targets("cc").items.empty()) << "a line that does not parse is skipped";

    // The counterpart with a Message-ID already present: the header must stay at two fields, and
    // writing the tree must give back the input byte for byte.
    std::string kept = "From: bob@example.org\r\nMessage-ID: <x@y>\r\n\r\nbody\r\n";
    Mime::Object other(kept.data(), kept.size());
    Mail::Base wrapped(&other);
    EXPECT_EQ(other.header.size(), 2u);
    ASSERT_NE(wrapped.from(), nullptr);
    EXPECT_EQ(written(*wrapped.object()), kept);
}

// One row of the indexing table: a message and what the members must hold once it is wrapped. The
// last three flags say whether the pointer to that kind of multipart is set.
struct Indexed
{
    const char *name;
    std::string text;  // the message, or a file of the vectors when it starts with "@"
    const char *plain; // start of the decoded plain text, or null for no text part
    const char *html;  // start of the decoded HTML, or null
    size_t attachments, embedded;
    bool mixed, related, alternative;
};

// The '@' is only a marker and is cut off before the rest is used as a file name. A file that
// cannot be read makes slurp throw, so it fails the test instead of passing as an empty message.
std::string messageText(const std::string &text)
{
    if (text.empty() || text[0] != '@') return text;
    return slurp(KESTROM_VECTORS_DIR "/mimekit-testdata/messages/" + text.substr(1));
}

TEST(Indexing, FindsTextHtmlAttachmentsAndEmbeddedParts)
{
    // Ends right after the first delimiter line, so a row continues with the header of the first
    // part. A row that begins with an empty line gives that part no header fields at all.
    const std::string mixed = "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n";
    // The rows also fix what is not counted. The first of two text parts in a mixed is no
    // attachment, a part chosen as HTML is none either despite its attachment disposition, and an
    // image whose Content-ID lacks the leading '<' is neither embedded nor attached.
    const Indexed cases[] = {
        {"single text part", "@body.1.txt", "This is the text body", nullptr, 0, 0, false, false, false},
        {"single HTML part", "@body.2.txt", nullptr, "<html>This is an", 0, 0, false, false, false},
        {"alternative, HTML first", "@body.3.txt", "This is the text body", "<html>", 0, 0, false, false, true},
        {"related without Content-IDs embeds nothing", "@body.4.txt", nullptr, "<html>", 0, 0, false, true, false},
        {"related inside alternative", "@body.5.txt", "This is the text", "<html>", 0, 0, false, true, true},
        {"mixed, alternative, related", "@body.6.txt", "This is the text", "<html>", 1, 0, true, true, true},
        {"mixed, related, alternative", "@body.7.txt", "This is the text", "<html>", 1, 0, true, true, true},
        {"text and HTML side by side in mixed", "@body.8.txt", "This is the text", "<html>This is some", 1, 0, true,
         false, false},
        {"an empty alternative", "@empty-multipart.txt", "This part should", nullptr, 0, 0, true, false, true},
        {"a type without subtype does not parse: the top is the text", "@missing-subtype.txt", "blah blah", nullptr, 0,
         0, false, false, false},
        {"mhtml: HTML after an image without Content-ID", "@multipart-related-mhtml.txt", nullptr, "<!DOCTYPE", 0, 0,
         false, true, false},
        {"no Content-Type: the whole body", "Subject: x\r\n\r\nline one\r\nline two\r\n", "line one\r\nline two",
         nullptr, 0, 0, false, false, false},
        {"two text parts in mixed: the second wins",
         mixed + "\r\nfirst\r\n--b\r\nContent-Type: text/plain\r\n\r\nsecond\r\n--b--\r\n", "second", nullptr, 0, 0,
         true, false, false},
        {"inline with a filename is an attachment",
         mixed + "Content-Type: text/plain\r\n\r\nbody\r\n--b\r\nContent-Type: text/plain\r\n"
                 "Content-Disposition: inline; filename=notes.txt\r\n\r\nnotes\r\n--b--\r\n",
         "body", nullptr, 1, 0, true, false, false},
        {"attachment disposition with a Content-ID is no embedded part",
         "Content-Type: multipart/related; boundary=r\r\n\r\n--r\r\nContent-Type: image/png\r\nContent-ID: <p@x>\r\n"
         "Content-Disposition: inline\r\n\r\nPNG\r\n--r\r\nContent-Type: text/html\r\nContent-ID: <h@x>\r\n"
         "Content-Disposition: attachment\r\n\r\n<p>hi</p>\r\n--r--\r\n",
         nullptr, "<p>hi</p>", 0, 1, false, true, false},
        {"a Content-ID that does not start with '<'",
         "Content-Type: multipart/related; boundary=r\r\n\r\n--r\r\nContent-Type: image/png\r\nContent-ID: x<p@x>\r\n"
         "Content-Disposition: inline\r\n\r\nPNG\r\n--r--\r\n",
         nullptr, nullptr, 0, 0, false, true, false},
        {"quoted-printable text is decoded",
         "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nK=C3=B6ln=\r\n!\r\n",
         "K\xc3\xb6ln!", nullptr, 0, 0, false, false, false},
    };
    for (const Indexed &c : cases)
    {
        // Declared before the tree and the message, so the bytes parsed here outlive both.
        std::string text = messageText(c.text);
        Mime::Object tree(text.data(), text.size());
        Probe message(&tree);
        // Null in the table means that no text part may be found, which differs from a part that
        // is empty: that one would yield "".
        if (c.plain == nullptr)
            EXPECT_EQ(message.text(), nullptr) << c.name;
        else
        {
            // The next line builds a std::string from the pointer, which must not be null. A
            // failure here leaves the whole test, so the rows after it do not run.
            ASSERT_NE(message.text(), nullptr) << c.name;
            // rfind with position 0 can match only at the very start, so this is a prefix test:
            // the table holds just the beginning of each text.
            EXPECT_EQ(std::string(message.text()).rfind(c.plain, 0), 0u) << c.name << ": " << message.text();
        }
        if (c.html == nullptr)
            EXPECT_EQ(message.html(), nullptr) << c.name;
        else
        {
            ASSERT_NE(message.html(), nullptr) << c.name;
            EXPECT_EQ(std::string(message.html()).rfind(c.html, 0), 0u) << c.name << ": " << message.html();
        }
        EXPECT_EQ(message.attachments.size(), c.attachments) << c.name;
        EXPECT_EQ(message.embeddedParts.size(), c.embedded) << c.name;
        EXPECT_EQ(message.mixed != nullptr, c.mixed) << c.name;
        EXPECT_EQ(message.related != nullptr, c.related) << c.name;
        EXPECT_EQ(message.alternative != nullptr, c.alternative) << c.name;
        // Checked after the getters have run, so decoding the text and the HTML must not mark the
        // message either.
        EXPECT_EQ(message.signState, Mail::Message::Clean) << c.name << ": indexing changes nothing";
    }
}

// One row of the structure table: setter calls and the tree they must lead to. In "2 image/png
// base64" the 2 is the depth, with the top at 0; a '-' stands where the part has no transfer
// encoding.
struct Built
{
    const char *calls;
    std::vector<std::string> tree; // as python3's email package walks it: depth, type, transfer encoding
};

TEST(Trees, TheSettersBuildTheStructureTheyNeed)
{
    // The order of parts is not simply the order of calls. "text html" and "html text" give the
    // same tree with the text first, and "attach text html" puts the alternative before the
    // attachment, yet "attach embed html" leaves the attachment in front.
    const Built cases[] = {
        {"text", {"0 text/plain quoted-printable"}},
        {"text html", {"0 multipart/alternative -", "1 text/plain quoted-printable", "1 text/html quoted-printable"}},
        {"html text", {"0 multipart/alternative -", "1 text/plain quoted-printable", "1 text/html quoted-printable"}},
        {"attach text html",
         {"0 multipart/mixed -", "1 multipart/alternative -", "2 text/plain quoted-printable",
          "2 text/html quoted-printable", "1 application/octet-stream base64"}},
        {"embed attach html text",
         {"0 multipart/mixed -", "1 multipart/related -", "2 multipart/alternative -", "3 text/plain quoted-printable",
          "3 text/html quoted-printable", "2 image/png base64", "1 application/octet-stream base64"}},
        {"text embed html",
         {"0 multipart/related -", "1 multipart/alternative -", "2 text/plain quoted-printable",
          "2 text/html quoted-printable", "1 image/png base64"}},
        {"attach embed html",
         {"0 multipart/mixed -", "1 application/octet-stream base64", "1 multipart/related -", "2 image/png base64",
          "2 text/html quoted-printable"}},
        {"html embed", {"0 multipart/related -", "1 text/html quoted-printable", "1 image/png base64"}},
    };
    // These strings are passed by reference below, so they must outlive every message in the loop.
    // The literal is split before the "e" because 'e' is a hexadecimal digit and would otherwise
    // be read as part of the escape \x9f.
    const std::string file = "file data", picture = "\x89PNG\r\n",
                      plain = "Gr\xc3\xbc\xc3\x9f"
                              "e",
                      page = "<p>page</p>";
    for (const Built &c : cases)
    {
        Probe message;
        std::string calls = c.calls;
        for (const std::string &call : MailTest::calls(calls))
        {
            // The words are compared one by one, and a word that matches none of the four does
            // nothing, so a misspelled call in the table shows up only as a wrong tree.
            if (call == "text") message.text(plain.data(), plain.size(), false);
            if (call == "html") message.html(page.data(), page.size(), false);
            if (call == "attach") message.attach("notes.bin", file.data(), file.size(), "application/octet-stream");
            if (call == "embed")
                message.embed(Mime::ContentID("<pic@example.org>", 17), "pic.png", picture.data(), picture.size(),
                              "image/png");
        }
        std::string text = written(*message.object());
        std::string walked = peer({"tree"}, text);
        std::string expected;
        for (const std::string &line : c.tree)
            expected += line + "\n";
        // A row with a single entry is a lone text part; with more entries the first is the
        // multipart at the top.
        bool multipart = c.tree.size() > 1;
        // The peer prints the preamble as Python shows a string, so the expected text holds
        // backslashes and letters, not a real line break. A single part has no preamble and prints
        // None.
        expected += multipart ? "preamble 'This is a multi-part MIME message\\r\\n'\n" : "preamble None\n";
        EXPECT_EQ(walked, expected) << c.calls << "\n" << text;
        // the top keeps its own fields in front, the content fields of the first content moved down
        EXPECT_EQ(names(message.tree->header)[0], "Message-ID") << c.calls;
        // The transfer encoding belongs to the leaf that was first at the top; left behind, it
        // would describe the multipart.
        if (multipart)
        {
            EXPECT_FALSE(message.tree->header.contains("content-transfer-encoding")) << c.calls;
        }
        EXPECT_EQ(std::string(message.text() ? message.text() : "-"),
                  calls.find("text") == std::string::npos ? "-" : plain)
            << c.calls;
        // an embed after the HTML has parsed it: the part is written from the DOM
        std::string html = calls.find("html embed") != std::string::npos ? "<html><body>" + page + "</body></html>\n"
                           : calls.find("html") == std::string::npos     ? "-"
                                                                         : page;
        EXPECT_EQ(std::string(message.html() ? message.html() : "-"), html) << c.calls;
    }
}

TEST(Trees, AnEmptyTextIsKeptWhenTheHtmlComes)
{
    // the top's body is empty, yet it is the text part: it must move into the alternative, not become it
    Probe message;
    message.text("", 0, false);
    // The 8 is the length of the literal without its terminating null.
    message.html("<p>x</p>", 8, false);
    EXPECT_EQ(peer({"tree"}, written(*message.object())),
              "0 multipart/alternative -\n1 text/plain quoted-printable\n1 text/html quoted-printable\n"
              "preamble 'This is a multi-part MIME message\\r\\n'\n");
    // EXPECT_STREQ tells "" from null, so this shows that the text part still exists and is not
    // merely missing.
    EXPECT_STREQ(message.text(), "");
    EXPECT_NE(message.textPart, message.tree);
}

TEST(Trees, RemoveMultipartByNumberOfChildren)
{
    {
        Probe message;
        Mime::Object *top = message.makeMultipart("mixed");
        // Building the multipart may already have marked the message. Resetting the state here
        // lets the later check see only what removeMultipart does.
        message.signState = Mail::Message::Clean;
        EXPECT_TRUE(message.removeMultipart(top)) << "no child: true, nothing changes";
        EXPECT_TRUE(message.tree->header.contains("content-type"));
        EXPECT_EQ(message.signState, Mail::Message::Clean);
    }
    {
        Probe message;
        message.text("one", 3, false);
        message.html("<p>two</p>", 10, false);
        message.signState = Mail::Message::Clean;
        // The written form is compared before and after, so a change anywhere in the tree would
        // show, not just one in the multipart itself.
        std::string before = written(*message.tree);
        EXPECT_FALSE(message.removeMultipart(message.alternative)) << "two children: false, nothing changes";
        EXPECT_EQ(written(*message.tree), before);
        EXPECT_EQ(message.signState, Mail::Message::Clean);
    }
    {
        Probe message;
        message.text("only text", 9, false);
        message.attach("a.bin", "data", 4, "application/octet-stream");
        // the attachment goes, the mixed is left with the text it took over
        message.tree->body.parts.pop_back();
        // The part and its entry in the list go together, so that the members agree with the tree
        // when removeMultipart runs.
        message.attachments.clear();
        message.signState = Mail::Message::Clean;
        EXPECT_TRUE(message.removeMultipart(message.mixed));
        EXPECT_EQ(message.signState, Mail::Message::Changed);
        EXPECT_EQ(message.textPart, message.tree) << "the members follow the child into the multipart's place";
        EXPECT_TRUE(message.tree->body.parts.empty());
        // The child's content fields replace those of the mixed, so the top again describes the
        // plain text that it now holds.
        EXPECT_EQ(value(*message.tree, "content-type"), "text/plain; charset=utf-8");
        EXPECT_EQ(value(*message.tree, "content-transfer-encoding"), "quoted-printable");
        EXPECT_EQ(peer({"tree"}, written(*message.tree)), "0 text/plain quoted-printable\npreamble None\n");
        EXPECT_STREQ(message.text(), "only text");
    }
    {
        // a nested multipart keeps its preamble; a child without Content-Type takes the multipart's type away
        std::string text =
            "Content-Type: multipart/mixed; boundary=b\r\n\r\nintro\r\n--b\r\n"
            "Content-Type: multipart/alternative; boundary=a\r\n\r\nkept\r\n--a\r\n\r\nplain\r\n--a--\r\n"
            "--b--\r\n";
        Mime::Object tree(text.data(), text.size());
        Probe message(&tree);
        EXPECT_TRUE(message.removeMultipart(message.alternative));
        // The pointer can still be followed after the removal: the node stays in the tree and
        // takes over the child's content, which is why its header and preamble can be checked
        // through it.
        EXPECT_FALSE(message.alternative->header.contains("content-type"));
        EXPECT_EQ(message.alternative->body.preamble().string(), "kept\r\n");
        // The part has no Content-Type any more, and the peer reports text/plain because that is
        // the MIME default for such a part.
        EXPECT_EQ(peer({"tree"}, written(tree)), "0 multipart/mixed -\n1 text/plain -\npreamble 'intro'\n");
        EXPECT_STREQ(message.text(), "plain\r\n");
    }
}

TEST(Setters, ByReferenceByCopyAndByMove)
{
    std::string text = "Content-Type: text/plain\r\n\r\nold\r\n";
    Mime::Object tree(text.data(), text.size());
    Probe message(&tree);
    EXPECT_STREQ(message.text(), "old\r\n");
    const char *cached = message.text();
    // Both sides are char pointers, so this compares addresses, not contents: the second call must
    // return the same buffer.
    EXPECT_EQ(message.text(), cached) << "the cache is filled once";

    char caller[] = "by reference";
    // sizeof counts the terminating null of the array, hence the minus 1.
    message.text(caller, sizeof caller - 1, false);
    EXPECT_EQ(message.signState, Mail::Message::Changed);
    // An address comparison as well. With false as the last argument the array must stay alive and
    // unchanged for as long as the tree uses it.
    EXPECT_EQ(tree.body.data, caller) << "the caller's bytes are viewed";
    EXPECT_TRUE(message.textCache.empty());
    EXPECT_STREQ(message.text(), "by reference");
    // The text was set without a line end, so the one after it comes from writing; the blank line
    // before it shows that it directly follows the header.
    EXPECT_NE(written(tree).find("\r\n\r\nby reference\r\n"), std::string::npos) << written(tree);

    message.signState = Mail::Message::Clean;
    std::string copied = "by copy";
    message.text(copied.data(), copied.size(), true);
    // Overwriting the source after the call proves the copy: the tree must point into textCache,
    // and the text must not begin with 'X'.
    copied[0] = 'X';
    EXPECT_EQ(message.signState, Mail::Message::Changed);
    EXPECT_EQ(tree.body.data, message.textCache.data());
    EXPECT_STREQ(message.text(), "by copy");

    // the getter's text handed back by reference stays what it was
    message.text(message.text(), 7, false);
    // The text passed in lay in textCache, the very buffer a setter by reference empties, so the
    // setter must not lose the bytes while it drops the cache.
    EXPECT_EQ(std::string(message.text()), "by copy");
    EXPECT_NE(written(tree).find("\r\n\r\nby copy\r\n"), std::string::npos) << written(tree);

    // Starts from Pending and not from Clean, so the setter has to overwrite that state too.
    message.signState = Mail::Message::Pending;
    message.text(std::string(100, 'm'));
    EXPECT_EQ(message.signState, Mail::Message::Changed);
    // Addresses again: after the move the getter hands out the cache itself and makes no further
    // copy.
    EXPECT_EQ(message.text(), message.textCache.c_str());
    EXPECT_EQ(std::string(message.text()), std::string(100, 'm'));
    EXPECT_EQ(tree.body.encoding, Mime::ContentTransferEncoding::Binary);
    EXPECT_EQ(message.html(), nullptr);
}

TEST(Setters, HtmlByReferenceBesideEmbeddedParts)
{
    Probe message;
    message.embed(Mime::ContentID("<pic@example.org>", 17), "pic.png", "PNG", 3, "image/png");
    std::string page = "<p>no pictures here</p>";
    message.html(page.data(), page.size(), false);
    // The page comes back exactly as given, without the html and body elements that appear when an
    // embed follows the HTML.
    EXPECT_EQ(std::string(message.html()), page);
    EXPECT_EQ(message.embeddedParts.size(), 1u);
    // The embedded image was the first content, so the related multipart had to take over the top
    // of the tree to hold both parts.
    EXPECT_EQ(message.related, message.tree);
}

TEST(Fix, SevenAndEightBitMessages)
{
    std::string plain = "From: a@example.org\r\nContent-Type: text/plain\r\n\r\nplain ascii\r\n";
    Mime::Object seven(plain.data(), plain.size());
    Probe sevenbit(&seven);
    EXPECT_TRUE(sevenbit.fix(Mime::Capabilities::standard()));
    // Pure ASCII already fits the standard capabilities, so fix succeeds without touching the
    // message.
    EXPECT_EQ(sevenbit.signState, Mail::Message::Clean);

    std::string high = "From: a@example.org\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                       "K\xc3\xb6ln\r\n";
    Mime::Object eight(high.data(), high.size());
    Probe eightbit(&eight);
    // The order of the two calls matters: UTF-8 capabilities accept the 8bit body as it is,
    // whereas the standard ones re-encode it in place, after which the first case could no longer
    // be tested on this tree.
    EXPECT_TRUE(eightbit.fix(Mime::Capabilities::utf8()));
    EXPECT_EQ(eightbit.signState, Mail::Message::Clean);
    EXPECT_TRUE(eightbit.fix(Mime::Capabilities::standard()));
    EXPECT_EQ(eightbit.signState, Mail::Message::Changed);
    EXPECT_EQ(value(eight, "content-transfer-encoding"), "quoted-printable");
    // The two bytes of the umlaut, C3 and B6, each become one escape, and the ASCII letters around
    // them stay readable.
    EXPECT_NE(written(eight).find("K=C3=B6ln"), std::string::npos);

    // The same message with a signature field put in front, so the differing result can come only
    // from that field.
    std::string signedText = "DKIM-Signature: v=1; a=rsa-sha256; d=example.org; s=s; h=from; bh=x; b=y\r\n" + high;
    Mime::Object signedTree(signedText.data(), signedText.size());
    Probe signedMessage(&signedTree);
    EXPECT_FALSE(signedMessage.fix(Mime::Capabilities::standard())) << "re-encoding would break the signature";
    EXPECT_EQ(signedMessage.signState, Mail::Message::Changed) << "changed all the same";
    // The refusal leaves the encoding alone although the state says Changed, so that state is no
    // proof that the body was re-encoded; the return value has to be checked.
    EXPECT_EQ(value(signedTree, "content-transfer-encoding"), "8bit");
}

} // namespace
