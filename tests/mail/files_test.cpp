// Files a message carries: attaching and embedding them (read back by python3's email package), pointing the HTML's
// "src" attributes at embedded parts, and removing both kinds again.
#include "fixtures/hiddenfiles.h"
#include "mail/probe.h"
#include "mime/contentid.h"
#include "mime/object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvander;
using MailTest::peer;
using MailTest::Probe;
using MailTest::written;

namespace
{

// The test for the missing library sets this variable when it starts itself again. Its presence
// alone counts, not its value.
const char *const withoutMagic = "KESTROM_MAIL_WITHOUT_LIBMAGIC";

// Splits at line feeds and keeps empty lines. Text after the last line feed is dropped: "a\nb\nc"
// gives "a" and "b", so the peer has to end its last line too.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    return result;
}

std::string hex(const std::string &data)
{
    static const char digits[] = "0123456789abcdef";
    std::string result;
    // The bytes must be unsigned here. As a signed char 0x89 would be negative and index before
    // the table; like this it gives "8" and "9".
    for (unsigned char c : data)
        result += {digits[c >> 4], digits[c & 15]};
    return result;
}

/// One line of `mailpeer.py parts` per part.
std::vector<std::string> parts(const Mail::Message &message)
{
    // Calling object() brings the message up to date before it is written, and that leaves
    // signState Clean. Checks of signState therefore have to come before parts().
    return lines(peer({"parts"}, written(*message.object())));
}

std::string headerOf(const Mime::Object &part, const char *name)
{
    return part.header.get(name).string();
}

// The angle brackets belong to the text passed in. The URL made from the identifier has none:
// <a1@x> is addressed as cid:a1@x.
Mime::ContentID id(const char *text)
{
    return Mime::ContentID(text, strlen(text));
}

TEST(Attach, ToANewMessage)
{
    Probe message;
    const std::string data = "plain notes\n";
    // A new message is set to Clean by hand, so that the Changed below is the work of attach().
    message.signState = Mail::Message::Clean;
    message.attach("notes.txt", data.data(), data.size(), nullptr);
    EXPECT_EQ(message.signState, Mail::Message::Changed);
    ASSERT_EQ(message.attachments.size(), 1u);
    // The first attachment creates the multipart/mixed, and in a message with nothing else that
    // container is the root.
    EXPECT_EQ(message.mixed, message.tree);
    const Mime::Object &part = *message.attachments[0];
    EXPECT_EQ(headerOf(part, "content-type"), "text/plain; charset=us-ascii; name=notes.txt") << "libmagic's type";
    EXPECT_EQ(headerOf(part, "content-disposition"), "attachment; filename=notes.txt");
    // Equal pointers mean that the part refers to the caller's buffer. The buffer must stay alive
    // and unchanged for as long as the message may still be written.
    EXPECT_EQ(part.body.data, data.data()) << "the caller's bytes are viewed, not copied";
    auto walked = parts(message);
    // Three lines: the container, the attachment and the closing "refs" line that the peer adds.
    // Here and below, rfind(prefix, 0) == 0 tests whether a line begins with the prefix.
    ASSERT_EQ(walked.size(), 3u);
    EXPECT_EQ(walked[0].rfind("0 multipart/mixed ", 0), 0u) << walked[0];
    EXPECT_EQ(walked[1], "1 text/plain headers=Content-Type,Content-Disposition,Content-Transfer-Encoding "
                         "name='notes.txt' filename='notes.txt' cid=None data=" +
                             hex(data));
    EXPECT_NE(written(part).find("Content-Transfer-Encoding: base64\r\n\r\ncGxhaW4gbm90ZXMK\r\n"), std::string::npos)
        << written(part);

    // a type that does not parse adds nothing, though the container is there
    Probe other;
    // The container is made before the type is parsed. A caller that catches the error is left
    // with an empty multipart/mixed as the root and no attachment.
    EXPECT_THROW(other.attach("x.bin", "x", 1, "nonsense"), std::runtime_error);
    EXPECT_TRUE(other.attachments.empty());
    EXPECT_EQ(other.mixed, other.tree);
}

