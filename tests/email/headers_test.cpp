// Header edits of a record applied to real messages, written out and read back by python3's email package.
#include "email/headers.h"
#include "foundation/filter/child.h"
#include "foundation/filter/string.h"
#include "foundation/json/value.h"
#include "mime/capabilities.h"
#include "mime/header.h"
#include "mime/object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using Norvander::JSON::parse;
using Norvander::JSON::Value;

namespace
{
// Holds what the edits need to meet: a repeated field, the same name in two spellings, folded
// address and subject lines, and an encoded word.
const char *const original = "Received: from relay.example.org by mx.example.net; Mon, 4 May 2026 10:00:00 +0000\r\n"
                             "Received: from client by relay.example.org; Mon, 4 May 2026 09:59:59 +0000\r\n"
                             "From: Alice <alice@example.com>\r\n"
                             "To: Bob <bob@example.net>,\r\n Carol <carol@example.net>\r\n"
                             "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?= from\r\n the folded line\r\n"
                             "X-Old: one\r\n"
                             "x-old: two\r\n"
                             "Content-Type: text/plain\r\n"
                             "\r\n"
                             "Hello\r\n";

// Serializes header and body into a string. Both the edited messages and the untouched baseline
// pass through here, so differences between them come from the edits and not from the writer.
std::string written(const Norvander::Mime::Object &object)
{
    std::string text;
    Norvander::Filter::String sink(&text);
    object.encode(Norvander::Mime::Capabilities::standard(), &sink, false);
    return text;
}

/// The message with the edits applied, as written for a 7-bit peer.
std::string edited(const char *headers)
{
    // The parsed object works on this copy, which has to live until the message has been written
    // out.
    std::string text = original;
    Norvander::Mime::Object object(text.data(), text.size());
    Value value = parse(headers);
    Email::Headers(value).apply(object.header);
    return written(object);
}

// Returns the script's listing of the message, so the expectations rest on a second, independent
// parser rather than on the one that wrote the fields.
std::string readBack(const std::string &message)
{
    Child::Output output =
        Child::run({"/usr/bin/python3", KESTROM_SOURCE_DIR "/tests/email/emailpeer.py", "headers"}, message);
    // A failed script throws with its own output; otherwise its error text would show up as a
    // confusing mismatch of header lines.
    if (output.status != 0) throw std::runtime_error("emailpeer.py failed: " + output.text);
    return output.text;
}
} // namespace

TEST(Headers, EditsInTheirOrderReadBackByPython)
{
    // The members stand in a different order from the one they take effect in. "remove" is last
    // here, yet the added "X-Old: three" survives while both old ones are gone, so removal comes
    // before adding. Likewise X-New, from "replace", ends up ahead of the added fields, and those
    // ahead of the appended ones.
    std::string message = edited(R"({
        "append": {"X-Note": ["appended", 42, "twice"]},
        "add": {"X-Old": "three", "Cc": ["dave@example.org", 7, "Eve <eve@example.org>"]},
        "update": {"X-Missing": "never", "From": "Frank <frank@example.com>"},
        "replace": {"Subject": ["first", "Grüße again, and a subject long enough to be folded by the header writer"],
                    "To": "Dave <dave@example.org>, =?utf-8?q?J=C3=B6rg?= <joerg@example.org>",
                    "X-New": "replaced into nothing"},
        "prepend": {"X-First": "1", "X-Second": "2"},
        "remove": ["X-OLD", null, 5, "received"],
        "unknown": {"X-Nope": "x"}
    })");
    // Each prepended field goes to the very top, so X-Second ends above X-First. Of the two texts
    // for Subject the last one stays. Replacing a missing field creates it (X-New), updating one
    // does not (X-Missing). Numbers and null inside the arrays are skipped, and "X-OLD" and
    // "received" match in any case.
    EXPECT_EQ(readBack(message), "X-Second: 2\n"
                                 "X-First: 1\n"
                                 "From: [frank@example.com]\n"
                                 "To: [dave@example.org, joerg@example.org]\n"
                                 "Subject: Grüße again, and a subject long enough to be folded by the header writer\n"
                                 "Content-Type: text/plain\n"
                                 "X-New: replaced into nothing\n"
                                 "X-Old: three\n"
                                 "Cc: [dave@example.org]\n"
                                 "Cc: [eve@example.org]\n"
                                 "X-Note: appended\n"
                                 "X-Note: twice\n"
                                 "body: 'Hello\\r\\n'\n")
        << message;
    // Measures each line from the previous line feed to its CRLF. The first line has none before
    // it, so its length is `at` itself: 11 for "X-Second: 2". The next CRLF is at 23 and the line
    // feed before it at 12, which gives 23 - 12 - 1 = 10 for "X-First: 1".
    for (size_t at = 0; (at = message.find("\r\n", at)) != std::string::npos; at += 2)
        EXPECT_LE(message.rfind("\n", at - 1) == std::string::npos ? at : at - message.rfind("\n", at - 1) - 1, 78u)
            << "every line folded to the preferred length:\n"
            << message;
}

