// Personalisation of a message's MIME text from its record's "data", with real templates.
#include "email/personalized.h"

#include "email/message.h"
#include "message.h"
#include "mime/object.h"

#include <gtest/gtest.h>

#include <string>

using EmailTest::configuration;
using EmailTest::Recorder;

namespace
{

// Checks how the templates in a message's MIME text are rendered from the "data" of its JSON
// record, and what stays untouched when that data is missing or a template fails. A test builds a
// record string, hands it with a MIME text to the fixture, which creates the message, parses the
// text and runs the initialisation, then compares the resulting headers and bodies. The fixture
// keeps an initialisation failure as a string, so the partly rendered object can still be
// inspected. One test bypasses the fixture because it expects the parse itself to throw.
const char *const plain = "From: Sender <sender@example.com>\r\n"
                          "To: {$recipient}\r\n"
                          "Subject: Hello {$name}\r\n"
                          "Message-ID: <one@example.com>\r\n"
                          "Content-Type: text/plain\r\n"
                          "\r\n"
                          "Dear {$name}\r\n";

// Carries two To lines and a Cc line on purpose: both To lines must be rendered, while the
// template in Cc must survive as written. The failing cases below cut pieces out of this text by
// searching for "<p>", "</p>", "Dear" and ".k}", so changing those markers breaks them.
const char *const full = "From: {$name} <{$user}@example.com>\r\n"
                         "To: {$name} <{$recipient}>\r\n"
                         "To: copy-{$user}@example.org\r\n"
                         "Cc: {$name} <cc@example.com>\r\n"
                         "Subject: Hello {$name}\r\n"
                         "List-Unsubscribe: <https://example.com/u?{$id}>\r\n"
                         "Message-ID: <two@example.com>\r\n"
                         "Content-Type: multipart/alternative; boundary=b\r\n"
                         "\r\n"
                         "--b\r\n"
                         "Content-Type: text/plain\r\n"
                         "\r\n"
                         "Dear {$name}, {$list|count} {$map.k}\r\n"
                         "--b\r\n"
                         "Content-Type: text/html\r\n"
                         "\r\n"
                         "<p>{$name}{if $off}!{/if}{if $text}?{/if}</p>\r\n"
                         "--b--\r\n";

// Holds all that one personalisation needs. Members are destroyed in reverse order, so the
// recorder given to the message outlives the fixture's hold on it.
struct Personalised
{
    Personalised(const std::string &record, std::string text)
    {
        message = EmailTest::message(recorder, *configuration(), record.c_str());
        mime = std::make_unique<Email::Personalized>(std::move(text));
        // Only initialisation is guarded; a parse error from the constructor above escapes to the
        // test. An empty error therefore means that initialisation finished without a
        // runtime_error.
        try
        {
            mime->initialize(message);
        }
        catch (const std::runtime_error &failure)
        {
            error = failure.what();
        }
    }

    /// Every line of that name, as written, joined by "|".
    std::string header(const char *name) const
    {
        std::string joined;
        for (const auto &value : mime->object()->header.all(name))
            joined += (joined.empty() ? "" : "|") + value.string();
        return joined;
    }
    // "(none)" tells a missing part from one that is present but empty.
    std::string html() const { return mime->html() == nullptr ? "(none)" : mime->html(); }
    std::string text() const { return mime->text() == nullptr ? "(none)" : mime->text(); }

    Recorder recorder;
    std::shared_ptr<Email::Message> message;
    std::unique_ptr<Email::Personalized> mime;
    std::string error;
};

// Members without the enclosing braces, so that record() can add more after them.
const char *const addresses = R"("envelope": "bounce@example.com", "recipient": "ann@example.net")";

std::string record(const std::string &members)
{
    // The comma is written only when members follow: an empty argument gives a valid object with
    // just the two addresses.
    return std::string("{") + addresses + (members.empty() ? "" : ", " + members) + "}";
}

} // namespace