TEST(Attach, AHostileFileNameStaysInsideItsParameters)
{
    // The name has quotes, a line break followed by something shaped like a header field, and two
    // letters outside ASCII. The Python side must read back exactly this name.
    const std::string name = "say \"hi\"\r\nX-Injected: yes\r\n\xc3\xa9t\xc3\xa9.txt";
    Probe message;
    message.text("body", 4, false);
    message.attach(name.c_str(), "data", 4, "application/octet-stream");
    auto walked = parts(message);
    ASSERT_EQ(walked.size(), 4u) << written(*message.object());
    // This is the name as Python prints a string, in single quotes and with its line breaks as
    // escapes. The full list of the part's header names is compared as well, so a separate
    // X-Injected field would fail the test.
    const std::string expected = "'say \"hi\"\\r\\nX-Injected: yes\\r\\n\xc3\xa9t\xc3\xa9.txt'";
    EXPECT_EQ(walked[2], "1 application/octet-stream headers=Content-Type,Content-Disposition,Content-Transfer-Encoding"
                         " name=" +
                             expected + " filename=" + expected + " cid=None data=" + hex("data"))
        << written(*message.object());
}

// Run again by the test below, where libmagic is an empty file.
TEST(Attach, WithoutLibmagicTheTypeIsOctetStream)
{
    // The test plays two roles. With the variable set it is the second run, makes its checks and
    // returns; otherwise it starts that second run. Without the return the second run would start
    // a third.
    if (getenv(withoutMagic) != nullptr)
    {
        Probe message;
        message.attach("a.txt", "text", 4, nullptr);
        message.embed(id("<p@x>"), "p.png", "\x89PNG", 4, nullptr);
        EXPECT_EQ(headerOf(*message.attachments[0], "content-type"), "application/octet-stream; name=a.txt");
        // Unlike an attachment, an embedded part gets no name parameter in its type when the type
        // has to be chosen for it.
        EXPECT_EQ(headerOf(*message.embeddedParts[0], "content-type"), "application/octet-stream");
        return;
    }
    auto files = Fixtures::libraryFiles("libmagic.so");
    ASSERT_FALSE(files.empty()) << "libmagic1 is installed by scripts/install-deps";
    // The program runs itself again with a filter that names this very test, while the library
    // files are hidden from it. Whoever renames the test must change the filter string too.
    auto run = Fixtures::runHidden(
        files, {"/proc/self/exe", "--gtest_filter=Attach.WithoutLibmagicTheTypeIsOctetStream"}, {{withoutMagic, "1"}});
    EXPECT_EQ(run.status, 0) << "10-12: no private mount namespace (tests need root), 13: no exec\n" << run.output;
    // The exit status is not enough: a filter that matches no test also ends with 0. The output
    // must say that one test ran and passed.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
}

// One row of the test below. The answers are read with the index of embeds, so both lists need the
// same length.
struct Embedding
{
    const char *name;
    const char *before;                                        // HTML set before the parts are embedded, or null
    std::vector<std::pair<const char *, const char *>> embeds; // identifier, file name (may be null)
    std::vector<bool> answers;                                 // what each embed answers
    const char *after;                                         // HTML set after them, or null
    std::vector<std::string> present, absent;                  // in html() at the end
};

