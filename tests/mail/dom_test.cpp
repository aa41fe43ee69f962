// The DOM of a message's HTML: inlining the page's style sheets (signed afterwards and verified by dkimpy), the link
// and image walks with conditional comments, the charset the HTML is read in, and writing the DOM back.
#include "html/attribute.h"
#include "mail/probe.h"
#include "mime/canonicalization.h"
#include "mime/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Norvander;
using MailTest::peer;
using MailTest::Probe;
using MailTest::published;
using MailTest::testKey;
using MailTest::written;

namespace
{

/// dkimpy's verdicts on the signatures of each message, with the test key published as test._domainkey.example.com;
/// for each message its lines and "--".
std::string verified(const std::vector<std::string> &messages)
{
    // The peer gets the mode first and then the DNS records as further arguments, while the
    // messages go in on its input.
    std::vector<std::string> arguments = {"verifyeach"};
    for (const std::string &record : published({{"example.com", "test"}}))
        arguments.push_back(record);
    // A NUL ends each message on the peer's input, so messages may hold blank lines and "--"
    // without being split. A message with a NUL of its own would be cut in two.
    std::string input;
    for (const std::string &message : messages)
        input += message + '\0';
    return peer(arguments, input);
}

// Domain and selector must be the pair that verified() publishes, example.com and test. With
// another pair dkimpy would look up a record that is not among those given to it.
Mail::ExtDkimKey dkimKey()
{
    return Mail::ExtDkimKey(testKey("example.com", "test"), {}, 0, 1, false, Mime::Canonicalization("relaxed/relaxed"));
}

// Puts html unencoded behind a fixed header. No transfer encoding is declared, so bytes above 127
// reach the parser as the test wrote them, and type is free to be malformed.
std::string htmlMessage(const std::string &html, const char *type = "text/html; charset=utf-8")
{
    return std::string("From: alice@example.com\r\nTo: bob@example.net\r\nSubject: page\r\nContent-Type: ") + type +
           "\r\n\r\n" + html;
}

/// The style attribute of the element whose id is "t", or "-" when it has none.
std::string styleOfTarget(const std::string &html)
{
    // The search runs on text, not on a DOM, so the id must be written exactly as id="t". From
    // there it goes back to the tag's '<' and on to the next '>'. For <p id="t" class="x"
    // style="color:blue;"> it returns color:blue;
    size_t at = html.find("id=\"t\"");
    // A lost target gets an answer of its own. Were it "-", the rows that expect no style would
    // pass although the element is gone.
    if (at == std::string::npos) return "no target";
    size_t start = html.rfind('<', at), end = html.find('>', at);
    std::string tag = html.substr(start, end - start);
    size_t style = tag.find("style=\"");
    if (style == std::string::npos) return "-";
    // Seven is the length of style=" so that the result begins at the value and ends before its
    // closing quote.
    style += 7;
    return tag.substr(style, tag.find('"', style) - style);
}

struct Inlined
{
    const char *what;
    const char *sheet;
    const char *element; // the target's tag with id="t"
    const char *style;   // its style attribute afterwards, "-" for none
};

TEST(Inlinize, TheRulesOfOneElement)
{
    // Expected styles are in the form inlinize() writes: no spaces, a semicolon after each
    // property, and names sorted. In the first row p.x outranks p because a class counts more than
    // an element name. In the last row the sheet text itself closes the first style element and
    // opens a second; #t wins the color over the later p rule, and the margin, which nothing
    // contests, is added to it.
    const Inlined cases[] = {
        {"a class beats the element name", "p {color: red} p.x {color: blue}", "<p id=\"t\" class=\"x\">",
         "color:blue;"},
        {"importance beats specificity", "p {color: red !important} p.x {color: blue}", "<p id=\"t\" class=\"x\">",
         "color:red!important;"},
        {"equal specificity: the later rule", "p {color: red} p {color: blue}", "<p id=\"t\">", "color:blue;"},
        {"the element's own style beats a rule", "p {color: red}", "<p id=\"t\" style=\"color: green\">",
         "color:green;"},
        {"but not an important one", "p {color: red !important}", "<p id=\"t\" style=\"color: green\">",
         "color:red!important;"},
        {"the universal selector changes nothing", "* {margin: 0}", "<p id=\"t\">", "-"},
        {"a weaker longhand yields to the shorthand", "p.x {padding: 0} p {padding-left: 5px}",
         "<p id=\"t\" class=\"x\">", "padding:0;"},
        {"an own shorthand beats a rule's longhand", "p {padding-top: 2px}", "<p id=\"t\" style=\"padding:1px\">",
         "padding:1px;"},
        {"a media block is never inlined", "@media screen { p {color: red} }", "<p id=\"t\">", "-"},
        {"properties in byte order", "p {color: red; background: white}", "<p id=\"t\">",
         "background:white;color:red;"},
        {"an id and a second style element", "#t {color: red}</style><style>p {color: blue; margin: 1px}",
         "<p id=\"t\">", "color:red;margin:1px;"},
    };
    std::vector<std::string> signedMessages;
    std::string expected;
    for (const Inlined &c : cases)
    {
        std::string text = htmlMessage(std::string("<html><head><style>") + c.sheet + "</style></head><body><div>" +
                                       c.element + "text</p></div></body></html>");
        Mime::Object tree(text.data(), text.size());
        Probe message(&tree);
        // The key has to be there before object(), which signs the page as it stands. The message
        // is then Clean, and the Changed state checked further down can come from inlinize()
        // alone.
        message.addDkimKey(dkimKey());
        message.object();
        ASSERT_EQ(message.signState, Mail::Message::Clean) << c.what;

        // True and Changed are expected of each row, also of those where the target ends up
        // without a style attribute. The answer therefore does not tell whether a rule matched.
        EXPECT_TRUE(message.inlinize()) << c.what;
        EXPECT_EQ(message.signState, Mail::Message::Changed) << c.what;
        // This second object() signs the inlined page. The text is taken here because it is what
        // dkimpy verifies after the loop.
        std::string out = written(*message.object());
        std::string html = message.html();
        EXPECT_EQ(styleOfTarget(html), c.style) << c.what << "\n" << html;
        EXPECT_NE(html.find(std::string("<style>") + c.sheet), std::string::npos) << c.what << ": style elements stay";
        // The signature from before the inlining must have been replaced. If it had stayed beside
        // the new one, the count would be 2 and the old one would cover a body that no longer
        // exists.
        EXPECT_EQ(tree.header.all("dkim-signature").size(), 1u) << c.what;
        signedMessages.push_back(out);
        // Each message adds one block to the expected answer, in the order of signedMessages, so
        // that a single run of the peer can check them all after the loop.
        expected += "example.com test True\n--\n";
    }
    // one signature over each inlined page, and it holds
    EXPECT_EQ(verified(signedMessages), expected);
}

// A message without an HTML part makes all three calls answer false. Comparing the written text
// before and after shows that they also leave no trace in the part, which the answers alone would
// not prove.
TEST(Inlinize, WithoutHtmlNothingChanges)
{
    std::string text = "Content-Type: text/plain\r\n\r\nplain\r\n";
    Mime::Object tree(text.data(), text.size());
    Probe message(&tree);
    std::string before = written(tree);
    EXPECT_FALSE(message.inlinize());
    EXPECT_FALSE(message.createDom());
    EXPECT_FALSE(message.hyperlinks([](Html::Dom::Node &) {}));
    EXPECT_EQ(message.signState, Mail::Message::Clean);
    EXPECT_EQ(written(tree), before);
}

TEST(Walks, LinksInConditionalCommentsAndImagesOutsideComments)
{
    // The page has a link in plain markup, one in a conditional comment and one in an ordinary
    // comment, then an image inside a link, one at the top level and one in a conditional comment.
    // Each walk must pick its own subset.
    const std::string page = "<html><body><a href=\"http://a.example/\">a<img src=\"in-link.png\"></a>"
                             "<!--[if mso]><table><tr><td><a href=\"http://mso.example/\">m</a></td></tr></table>"
                             "<![endif]-->"
                             "<!-- <a href=\"http://plain.example/\">p</a> -->"
                             "<img src=\"top.png\"><!--[if gte mso 9]><img src=\"mso.png\"><![endif]-->"
                             "</body></html>";
    std::string text = htmlMessage(page);
    Mime::Object tree(text.data(), text.size());
    Probe message(&tree);

    std::vector<std::string> links, images;
    EXPECT_TRUE(message.hyperlinks(
        [&links](Html::Dom::Node &node)
        {
            // The attribute object writes through to the node: assigning to href changes the DOM.
            // The old value is recorded first, so links holds the addresses without "?tracked".
            Html::Dom::Attribute href(node, "href");
            links.push_back(href.value());
            href = std::string(href.value()) + "?tracked";
        }));
    EXPECT_EQ(links, (std::vector<std::string>{"http://a.example/", "http://mso.example/"}))
        << "the plain comment is not searched";
    // The callback's edits are so far in the DOM alone. This check must come before html(), which
    // writes the DOM back and sets domSynced again.
    EXPECT_FALSE(message.domSynced);
    EXPECT_TRUE(message.images([&images](Html::Dom::Node &node)
                               { images.push_back(Html::Dom::Attribute(node, "src").value()); }));
    EXPECT_EQ(images, (std::vector<std::string>{"in-link.png", "top.png"})) << "comments are not entered";

    std::string html = message.html();
    EXPECT_TRUE(message.domSynced);
    // The edits must show in both places the link walk entered, the body and the text of the mso
    // comment, while the address in the ordinary comment keeps its old form.
    EXPECT_NE(html.find("<a href=\"http://a.example/?tracked\">"), std::string::npos) << html;
    EXPECT_NE(html.find("<!--[if mso]><table><tr><td><a href=\"http://mso.example/?tracked\">m</a></td></tr></table>"
                        "\n<![endif]-->"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<!-- <a href=\"http://plain.example/\">p</a> -->"), std::string::npos) << html;
    // every conditional comment is read and written back, which ends its HTML with a line break
    EXPECT_NE(html.find("<!--[if gte mso 9]><img src=\"mso.png\">\n<![endif]-->"), std::string::npos) << html;
    EXPECT_NE(written(tree).find("mso.example/?tracked"), std::string::npos) << "the part holds the DOM's text";
}

TEST(Walks, AnEditedDomIsSignedAgain)
{
    std::string text = htmlMessage("<p><a href=\"http://a.example/\">a</a></p>");
    Mime::Object tree(text.data(), text.size());
    Probe message(&tree);
    message.addDkimKey(dkimKey());
    // Signs the unedited page first, so that the single signature counted below can only be one
    // that replaced another.
    message.object();
    // a walk alone marks nothing changed; writing its DOM back into the part does
    message.nodes(
        [](Html::Dom::Node &node)
        {
            // The walk also hands over nodes that are not elements, such as the text "a", and
            // those cannot carry attributes.
            if (node.node()->type == XML_ELEMENT_NODE) node.attribute("data-seen", "1");
            return true;
        });
    // No html() comes between the walk and this call, so object() itself has to write the edited
    // DOM into the part before it signs. In the other order dkimpy would report a body that does
    // not match.
    std::string out = written(*message.object());
    EXPECT_NE(out.find("data-seen"), std::string::npos) << out;
    EXPECT_EQ(tree.header.all("dkim-signature").size(), 1u);
    EXPECT_EQ(verified({out}), "example.com test True\n--\n") << out;

    // a setter drops the DOM and its edits
    message.nodes([](Html::Dom::Node &) { return true; });
    // The 10 is the length of <p>new</p>. The text must come back exactly so, which also shows
    // that it did not pass through the parser and gain html and body elements.
    message.html("<p>new</p>", 10, false);
    EXPECT_EQ(message.dom, nullptr);
    EXPECT_TRUE(message.domSynced);
    EXPECT_STREQ(message.html(), "<p>new</p>");
}

TEST(CreateDom, TheCharsetOfTheHtmlPart)
{
    // The expected text uses entity names because they show which characters the parser read. The
    // byte e9 is one Latin-1 letter, &eacute;, and so are c3 a9 when read as UTF-8; read as
    // Latin-1 these two bytes become &Atilde;&copy;.
    struct Case
    {
        const char *what;
        const char *type;
        std::string body;
        const char *expected;
    } cases[] = {
        {"no charset parameter: the parser's Latin-1", "text/html", "<p>caf\xe9</p>", "caf&eacute;"},
        {"no charset parameter: the parser follows the page's own", "text/html",
         "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><p>caf\xc3\xa9</p>",
         "caf&eacute;"},
        {"a declared charset", "text/html; charset=iso-8859-1", "<p>caf\xe9</p>", "caf&eacute;"},
        {"an unreadable type: Latin-1", "text/html/x", "<p>caf\xe9</p>", "caf&eacute;"},
        {"an unreadable type reads UTF-8 bytes as Latin-1", "text/html/x", "<p>caf\xc3\xa9</p>", "caf&Atilde;&copy;"},
    };
    for (const Case &c : cases)
    {
        std::string text = htmlMessage(c.body, c.type);
        Mime::Object tree(text.data(), text.size());
        Probe message(&tree);
        // a type that does not parse is no HTML to the indexing; the part is pointed at as if it had changed since
        if (message.htmlPart == nullptr) message.htmlPart = message.textPart;
        // The check on the next lines uses message.dom, so a failed createDom() has to end the
        // test here.
        ASSERT_TRUE(message.createDom()) << c.what;
        // A DOM just built from the part agrees with it, so there is nothing to write back.
        EXPECT_TRUE(message.domSynced) << c.what;
        EXPECT_NE(message.dom->html(false).find(c.expected), std::string::npos)
            << c.what << ": " << message.dom->html(false);
    }
}

} // namespace
