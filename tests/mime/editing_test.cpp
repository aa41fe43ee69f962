/*
 * Edits parsed or empty headers through the text, iterator and typed forms of set, append, prepend
 * and remove, and compares the text that is left. The table test parses one shared message anew
 * for each case, runs the case's edit on its header and joins the resulting lines into one string.
 * The other tests cover the folding of long values, fields handed over as typed objects, and the
 * writing of a whole message for peers with different capabilities.
 */
#include "mime/capabilities.h"
#include "mime/contenttransferencoding.h"
#include "mime/contenttype.h"
#include "mime/mailboxes.h"
#include "mime/object.h"

#include "written.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Norvander::Mime;

namespace
{

// Subject occurs three times with To between the first two, so a case shows which line an edit
// replaces and which ones it drops. The type's name is in capitals so that a kept name can be told
// from the canonical Content-Type.
const std::string message = "From: Jim <jim@host.example>\r\n"
                            "CONTENT-TYPE: text/plain\r\n"
                            "Subject: one\r\n"
                            "To: a@host.example\r\n"
                            "Subject: two\r\n"
                            "Subject: three\r\n"
                            "\r\n"
                            "body\r\n";

// Joins the lines as string() gives them, each with its line end. The empty line that closes a
// header is not among them, so an expected text stops after its last field.
std::string lines(const Header &header)
{
    std::string out;
    for (const Line &line : header.lines)
        out += line.string();
    return out;
}

TEST(HeaderEditing, TextOperations)
{
    struct Case
    {
        const char *name;
        std::function<void(Header &)> edit;
        // The whole header after the edit, so that a changed neighbour or a changed order fails
        // the case as well.
        std::string header;
    } cases[] = {
        {"set an address list keeps the name's case and writes the list canonically",
         [](Header &h) { h.set("to", "b@host.example ,  \"C\" <c@host.example>"); },
         "From: Jim <jim@host.example>\r\nCONTENT-TYPE: text/plain\r\nSubject: one\r\n"
         "to: b@host.example, C <c@host.example>\r\nSubject: two\r\nSubject: three\r\n"},
        {"set a text that is no address list writes it as it came",
         [](Header &h) { h.set("To", "not  an\r\n address"); },
         "From: Jim <jim@host.example>\r\nCONTENT-TYPE: text/plain\r\nSubject: one\r\n"
         "To: not an address\r\nSubject: two\r\nSubject: three\r\n"},
        {"set a content field by name writes its canonical name",
         [](Header &h) { h.set("content-type", "TEXT/html; charset=utf-8"); },
         "From: Jim <jim@host.example>\r\nContent-Type: TEXT/html; charset=utf-8\r\nSubject: one\r\n"
         "To: a@host.example\r\nSubject: two\r\nSubject: three\r\n"},
        {"set by iterator keeps the line's own name", [](Header &h) { h.set(h.find("Content-Type"), "text/html"); },
         "From: Jim <jim@host.example>\r\nCONTENT-TYPE: text/html\r\nSubject: one\r\n"
         "To: a@host.example\r\nSubject: two\r\nSubject: three\r\n"},
        {"set leaves one line of the name where the first stood", [](Header &h) { h.set("Subject", "new"); },
         "From: Jim <jim@host.example>\r\nCONTENT-TYPE: text/plain\r\nSubject: new\r\nTo: a@host.example\r\n"},
        {"set with an empty text or name changes nothing",
         [](Header &h) { h.set("Subject", "").set("", "x").set("Subject", static_cast<const char *>(nullptr)); },
         "From: Jim <jim@host.example>\r\nCONTENT-TYPE: text/plain\r\nSubject: one\r\n"
         "To: a@host.example\r\nSubject: two\r\nSubject: three\r\n"},
        {"append and prepend, with an empty text and a name that cannot make a line",
         [](Header &h) { h.remove("Subject").append("Comments", "").prepend("X-First", "a").append("Bad Name", "x"); },
         "X-First: a\r\nFrom: Jim <jim@host.example>\r\nCONTENT-TYPE: text/plain\r\nTo: a@host.example\r\n"
         "Comments:\r\n"},
        {"a transfer encoding in capitals is written in lower case; an unknown one as text",
         [](Header &h)
         {
             // Clearing first takes out the parsed lines, so the expected text holds just what the
             // edit adds.
             h.clear();
             // append adds a second line of a name that is already there, where set would replace
             // the first.
             h.append("Content-Transfer-Encoding", "BASE64").append("Content-Transfer-Encoding", "uuencode");
         },
         "Content-Transfer-Encoding: base64\r\nContent-Transfer-Encoding: uuencode\r\n"},
        {"UTF-8 in Subject becomes encoded words, in Comments it stays raw",
         [](Header &h)
         {
             h.clear();
             h.append("Subject", "K\xc3\xb6ln").append("Comments", "K\xc3\xb6ln");
         },
         "Subject: =?utf-8?q?K=C3=B6ln?=\r\nComments: K\xc3\xb6ln\r\n"},
        {"adjacent encoded words in a Subject join into one word, in Q and in B",
         [](Header &h)
         {
             h.clear();
             // The blank between two encoded words vanishes, while the one before the plain word
             // stays. The joined Subject is pure ASCII and needs no encoded word any more; X-Town
             // still holds a non-ASCII letter, so its two words, of different charsets and on two
             // lines, come out as one utf-8 word.
             h.append("Subject", "=?utf-8?q?Sonnen?= =?utf-8?q?schein?= heute")
                 .append("X-Town", "=?utf-8?b?S8O2?=\r\n =?iso-8859-1?q?ln?=");
         },
         "Subject: Sonnenschein heute\r\nX-Town: =?utf-8?q?K=C3=B6ln?=\r\n"},
        {"blanks inside a quoted parameter value are kept, every one of them",
         [](Header &h)
         {
             h.clear();
             h.append("Content-Disposition", "attachment; filename=\"  two  blanks .txt \"")
                 .set("Content-Type", "text/plain; name=\"a  b\"");
         },
         "Content-Disposition: attachment; filename=\"  two  blanks .txt \"\r\n"
         "Content-Type: text/plain; name=\"a  b\"\r\n"},
        {"a set by a name that no line has appends",
         [](Header &h)
         {
             h.clear();
             // The doubled comma makes an empty list element, which is gone when the list is
             // written.
             h.set("Sender", "Jim <jim@host.example>").set("From", "a@host.example,, b@host.example");
         },
         "Sender: Jim <jim@host.example>\r\nFrom: a@host.example, b@host.example\r\n"},
    };
    for (const Case &c : cases)
    {
        // Each case parses the message again, so no edit leaks into the next case.
        Object object(message.data(), message.size());
        c.edit(object.header);
        EXPECT_EQ(lines(object.header), c.header) << c.name;
    }
}

TEST(HeaderEditing, LongValuesFold)
{
    std::string word(90, 'w');
    Header header;
    // A word of 90 characters fits on no line of 78 and a plain word cannot be split, so it gets a
    // continuation line to itself and stays too long.
    header.append("Comments", ("short " + word + " tail").c_str());
    EXPECT_EQ(lines(header), "Comments: short\r\n " + word + "\r\n tail\r\n");
    header.clear();
    // In a Subject the same word can be cut into several encoded words, so here each line does
    // keep to the limit.
    header.append("Subject", word.c_str());
    std::string subject = lines(header);
    EXPECT_NE(subject.find("=?utf-8?q?"), std::string::npos) << subject;
    // Measures each line from its start to its CRLF, the line end not counted; start then moves
    // past those two bytes.
    for (size_t start = 0, end; (end = subject.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 78u) << subject;
}

TEST(HeaderEditing, StructuredFields)
{
    Object object(message.data(), message.size());
    Header &header = object.header;
    // Index 1 is the parsed CONTENT-TYPE line: a typed set replaces it in place and writes the
    // canonical name.
    header.set(ContentType("multipart/mixed; boundary=x", 27, true));
    EXPECT_EQ(header.lines[1].string(), "Content-Type: multipart/mixed; boundary=x\r\n");
    header.prepend("Resent-From", Mailboxes("r@host.example", 14, true));
    EXPECT_EQ(header.lines.front().string(), "Resent-From: r@host.example\r\n");
    header.set(header.find("Resent-From"), Mailboxes("s@host.example", 14, true));
    EXPECT_EQ(header.lines.front().string(), "Resent-From: s@host.example\r\n");
    // The message has no line of this name, so set appends one and it is found at the back.
    header.set(ContentTransferEncoding(ContentTransferEncoding::Base64));
    EXPECT_EQ(header.lines.back().string(), "Content-Transfer-Encoding: base64\r\n");
    // Added lines are lines like the parsed ones: they are found and written back.
    EXPECT_EQ(header.get("resent-from").string(), "s@host.example");
    EXPECT_TRUE(header.valid());
}

// Address lines that a plain peer cannot take as they are are written by their address types.
TEST(HeaderEditing, AddressLinesForPlainPeers)
{
    // The literal is cut after \xbc because the c that follows is a hex digit and would be read as
    // part of the escape.
    std::string text = "From: J\xc3\xb6rg <jorg@b\xc3\xbc"
                       "cher.example>\r\n"
                       "To: team: a@x.example;\r\n\r\nbody\r\n";
    Object object(text.data(), text.size());
    // For a plain peer the display name becomes an encoded word and the domain its xn-- form. The
    // To line is ASCII already, so its group syntax comes out as it stands.
    EXPECT_EQ(written(object, Capabilities::standard()),
              "From: =?utf-8?q?J=C3=B6rg?= <jorg@xn--bcher-kva.example>\r\nTo: team: a@x.example;\r\n\r\nbody\r\n");
    EXPECT_EQ(written(object, Capabilities::utf8()), text);
    EXPECT_TRUE(object.header.valid());
}

} // namespace