TEST(Embed, PointsTheSrcAttributesAtTheParts)
{
    // File names match a src whole and with case, so LOGO.PNG leaves logo.png alone. A part
    // without a name matches an empty src and a src without a value, but just when the HTML is set
    // after it. In the last row "<html>" must be absent: with no src to rewrite, the text is not
    // replaced by a DOM written back.
    const Embedding cases[] = {
        {"before the HTML: false, the setter rewrites",
         nullptr,
         {{"<a1@x>", "logo.png"}},
         {false},
         "<p><img src=\"logo.png\"><img src=\"other.png\"></p>",
         {"src=\"cid:a1@x\"", "src=\"other.png\""},
         {}},
        {"after the HTML: every matching src",
         "<p><img src=\"logo.png\"><img src=\"logo.png\"><img></p>",
         {{"<a1@x>", "logo.png"}},
         {true},
         nullptr,
         {"<img src=\"cid:a1@x\"><img src=\"cid:a1@x\"><img>"},
         {"logo"}},
        {"no src matches",
         "<p><img src=\"logo.png\"></p>",
         {{"<a1@x>", "LOGO.PNG"}},
         {false},
         nullptr,
         {"src=\"logo.png\""},
         {"cid:"}},
        {"two parts of one name: the later wins",
         nullptr,
         {{"<a1@x>", "logo.png"}, {"<b2@x>", "logo.png"}},
         {false, false},
         "<img src=\"logo.png\">",
         {"src=\"cid:b2@x\""},
         {"cid:a1@x"}},
        {"a nameless part takes the empty src",
         nullptr,
         {{"<a1@x>", nullptr}},
         {false},
         "<img src=\"\"><img src=\"x.png\"><img src>",
         {"<img src=\"cid:a1@x\"><img src=\"x.png\"><img src=\"cid:a1@x\">"},
         {}},
        {"a nameless part after the HTML rewrites nothing",
         "<img src=\"\">",
         {{"<a1@x>", nullptr}},
         {false},
         nullptr,
         {"src=\"\""},
         {"cid:"}},
        {"without any src the HTML stays as set",
         nullptr,
         {{"<a1@x>", "logo.png"}},
         {false},
         "<p>no pictures</p>",
         {"<p>no pictures</p>"},
         {"<html>"}},
    };
    const std::string picture = "\x89PNG\r\n\x1a\n";
    for (const Embedding &c : cases)
    {
        Probe message;
        if (c.before != nullptr) message.html(c.before, strlen(c.before), false);
        for (size_t i = 0; i < c.embeds.size(); ++i)
        {
            // The answer tells whether this call pointed a src at the part. It is false while
            // there is no HTML yet, even though the later setter will do the rewriting.
            bool answer =
                message.embed(id(c.embeds[i].first), c.embeds[i].second, picture.data(), picture.size(), "image/png");
            EXPECT_EQ(answer, c.answers[i]) << c.name << ": embed " << i;
        }
        // Setting the HTML applies the parts embedded so far. With two parts named logo.png the
        // src becomes cid:b2@x, the one embedded last.
        if (c.after != nullptr) message.html(c.after, strlen(c.after), false);
        std::string html = message.html();
        for (const std::string &text : c.present)
            EXPECT_NE(html.find(text), std::string::npos) << c.name << ": " << text << " in\n" << html;
        for (const std::string &text : c.absent)
            EXPECT_EQ(html.find(text), std::string::npos) << c.name << ": " << text << " in\n" << html;
        auto walked = parts(message);
        EXPECT_EQ(walked.back().rfind("refs ", 0), 0u);
        // Whatever was rewritten, each cid: address left in the HTML must have a part with that
        // identifier. Rows that end without such an address pass with no references.
        EXPECT_NE(walked.back().find(" unresolved 0"), std::string::npos) << c.name << ": " << walked.back();
    }
}