TEST(EmailPersonalized, DataThatIsNoObjectChangesNothing)
{
    // The empty string stands for a record with no "data" member at all.
    for (const char *data : {"", R"("data": "text")", R"("data": 12)", R"("data": [1, 2])", R"("data": null)"})
    {
        SCOPED_TRACE(data);
        Personalised made(record(data), plain);
        EXPECT_EQ(made.error, "");
        // Even {$recipient} stays as written, although the record has a recipient: without a data
        // object nothing is rendered.
        EXPECT_EQ(made.mime->object()->str(true), plain);
    }
}

TEST(EmailPersonalized, EveryTemplateOfTheMessage)
{
    Personalised made(record(R"("data": {"name": "Ann", "user": "ann", "id": 7, "list": [1, 2, 3],
                                         "map": {"k": "v"}, "off": false, "text": "false"})"),
                      full);
    ASSERT_EQ(made.error, "");
    EXPECT_EQ(made.header("From"), "Ann <ann@example.com>");
    ASSERT_NE(made.mime->from(), nullptr);
    EXPECT_EQ(made.mime->from()->str(true), "Ann <ann@example.com>");
    EXPECT_EQ(made.header("To"), "Ann <ann@example.net>|copy-ann@example.org") << "each line";
    EXPECT_EQ(made.header("Cc"), "{$name} <cc@example.com>") << "not a template";
    EXPECT_EQ(made.header("Subject"), "Hello Ann");
    EXPECT_EQ(made.mime->subject(), "Hello Ann");
    EXPECT_EQ(made.header("List-Unsubscribe"), "<https://example.com/u?7>");
    // JSON types kept: a list counts its members, a map has members, a false boolean is false but the text "false"
    // is not
    EXPECT_EQ(made.text(), "Dear Ann, 3 v\r\n");
    // The boolean false drops the "!", while the non-empty string "false" counts as true and
    // leaves the "?".
    EXPECT_EQ(made.html(), "<p>Ann?</p>\r\n");
}

TEST(EmailPersonalized, DataHidesTheEnvelopeAndTheRecipient)
{
    const char *text = "From: a@example.com\r\nTo: {$recipient}\r\nMessage-ID: <x@y>\r\n\r\n[{$envelope}]\r\n";
    Personalised own(record(R"("data": {})"), text);
    EXPECT_EQ(own.header("To"), "ann@example.net");
    EXPECT_EQ(own.text(), "[bounce@example.com]\r\n");
    Personalised hidden(record(R"("data": {"recipient": "data@example.org", "envelope": null})"), text);
    EXPECT_EQ(hidden.header("To"), "data@example.org");
    EXPECT_EQ(hidden.text(), "[]\r\n");
    // an envelope that is no string gives no variable
    Personalised none(R"({"envelope": 5, "recipient": "ann@example.net", "data": {}})", text);
    EXPECT_EQ(none.text(), "[]\r\n");
}

TEST(EmailPersonalized, LetterCase)
{
    // "{$x}" renders to "{$X}": the same but for case, which leaves address lines and changes the rest
    const char *text = "From: {$x}\r\nTo: {$x}\r\nSubject: {$x}\r\nMessage-ID: <x@y>\r\n"
                       "Content-Type: text/html\r\n\r\n{$x}";
    // The value looks like a template itself, but it is inserted as text and not rendered a second
    // time.
    Personalised made(record(R"("data": {"x": "{$X}"})"), text);
    EXPECT_EQ(made.error, "");
    EXPECT_EQ(made.header("From"), "{$x}");
    EXPECT_EQ(made.header("To"), "{$x}");
    EXPECT_EQ(made.header("Subject"), "{$X}");
    EXPECT_EQ(made.html(), "{$X}");
}

