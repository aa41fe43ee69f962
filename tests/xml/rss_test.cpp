// The RSS reader and the tree helpers under it: the feed forms it takes and refuses, item images, escaped texts,
// and outside input kept out.
#include "dynamic/xml.h"
#include "fixtures/hostilexml.h"
#include "xml/node.h"
#include "xml/rss.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace Norvander;

namespace
{

std::string feed(const std::string &channel, const std::string &doctype = "")
{
    return "<?xml version=\"1.0\"?>" + doctype +
           "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\" "
           "xmlns:atom=\"http://www.w3.org/2005/Atom\"><channel>" +
           channel + "</channel></rss>";
}

// One line for the channel, one per item: title|link|description, then the item's image type|url|size.
std::string summary(const RSS::Document &document)
{
    std::string result = document.title + "|" + document.link + "|" + document.description;
    for (const RSS::Item &item : document.items)
        result += "\n" + item.title + "|" + item.link + "|" + item.description + "|" + item.image.type + "|" +
                  item.image.url + "|" + std::to_string(item.image.size);
    return result;
}

std::string read(const std::string &text)
{
    return summary(RSS::Document(text.data(), text.size()));
}

} // namespace

TEST(Rss, Feeds)
{
    const std::string jpeg = "<enclosure url=\"http://e.example/a.jpg\" type=\"image/jpeg\" length=\"12345\"/>";
    struct Case
    {
        const char *what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"channel and item fields",
         feed("<title>News</title><link>http://n.example/</link><description>All of it</description>"
              "<item><title>One</title><link>http://n.example/1</link><description>First</description></item>"
              "<item><title>Two</title></item>"),
         "News|http://n.example/|All of it\nOne|http://n.example/1|First|||0\nTwo|||||0"},
        {"a description that is all CDATA is empty; text around CDATA stays",
         feed("<item><description><![CDATA[<p>hi</p>]]></description></item>"
              "<item><description>before <![CDATA[x]]>after</description></item>"),
         "||\n|||||0\n||before after|||0"},
        {"an ampersand comes out escaped, however the feed wrote it",
         feed("<title>Fish &amp; Chips &#38; &lt;b&gt;</title>"), "Fish &amp; Chips &amp; &lt;b&gt;||"},
        {"markup inside a title gives its text", feed("<item><title>a <b>bold</b> <!--c-->move</title></item>"),
         "||\na bold move|||||0"},
        {"an Atom link after the channel's link replaces it; an item keeps its own",
         feed("<link>http://n.example/</link><atom:link href=\"http://n.example/rss\" rel=\"self\"/>"
              "<item><link>http://n.example/1</link><atom:link href=\"http://n.example/x\"/></item>"),
         "||\n|http://n.example/1||||0"},
        {"an enclosure image, then Media RSS content without a type: the later one",
         feed("<item>" + jpeg + "<media:content url=\"http://e.example/b.png\" fileSize=\"77\"/></item>"),
         "||\n||||http://e.example/b.png|77"},
        {"an audio enclosure only: no image",
         feed("<item><enclosure url=\"http://e.example/a.mp3\" type=\"audio/mpeg\" length=\"9\"/></item>"),
         "||\n|||||0"},
        {"a Media RSS group: video first, image second",
         feed("<item><media:group><media:content url=\"http://e.example/v.mp4\" type=\"video/mp4\"/>"
              "<media:content url=\"http://e.example/g.gif\" type=\"image/gif\"/>"
              "<media:content url=\"http://e.example/h.gif\" type=\"image/gif\"/></media:group></item>"),
         "||\n|||image/gif|http://e.example/g.gif|0"},
        {"an enclosure's length 12345", feed("<item>" + jpeg + "</item>"),
         "||\n|||image/jpeg|http://e.example/a.jpg|12345"},
        {"a length of 12 with letters after it",
         feed("<item><enclosure url=\"u\" type=\"image/png\" length=\"12kB\"/></item>"), "||\n|||image/png|u|12"},
        {"content in another namespace, or without one, is no Media RSS",
         feed("<item xmlns:m=\"http://search.yahoo.com/mrss\"><m:content url=\"u\"/><content url=\"v\"/></item>"),
         "||\n|||||0"},
        {"an enclosure without a type is no image", feed("<item><enclosure url=\"u\" length=\"x\"/></item>"),
         "||\n|||||0"},
        {"two channels: the first only",
         "<rss version=\"2.0\"><channel><title>A</title></channel><channel><title>B</title><item/></channel></rss>",
         "A||"},
        {"version 0.91", "<rss version=\"0.91\"><channel><title>Old</title></channel></rss>", "||"},
        {"no version", "<rss><channel><title>Old</title></channel></rss>", "||"},
        {"an Atom feed",
         "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>A</title><entry><title>E</title></entry></feed>", "||"},
        {"no channel", "<rss version=\"2.0\"><title>T</title></rss>", "||"},
        {"broken XML", "<rss version=\"2.0\"><channel><title>T</title></channel>", "||"},
        {"not XML at all", "just text", "||"},
        {"empty", "", "||"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        EXPECT_EQ(read(c.text), c.expected);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST(Rss, UnreadableSizesThrow)
{
    struct Case
    {
        const char *what;
        std::string image;
        bool outOfRange;
    } cases[] = {
        {"missing length", "<enclosure url=\"u\" type=\"image/png\"/>", false},
        {"empty length", "<enclosure url=\"u\" type=\"image/png\" length=\"\"/>", false},
        {"letters first", "<enclosure url=\"u\" type=\"image/png\" length=\"big\"/>", false},
        {"beyond unsigned long", "<enclosure url=\"u\" type=\"image/png\" length=\"99999999999999999999999\"/>", true},
        {"a Media RSS fileSize that is no number", "<media:content url=\"u\" fileSize=\"x\"/>", false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string text = feed("<item>" + c.image + "</item>");
        try
        {
            RSS::Document document(text.data(), text.size());
            ADD_FAILURE() << "no exception";
        }
        catch (const std::out_of_range &error)
        {
            EXPECT_TRUE(c.outOfRange);
            EXPECT_STREQ(error.what(), "stoul");
        }
        catch (const std::invalid_argument &error)
        {
            EXPECT_FALSE(c.outOfRange);
            EXPECT_STREQ(error.what(), "stoul");
        }
    }
    // LeakSanitizer checks at exit that the documents went with the exceptions.
}

TEST(Rss, OutsideInputStaysOutside)
{
    const Fixtures::SecretFile secret;
    Fixtures::QuietListener listener("127.0.93.1");
    const std::string name = secret.path();
    const std::string laughs = Fixtures::nestedEntities("rss");

    const std::string item = "<item><title>t&e;</title><description>&e;</description>"
                             "<enclosure url=\"&amp;\" type=\"image/png\" length=\"1\"/></item>";
    // The entities' references give nothing; the feed around them is read (the nested ones make the library give
    // up at once).
    const std::string read = "||\nt|||image/png|&|1";
    const std::pair<std::string, std::string> cases[] = {
        {feed("<title>&e;</title>" + item, "<!DOCTYPE rss [<!ENTITY e SYSTEM \"file://" + std::string(name) + "\">]>"),
         read},
        {feed("<title>&e;</title>" + item, "<!DOCTYPE rss [<!ENTITY e SYSTEM \"" + std::string(name) + "\">]>"), read},
        {feed("<title>&e;</title>" + item, "<!DOCTYPE rss SYSTEM \"" + listener.url() +
                                               "/rss.dtd\" [<!ENTITY e SYSTEM \"" + listener.url() +
                                               "/e\"><!ENTITY % p SYSTEM \"" + listener.url() + "/p\"> %p;]>"),
         read},
        {feed("<title>&l9;</title>" + item, laughs), "||"},
    };
    for (const auto &[text, expected] : cases)
    {
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_EQ(summary(RSS::Document(text.data(), text.size())), expected);
    }
    EXPECT_EQ(listener.connections(), 0);
}

TEST(XmlNode, Helpers)
{
    const std::string text = "<r a=\"1\" e=\"\"><x>one<y>two</y><!--c--></x><z>three</z>text</r>";
    XML::Document document(XML::xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 2144));
    ASSERT_NE(document.document(), nullptr);
    const XML::Node root(XML::xmlDocGetRootElement(document.document()));
    EXPECT_EQ(root["a"], "1");
    EXPECT_EQ(root["e"], "");
    EXPECT_EQ(root["missing"], "");
    EXPECT_EQ(root.textContent(), "onetwothreetext");
    EXPECT_EQ(XML::Node().textContent(), "");

    std::string walked;
    root.traverse(
        [&walked](XML::Node &node)
        {
            walked += node.node()->type == XML_ELEMENT_NODE ? std::string(node.name()) + " " : "# ";
            return node.name() == nullptr || std::string(node.name()) != "x";
        });
    EXPECT_EQ(walked, "x z # # ") << "x's children skipped, z's text walked";
    EXPECT_THROW(root.traverse(std::function<bool(XML::Node &)>()), std::bad_function_call);

    XML::Document borrowed(document.document(), true);
}