TEST(Embed, ThePartsFields)
{
    Probe message;
    message.html("<img src=\"a.png\">", 17, false);
    // The length is given because the data contains NUL bytes: 29 bytes in all, where a plain
    // string literal would stop after the first 8.
    const std::string picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 29);
    EXPECT_TRUE(message.embed(id("<a1@x>"), "a.png", picture.data(), picture.size(), nullptr));
    // With no file name the disposition is a bare "inline". Python still reports kept.gif as the
    // file name because it falls back to the name in the type.
    message.embed(id("<b2@x>"), nullptr, "GIF89a", 6, "image/gif; name=kept.gif");
    auto walked = parts(message);
    ASSERT_EQ(walked.size(), 5u);
    EXPECT_EQ(walked[2], "1 image/png headers=Content-ID,Content-Type,Content-Disposition,Content-Transfer-Encoding "
                         "name=None filename='a.png' cid='<a1@x>' data=" +
                             hex(picture));
    EXPECT_EQ(headerOf(*message.embeddedParts[0], "content-type"), "image/png; charset=binary") << "libmagic's type";
    EXPECT_EQ(walked[3], "1 image/gif headers=Content-ID,Content-Type,Content-Disposition,Content-Transfer-Encoding "
                         "name='kept.gif' filename='kept.gif' cid='<b2@x>' data=" +
                             hex("GIF89a"))
        << "a given type is used whole";
    EXPECT_EQ(headerOf(*message.embeddedParts[1], "content-disposition"), "inline");
    // Of the two parts the HTML uses just a.png. A part that nothing refers to is not counted as
    // unresolved.
    EXPECT_EQ(walked[4], "refs 1 unresolved 0");
}

struct Shape
{
    const char *calls;
    size_t parts; // lines of the walk, the refs line included
    const char *refs;
};

TEST(Trees, TheSevenShapesWithRealFiles)
{
    // The rows call the setters in different orders, and the tree must still nest properly. The
    // largest has 8 lines: mixed, alternative, text, related, HTML, picture, attachment and refs.
    // A plain text has 2, the part and refs.
    const Shape cases[] = {
        {"text", 2, "refs 0 unresolved 0"},
        {"text html", 4, "refs 0 unresolved 0"},
        {"attach text html", 6, "refs 0 unresolved 0"},
        {"embed attach html text", 8, "refs 1 unresolved 0"},
        {"text embed html", 6, "refs 1 unresolved 0"},
        {"attach embed html", 6, "refs 1 unresolved 0"},
        {"html embed", 4, "refs 1 unresolved 0"},
    };
    const std::string page = "<p><img src=\"pic.png\"></p>", picture = "\x89PNG\r\n";
    for (const Shape &c : cases)
    {
        Probe message;
        std::string calls = c.calls;
        // The words of the row are the calls to make, in order. A word that none of the conditions
        // knows is skipped without a failure, so a misspelt one shows up as a wrong part count.
        for (const std::string &call : MailTest::calls(calls))
        {
            if (call == "text") message.text("plain", 5, false);
            if (call == "html") message.html(page.data(), page.size(), false);
            if (call == "attach") message.attach("notes.bin", "file", 4, nullptr);
            if (call == "embed")
                message.embed(id("<pic@example.org>"), "pic.png", picture.data(), picture.size(), nullptr);
        }
        auto walked = parts(message);
        EXPECT_EQ(walked.size(), c.parts) << c.calls;
        EXPECT_EQ(walked.back(), c.refs) << c.calls << "\n" << written(*message.object());
        // The src can be rewritten just where a row has both a page and a picture. Either may come
        // first: embed() rewrites a page already set, and html() rewrites for a picture already
        // there.
        if (calls.find("embed") != std::string::npos && calls.find("html") != std::string::npos)
        {
            EXPECT_NE(std::string(message.html()).find("src=\"cid:pic@example.org\""), std::string::npos) << c.calls;
        }
    }
}