TEST(EmailPersonalized, FailingStepsWithAndWithoutForce)
{
    struct Case
    {
        const char *what;
        const char *header; // replaces the line of its name in `full`, or adds it
        const char *body;   // replaces the HTML (or with `text` the plain text) when set
        const char *error;
        bool text = false;
    };
    // In the second case the template does compile, but renders to "Ann", which has no address.
    // The failure then comes from reading the result as a mailbox.
    const Case cases[] = {
        {"sender does not compile", "From: {if}", nullptr, "Personalization of from address failed"},
        {"sender is no mailbox", "From: {$name}", nullptr, "Personalization of from address failed"},
        {"subject", "Subject: {$name|nosuchmodifier:}", nullptr, "Personalization of subject failed"},
        {"a to line", "To: {1 / 0}", nullptr, "Personalization of to address failed"},
        {"list-unsubscribe", "List-Unsubscribe: {if}", nullptr, "Personalization of list-unsubscribe address failed"},
        {"html", nullptr, "<p>{if}</p>", "Personalization of html failed"},
        {"text", nullptr, "Dear {if}", "Personalization of text failed", true},
    };
    for (const Case &c : cases)
    {
        std::string text = full;
        if (c.header != nullptr)
        {
            // Keeps the colon, so "To: {1 / 0}" gives "To:". The search takes the first such line,
            // which leaves the copy-{$user} line as it was.
            std::string name = std::string(c.header).substr(0, std::string(c.header).find(':') + 1);
            size_t at = text.find(name + " ");
            text.replace(at, text.find("\r\n", at) - at, c.header);
        }
        // The 4 is the length of "</p>", so the closing tag is replaced too and the line break
        // after it stays.
        if (c.body != nullptr && !c.text)
            text.replace(text.find("<p>"), text.find("</p>") + 4 - text.find("<p>"), c.body);
        if (c.body != nullptr && c.text)
            text.replace(text.find("Dear"), text.find(".k}") + 3 - text.find("Dear"), c.body);
        // The forcing entry ends in a comma because "data" follows it. Its value is the string
        // "false", which still has to count as force.
        for (const char *force : {"", R"("force": "false", )"})
        {
            SCOPED_TRACE(std::string(c.what) + (*force ? " with force" : ""));
            // The data has no list, map, off or text: the count renders as 0, {$map.k} as nothing,
            // and both conditions in the HTML drop out.
            Personalised made(record(std::string(force) + R"("data": {"name": "Ann", "user": "ann", "id": 7})"), text);
            if (*force == '\0')
            {
                // Without force only the message of the failure is compared; the state of the
                // parts is not checked.
                EXPECT_EQ(made.error, c.error);
                continue;
            }
            EXPECT_EQ(made.error, "");
            // the steps that work still ran
            EXPECT_EQ(made.text(), c.text ? "Dear {if}\r\n" : "Dear Ann, 0 \r\n");
            if (!c.text)
            {
                // With force, the failing part keeps its template source while the other parts are
                // rendered.
                EXPECT_EQ(made.html(), std::string(c.what) == "html" ? "<p>{if}</p>\r\n" : "<p>Ann</p>\r\n");
            }
            EXPECT_EQ(made.header("Cc"), "{$name} <cc@example.com>");
            if (std::string(c.what) != "a to line")
                EXPECT_EQ(made.header("To"), "Ann <ann@example.net>|copy-ann@example.org");
            else
                EXPECT_EQ(made.header("To"), "{1 / 0}|copy-ann@example.org") << "the other line is still done";
        }
    }
}

TEST(EmailPersonalized, LineBreaksInDataAddNoHeaderLine)
{
    // forced: the sender with that name is no mailbox, the other lines still render it
    Personalised made(record(R"("force": true, "data": {"name": "Ann\r\nBcc: spy@example.org\r\nX-Injected: yes"})"),
                      full);
    ASSERT_EQ(made.error, "");
    std::string written = made.mime->object()->str(true);
    // The 2 keeps the line end of the last header and leaves out the empty line before the body.
    std::string header = written.substr(0, written.find("\r\n\r\n") + 2);
    // The leading "\n" limits the match to the start of a line, since "Bcc:" does legitimately
    // appear inside the Subject.
    for (const char *name : {"\nBcc:", "\nX-Injected:", "\r\n\r\n"})
        EXPECT_EQ(header.find(name), std::string::npos) << name << " in\n" << header;
    // A CR LF pair in the value ends up as one space, which keeps the whole name on the Subject
    // line.
    EXPECT_NE(header.find("Subject: Hello Ann Bcc: spy@example.org X-Injected: yes"), std::string::npos) << header;
}

TEST(EmailPersonalized, ParseErrorsComeFromTheConstructor)
{
    // Built directly, as the constructor alone must throw on an empty text, before any message or
    // record is involved.
    EXPECT_THROW(Email::Personalized(std::string()), std::runtime_error);
}