TEST(Headers, ShapesThatAreIgnored)
{
    // The baseline is the message as written back, not the literal text, because the writer may
    // fold lines differently from the original.
    const std::string unchanged = written(Norvander::Mime::Object(original, strlen(original)));
    // In order: records that are not objects, edits of the wrong type, values that are not texts,
    // and edits of fields the message lacks. "remove" takes an array only, so the object naming
    // X-Old leaves both of those fields in place.
    const char *const shapes[] = {
        R"(["X-A", "1"])",
        R"("remove")",
        "null",
        R"({"prepend": "X-A: 1", "replace": ["X-A", "1"], "update": 3, "add": null, "append": true, "remove": 1})",
        R"({"append": {"X-A": {"text": "1"}, "X-B": [[], {}, null, 2.5, false]}, "remove": {"X-Old": true}})",
        R"({"update": {"X-Missing": "not there"}, "remove": ["X-Nothing"]})",
        // nothing here is a field name
        R"({"append": {"": "empty", "X-A: 1\r\nX-B": "2", "X A": "blank", "X-\u00e4": "8-bit", "X-\u0001": "control"}})",
    };
    for (const char *shape : shapes)
        EXPECT_EQ(edited(shape), unchanged) << shape;
}

TEST(Headers, ALineBreakInAnEditStaysInsideItsField)
{
    // whoever wrote the record cannot slip in a field of their own
    std::string message = edited(R"({
        "append": {"X-Note": "first\r\nBcc: hidden@example.org"},
        "replace": {"Subject": "one\nTo: other@example.org"},
        "prepend": {"X-Top": "a\r\n\r\nbody text"}
    })");
    // Each run of line breaks in a value comes out as one blank: "a\r\n\r\nbody text" reads "a
    // body text", so it cannot end the header early. A bare line feed is treated the same way, and
    // the To field still lists its two original recipients.
    EXPECT_EQ(readBack(message), "X-Top: a body text\n"
                                 "Received: from relay.example.org by mx.example.net; Mon, 4 May 2026 10:00:00 +0000\n"
                                 "Received: from client by relay.example.org; Mon, 4 May 2026 09:59:59 +0000\n"
                                 "From: [alice@example.com]\n"
                                 "To: [bob@example.net, carol@example.net]\n"
                                 "Subject: one To: other@example.org\n"
                                 "X-Old: one\n"
                                 "x-old: two\n"
                                 "Content-Type: text/plain\n"
                                 "X-Note: first Bcc: hidden@example.org\n"
                                 "body: 'Hello\\r\\n'\n")
        << message;
}

TEST(Headers, SplitVisitsStringsInMemberAndArrayOrder)
{
    // Copies the names and texts, so the comparison does not depend on how long the callback's
    // pointers stay valid.
    std::vector<std::pair<std::string, std::string>> seen;
    Email::Headers::split(parse(R"({"b": "1", "a": ["2", 3, null, "4"], "c": 5, "d": {"e": "6"}})"),
                          [&](const char *name, const char *text) { seen.emplace_back(name, text); });
    // "b" comes before "a" because members keep the order of the text and are not sorted. An array
    // repeats its name for each string; numbers, null and the nested object bring no call.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"b", "1"}, {"a", "2"}, {"a", "4"}}));
    // A record that is not an object must never reach the callback, so any call is a failure.
    Email::Headers::split(parse(R"(["a", "b"])"), [&](const char *, const char *) { ADD_FAILURE(); });
}