TEST(Detach, ByNameThenAllCollapsesTheMixed)
{
    Probe message;
    message.text("the text", 8, false);
    message.attach("A", "first", 5, "text/plain");
    message.attach("B", "second", 6, "text/plain");
    // Brings signState to Clean, so that a detach() which finds nothing can be told from one that
    // removes a part.
    message.object();

    message.detach("a");
    EXPECT_EQ(message.attachments.size(), 2u) << "file names compare with case";
    EXPECT_EQ(message.signState, Mail::Message::Clean) << "nothing removed, nothing changed";

    message.detach("A");
    ASSERT_EQ(message.attachments.size(), 1u);
    // One attachment is left, so the container is still needed and stays the root.
    EXPECT_EQ(message.mixed, message.tree);
    EXPECT_EQ(message.signState, Mail::Message::Changed) << "the part is gone from what a signature covers";
    auto walked = parts(message);
    ASSERT_EQ(walked.size(), 4u);
    EXPECT_EQ(walked[1].rfind("1 text/plain headers=Content-Type,Content-Transfer-Encoding name=None", 0), 0u)
        << walked[1];
    EXPECT_NE(walked[2].find("filename='B'"), std::string::npos) << walked[2];

    // Without an argument all attachments go. The mixed would then hold the text alone, so it is
    // taken out and the text becomes the root.
    message.detach();
    EXPECT_TRUE(message.attachments.empty());
    EXPECT_EQ(message.mixed, nullptr);
    EXPECT_EQ(message.textPart, message.tree) << "the text took the mixed's place";
    EXPECT_EQ(headerOf(*message.tree, "content-type"), "text/plain; charset=utf-8");
    walked = parts(message);
    ASSERT_EQ(walked.size(), 2u);
    // As the root, the text part now also carries the fields of the message itself, Message-ID,
    // Mime-Version and Date, which it did not have inside the container. The body reads back with
    // a line break at its end that the 8 bytes passed in did not have.
    EXPECT_EQ(walked[0], "0 text/plain headers=Message-ID,Mime-Version,Date,Content-Type,Content-Transfer-Encoding "
                         "name=None filename=None cid=None data=" +
                             hex("the text\r\n"));
}

TEST(Detach, AThrowingPredicateKeepsItsPart)
{
    Probe message;
    message.text("t", 1, false);
    message.attach("A", "a", 1, "text/plain");
    message.attach("B", "b", 1, "text/plain");
    std::vector<std::string> offered;
    // The predicate throws for A and answers true for B. The exception does not reach the caller,
    // A stays, and the walk goes on to B and removes it. Both names in offered show that the throw
    // did not end the walk.
    message.detach(
        [&offered](const Mail::Attachment &attachment)
        {
            offered.push_back(attachment.filename());
            if (attachment.filename() == "A") throw std::runtime_error("no");
            return true;
        });
    EXPECT_EQ(offered, (std::vector<std::string>{"A", "B"})) << "the text part is never offered";
    ASSERT_EQ(message.attachments.size(), 1u);
    EXPECT_EQ(Mail::Attachment(message.attachments[0]).filename(), "A");
    // Since A was kept, the mixed must not have been collapsed.
    EXPECT_EQ(message.mixed, message.tree);

    message.html("<img src=\"p.png\"><img src=\"q.png\">", 34, false);
    message.embed(id("<p@x>"), "p.png", "p", 1, "image/png");
    message.embed(id("<q@x>"), "q.png", "q", 1, "image/png");
    // The same rule for embedded parts: p is removed because the predicate answers true, and q
    // stays because it throws. The predicate sees the URL form of the identifier, without
    // brackets.
    message.eject([](const Mail::Embedded &embedded) -> bool
                  { return embedded.url() == "cid:q@x" ? throw std::runtime_error("no") : true; });
    ASSERT_EQ(message.embeddedParts.size(), 1u);
    EXPECT_EQ(Mail::Embedded(message.embeddedParts[0]).url(), "cid:q@x");
}

TEST(Eject, AllLeavesTheHtmlInPlaceOfTheRelated)
{
    Probe message;
    const std::string page = "<p><img src=\"a.png\"><img src=\"b.png\"></p>";
    message.html(page.data(), page.size(), false);
    message.embed(id("<a@x>"), "a.png", "a", 1, "image/png");
    message.embed(id("<b@x>"), "b.png", "b", 1, "image/png");
    // With neither text nor attachments the multipart/related that holds the page and its pictures
    // is itself the root.
    ASSERT_EQ(message.related, message.tree);

    message.object();
    // An identifier that no part has removes nothing and leaves the state Clean, so a signature
    // made before would not have to be renewed.
    message.eject(id("<c@x>"));
    EXPECT_EQ(message.embeddedParts.size(), 2u);
    EXPECT_EQ(message.signState, Mail::Message::Clean);
    message.eject(id("<a@x>"));
    ASSERT_EQ(message.embeddedParts.size(), 1u);
    EXPECT_EQ(message.signState, Mail::Message::Changed);
    EXPECT_EQ(Mail::Embedded(message.embeddedParts[0]).filename(), "b.png");

    // With the last picture gone the related is dropped and the HTML takes its place as the root,
    // just as the text does when the mixed goes.
    message.eject();
    EXPECT_TRUE(message.embeddedParts.empty());
    EXPECT_EQ(message.related, nullptr);
    EXPECT_EQ(message.htmlPart, message.tree);
    auto walked = parts(message);
    ASSERT_EQ(walked.size(), 2u);
    EXPECT_EQ(walked[0].rfind("0 text/html ", 0), 0u) << walked[0];
    EXPECT_EQ(walked[1], "refs 2 unresolved 2") << "the HTML keeps the URLs of the parts that went";
}

TEST(Views, RefuseWhatTheTestsRefuse)
{
    // The attachment view takes a file name from the disposition or from the type's name and fails
    // without one. The embedded view needs a Content-ID that begins with the bracketed identifier:
    // "<i@x> tail" is accepted, "x <i@x>" is not. Both accept "inline" and "attachment" as the
    // disposition, and both refuse a part without a Content-Type even if the rest is right.
    struct Case
    {
        const char *what;
        std::string header;
        const char *attachment; // the attachment view's error, or null
        const char *embedded;   // the embedded view's error, or null
    } cases[] = {
        {"inline with a filename and a Content-ID",
         "Content-ID: <i@x> tail\r\nContent-Type: image/png\r\nContent-Disposition: inline; filename=i.png\r\n",
         nullptr, nullptr},
        {"attachment by its type's name", "Content-Type: text/plain; name=n.txt\r\nContent-Disposition: attachment\r\n",
         nullptr, "Invalid content-id: "},
        {"no file name", "Content-Type: text/plain\r\nContent-Disposition: attachment\r\n",
         "Attachment without a filename", "Invalid content-id: "},
        {"a disposition of another kind",
         "Content-ID: <i@x>\r\nContent-Type: image/png\r\nContent-Disposition: form-data; filename=f\r\n",
         "This is not an attachment", "This is not an embedded object"},
        {"no Content-Type", "Content-ID: <i@x>\r\nContent-Disposition: inline; filename=f\r\n",
         "This is not an attachment", "This is not an embedded object"},
        {"an identifier after other text",
         "Content-ID: x <i@x>\r\nContent-Type: image/png\r\nContent-Disposition: inline\r\n",
         "Attachment without a filename", "Invalid content-id: x <i@x>"},
    };
    for (const Case &c : cases)
    {
        std::string text = c.header + "\r\nbody\r\n";
        Mime::Object part(text.data(), text.size());
        // Each part is tried through both views, first as an attachment and then as an embedded
        // object, since one header may suit one view and not the other.
        for (int kind = 0; kind < 2; ++kind)
        {
            const char *expected = kind == 0 ? c.attachment : c.embedded;
            std::string error;
            // The view is created and read within the same try, so it does not matter which of the
            // two steps throws.
            try
            {
                if (kind == 0)
                    EXPECT_FALSE(Mail::Attachment(&part).filename().empty()) << c.what;
                else
                    EXPECT_EQ(Mail::Embedded(&part).url(), "cid:i@x") << c.what;
            }
            catch (const std::exception &e)
            {
                error = e.what();
            }
            // Errors are compared by their beginning because some of them go on with the offending
            // value. If a view accepts a part it should refuse, error stays empty, the prefix is
            // not found and the check fails.
            if (expected == nullptr)
                EXPECT_EQ(error, "") << c.what << " " << kind;
            else
                EXPECT_EQ(error.rfind(expected, 0), 0u) << c.what << " " << kind << ": " << error;
        }
    }
}

} // namespace
