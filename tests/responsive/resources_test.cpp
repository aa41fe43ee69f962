#include "responsive/countedresources.h"
#include "responsive/document.h"
#include "responsive/downloader.h"
#include "responsive/hosts.h"
#include "responsive/mime.h"

#include "browse/file.h"
#include "browse/url.h"
#include "responsive/resources.h"

#include "downloadserver.h"
#include "mail/probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using namespace Norvander::Responsive;
using ::Test::url;

/// Answers every request at once and remembers the texts that reached get().
class Recorder : public Resources
{
public:
    // Answers with null before returning, so a callback that throws does so while the request is
    // still being made, and answers come in the order of the requests.
    void get(const char *url, const ResourceCallback &callback) override
    {
        asked.emplace_back(url);
        callback(nullptr);
    }
    std::vector<std::string> asked;
};

// Different spellings of one address must reach get() as the same text, so that they can count as
// one resource. In the first two rows "%41" becomes "A", a space in the path becomes "%20", and a
// space in the query becomes "+" whether it was written "+" or "%20".
TEST(Wrappers, RawMakesOneTextOfOneUrl)
{
    Recorder recorder;
    struct Case
    {
        const char *written;
        const char *asked;
        const char *shows;
    } cases[] = {
        {"HTTP://Example.COM/a b?x=%41&y=1+2", "http://example.com/a%20b?x=A&y=1+2", "scheme, host, path and query"},
        {"http://example.com/a%20b?x=A&y=1%202", "http://example.com/a%20b?x=A&y=1+2", "the other spelling"},
        {"cid:part1@example.com", "cid:part1@example.com", "a content id goes on unchanged"},
        {"", "", "the empty text"},
        {nullptr, "", "no text"},
    };
    for (const auto &c : cases)
        recorder.raw(c.written, [](const auto &) {});
    // Must hold before the loop pairs the two lists by index; a request that was dropped or
    // doubled would shift the pairs or read past the end.
    ASSERT_EQ(recorder.asked.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(recorder.asked[i], cases[i].asked) << cases[i].shows;
}

TEST(Wrappers, CountedDiesInsideRunWithTheThrownTexts)
{
    Recorder recorder;
    std::vector<std::string> errors;
    bool done = false;
    // Created with new and not deleted here: the object ends its own life inside run(), where it
    // also hands over the collected texts. It must not be touched after that call.
    auto *counted = new CountedResources(&recorder,
                                         [&](const std::vector<std::string> &texts)
                                         {
                                             errors = texts;
                                             done = true;
                                         });
    int answers = 0;
    counted->get("http://example.com/1", [&](const auto &) { ++answers; });
    counted->raw("http://example.com/2", [&](const auto &) { throw std::runtime_error("first"); });
    counted->dimension("http://example.com/3",
                       [&](const Dimension &d)
                       {
                           // The recorder answers null, which a request for dimensions turns into
                           // 0 by 0 instead of skipping the callback.
                           EXPECT_EQ(d.width + d.height, 0u);
                           throw std::runtime_error("second");
                       });
    // A request without an address is still answered, with null, and so it still counts.
    counted->image(nullptr,
                   [&](const auto &resource)
                   {
                       EXPECT_EQ(resource, nullptr);
                       ++answers;
                   });
    EXPECT_FALSE(done) << "alive until run()";
    counted->run();
    EXPECT_TRUE(done);
    // Only the callbacks of get() and image() reach the counter; those of raw() and dimension()
    // throw instead. Their texts are kept and do not stop the requests that follow.
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(errors, (std::vector<std::string>{"first", "second"}));

    Errors collected;
    // Has the same lifetime as the counted resources above, so run() is again the last use of the
    // pointer.
    auto *wrapped = new WrappedResources([&](const Errors &e) { collected = e; }, &recorder);
    wrapped->get("x", [](const auto &) { throw std::runtime_error("wrapped"); });
    wrapped->run();
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(collected[0], "wrapped");
}

class Downloads : public ::testing::Test
{
protected:
    /// One download through fresh resources with the given restrictions.
    std::shared_ptr<const Resource> fetch(const std::string &address, const char *allowed = "127.0.96.1",
                                          const char *refused = "", double timeout = 30.0)
    {
        Restrictions restrictions;
        restrictions.allowed = Norvander::Browse::IpAddresses(allowed, strlen(allowed));
        restrictions.refused = Norvander::Browse::IpAddresses(refused, strlen(refused));
        DefaultResources resources(restrictions);
        resources.timeout = timeout;
        // Both variables are captured by reference and so must outlive run(). The flag tells a
        // failed download, answered with null, from a request that was never answered, which would
        // leave the same null result.
        std::shared_ptr<const Resource> result;
        bool answered = false;
        resources.get(address.c_str(),
                      [&](const std::shared_ptr<const Resource> &resource)
                      {
                          result = resource;
                          answered = true;
                      });
        resources.run();
        EXPECT_TRUE(answered) << address;
        // A request that failed must also be taken off the count, or this stays above zero.
        EXPECT_EQ(resources.outstanding(), 0u);
        return result;
    }

    /// How many requests 127.0.96.2 has had, asked without the code under test.
    static std::string seen()
    {
        Norvander::Browse::File file(Norvander::Browse::Url(url("127.0.96.1", "/seen")));
        return std::string(file.body(), file.size());
    }
};

TEST_F(Downloads, FilesTypesAndFailures)
{
    auto image = fetch(url("127.0.96.1", "/files/a.png"));
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->type(), "image/png");
    EXPECT_STREQ(image->name(), "a.png");
    // The body must arrive byte for byte. The length is passed along because a PNG contains zero
    // bytes, at which a plain C string would end.
    EXPECT_EQ(std::string(image->data(), image->size()), ::Test::png(31, 17));
    EXPECT_EQ(measure(image).width, 31u);

    auto detected = fetch(url("allowed.test", "/notype/b.png"));
    ASSERT_NE(detected, nullptr) << "a name from the hosts file";
    EXPECT_STREQ(detected->type(), "image/png") << "libmagic names a body that came without a type";
    auto css = fetch(url("127.0.96.1", "/notype/style.css"));
    ASSERT_NE(css, nullptr);
    EXPECT_STREQ(css->type(), "text/css");

    // Failures of different kinds, such as a missing file, a scheme other than HTTP and text that
    // is no address, come back as a null answer and not as an exception. fetch() itself checks
    // that the answer came.
    EXPECT_EQ(fetch(url("127.0.96.1", "/files/missing.png")), nullptr) << "404";
    EXPECT_EQ(fetch("file:///etc/passwd"), nullptr);
    EXPECT_EQ(fetch("not a url"), nullptr);
    // A redirect is followed when its target is admitted too; the test of refused addresses below
    // has the opposite case.
    EXPECT_NE(fetch(url("127.0.96.1", "/redirect?" + url("127.0.96.1", "/files/a.png"))), nullptr);

    // an allowance for port 443 admits nothing on another port; one without a port admits all
    EXPECT_EQ(fetch(url("127.0.96.1", "/files/a.png"), "127.0.96.1:443"), nullptr);
    EXPECT_NE(fetch(url("127.0.96.1", "/files/a.png"), "127.0.96.0/24"), nullptr);
}

TEST_F(Downloads, LimitsOfSizeAndTime)
{
    EXPECT_EQ(fetch(url("127.0.96.1", "/big")), nullptr) << "a declared length past 32 MiB";
    EXPECT_EQ(fetch(url("127.0.96.1", "/endless")), nullptr) << "a body that grows past 32 MiB";
    // The clock starts after the two large downloads, so only the time-outs are measured. Two
    // downloads of 0.3 seconds each take about 0.6 seconds, which leaves ample room below the
    // limit of 4 on a slow machine.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(url("127.0.96.1", "/slow"), "127.0.96.1", "", 0.3), nullptr);
    // The second download hangs only after a redirect, which shows that the time-out also ends a
    // request that has moved on to another address.
    EXPECT_EQ(fetch(url("127.0.96.1", "/redirect?" + url("127.0.96.1", "/hang")), "127.0.96.1", "", 0.3), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "the time-outs end the downloads";
}

TEST_F(Downloads, InternalAddressesAreRefused)
{
    // A null result alone would not prove a refusal, since a download that fails after connecting
    // gives null too. The server's own counts, read before and after, show whether a request got
    // through.
    const std::string before = seen();
    EXPECT_NE(before.find("127.0.96.2=0"), std::string::npos) << before;
    struct Case
    {
        std::string url;
        const char *shows;
    } cases[] = {
        {url("127.0.96.2", "/files/a.png"), "by address"},
        {url("[::ffff:127.0.96.2]", "/files/a.png"), "as an IPv4-mapped IPv6 address"},
        {url("refused.test", "/files/a.png"), "by name"},
        {url("127.0.96.1", "/redirect?" + url("127.0.96.2", "/files/a.png")), "by a redirect from an admitted host"},
        {url("[::1]", "/files/a.png"), "IPv6 loopback"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fetch(c.url), nullptr) << c.shows;
    EXPECT_EQ(fetch(url("127.0.96.1", "/files/a.png"), ""), nullptr) << "loopback without an allowance";
    EXPECT_NE(fetch(url("127.0.96.1", "/files/a.png"), "127.0.96.1", "127.0.96.0/24"), nullptr)
        << "an allowance wins over a refused range that also covers the address";
    EXPECT_EQ(fetch(url("127.0.96.1", "/files/a.png"), "127.0.96.2", "127.0.96.0/24"), nullptr) << "a refused range";
    const std::string after = seen();
    // The downloads in between also reach the admitted host, so the two readings need not be equal
    // as a whole. Cutting at the first space leaves the entry of the refused address, which must
    // still be zero.
    EXPECT_EQ(after.substr(after.find(' ')), " 127.0.96.2=0") << "the refused address never saw a request";
}

TEST_F(Downloads, DimensionsThroughTheDefaults)
{
    Restrictions restrictions;
    // The second argument is the length of the text, 10 characters here, and has to change
    // together with the address.
    restrictions.allowed = Norvander::Browse::IpAddresses("127.0.96.1", 10);
    DefaultResources resources(restrictions);
    std::vector<std::string> sizes;
    auto record = [&](const Dimension &d)
    { sizes.push_back(std::to_string(d.width) + "x" + std::to_string(d.height)); };
    resources.dimension(url("127.0.96.1", "/files/b.png").c_str(), record);
    resources.dimension(url("127.0.96.1", "/files/page.html").c_str(), record);
    // A missing address, like a page that is no picture and a file that does not exist, must still
    // be answered, with 0 by 0. That makes three zero sizes beside the one real picture.
    resources.dimension(nullptr, record);
    resources.dimension(url("127.0.96.1", "/files/none.png").c_str(), record);
    resources.run();
    // Downloads may finish in a different order from the requests, so the sizes are sorted before
    // they are compared. The order is that of text, which puts "0x0" before "640x480".
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::string>{"0x0", "0x0", "0x0", "640x480"}));
}

} // namespace

TEST(DocumentDownloads, OnlineAttachmentsFromTheServer)
{
    Restrictions restrictions;
    restrictions.allowed = Norvander::Browse::IpAddresses("127.0.96.1", 10);
    // The address is pasted into the JSON text without escaping, so it must not contain quotes or
    // backslashes.
    auto document = [](const std::string &address)
    {
        std::string json = R"({"content":{},"attachments":[{"url":")" + address + R"(","name":"a.png"}]})";
        return Norvander::Responsive::Document(Norvander::JSON::parse(json.c_str(), json.size()));
    };
    std::string message = document(url("127.0.96.1", "/files/a.png")).mimeString(restrictions, 0);
    EXPECT_NE(message.find("Content-Disposition: attachment; filename=a.png"), std::string::npos) << message;
    EXPECT_NE(message.find("Content-Type: image/png; name=a.png"), std::string::npos) << message;
    const std::string refused = url("127.0.96.2", "/files/a.png");
    // Without flags an attachment that cannot be fetched makes the whole message fail, and the
    // exception names the part and the address. With ignoreErrors, further down, the message is
    // made without the attachment.
    try
    {
        document(refused).mimeString(restrictions, 0);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_EQ(std::string(error.what()), "Attachment: Unable to retrieve attachment " + refused);
    }
    message = document(refused).mimeString(restrictions, Flags::ignoreErrors);
    EXPECT_EQ(message.find("Content-Disposition: attachment"), std::string::npos) << message;
}

TEST(DocumentDownloads, TextBlocksFromTheServer)
{
    Restrictions restrictions;
    restrictions.allowed = Norvander::Browse::IpAddresses("127.0.96.1", 10);
    auto document = [](const std::string &address)
    {
        std::string json = R"({"content":{"blocks":[{"type":"text","url":")" + address + R"("}]}})";
        return Norvander::Responsive::Document(Norvander::JSON::parse(json.c_str(), json.size()));
    };
    std::string html = document(url("127.0.96.1", "/files/text.txt")).html(restrictions, Flags::noInlining);
    // The line break turns into a br tag and the angle brackets are escaped. Because the searched
    // text runs on into the closing cell tag, nothing from behind the zero byte can have been
    // written.
    EXPECT_NE(html.find(">line one<br>line &lt;two&gt;</td>"), std::string::npos) << "the text ends at its zero byte";

    const std::string refused = url("127.0.96.2", "/files/text.txt");
    try
    {
        document(refused).html(restrictions, 0);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const std::runtime_error &error)
    {
        // The error of this text block carries the prefix "HTML", not the block's own type "text".
        EXPECT_EQ(std::string(error.what()), "HTML: Unable to retrieve content " + refused);
    }
}

namespace
{

/// `text` with every "SRC" replaced by the address of that file on the admitted server.
std::string withSource(std::string text, const std::string &file = "wide.png")
{
    const std::string source = url("127.0.96.1", "/files/" + file);
    // The search goes on behind the inserted address, so an address that itself contained "SRC"
    // could not make the loop endless. Text without the marker comes back unchanged.
    for (size_t at = text.find("SRC"); at != std::string::npos; at = text.find("SRC", at + source.size()))
        text.replace(at, 3, source);
    return text;
}

// Takes the blocks as comma-separated JSON objects and puts them into a document of the given
// version.
Norvander::Responsive::Document blocks(const std::string &blocks, int version = 28)
{
    std::string json = R"({"version":)" + std::to_string(version) + R"(,"content":{"blocks":[)" + blocks + "]}}";
    return Norvander::Responsive::Document(Norvander::JSON::parse(json.c_str(), json.size()));
}

Restrictions admitted()
{
    Restrictions restrictions;
    restrictions.allowed = Norvander::Browse::IpAddresses("127.0.96.1", 10);
    return restrictions;
}

/// The content of the image's cell: from its "align" attribute through the image.
std::string imageCell(const std::string &html)
{
    size_t img = html.find("<img");
    if (img == std::string::npos) return "(no image)";
    // Searches backwards from the first image for the nearest cell, so the slice starts at "<td",
    // takes in an opening anchor if there is one, and ends with the ">" of the image. Later images
    // are ignored, and without a cell before the image substr() throws.
    size_t start = html.rfind("<td", img);
    return html.substr(start, html.find('>', img) + 1 - start);
}

} // namespace

TEST(DocumentDownloads, ImageBlocksFromTheServer)
{
    const std::string wide = url("127.0.96.1", "/files/wide.png"), small = url("127.0.96.1", "/files/small.png");
    const std::string cell = "<td width=\"580\" align=\"left\" style=\"border:none;padding-bottom:0px;"
                             "padding-left:0px;padding-right:0px;padding-top:0px;\">";
    // The room for an image is 580 pixels less the paddings: 40 and 60 leave 480. wide.png is 1200
    // by 600, so a height of 100 gives a width of 1200 * 100 / 600 = 200. small.png is 400 wide:
    // 150% would be 600 and is cut to 580, while 50% counts as 100% and gives 400. Up to version
    // 26 a size that was not set is written as "auto" in the style; from version 27 it is left
    // out.
    struct Case
    {
        const char *what;
        int version;
        std::string block;
        std::string cell;
    } cases[] = {
        {"1200x600 in version 27: no size styles", 27, R"({"type":"image","src":"SRC"})",
         cell + "<img alt=\"\" src=\"" + wide + "\" width=\"580\" style=\"border:none;\">"},
        {"version 26 writes auto", 26, R"({"type":"image","src":"SRC","align":"center"})",
         "<td width=\"580\" align=\"center\" style=\"border:none;padding-bottom:0px;padding-left:0px;"
         "padding-right:0px;padding-top:0px;\"><img alt=\"\" src=\"" +
             wide + "\" width=\"580\" style=\"border:none;height:auto;width:auto;\">"},
        {"a height keeps the ratio", 28, R"({"type":"image","src":"SRC","height":"100px","alt":"A"})",
         cell + "<img alt=\"A\" src=\"" + wide +
             "\" width=\"200\" height=\"100\" style=\"border:none;height:100px;\">"},
        {"a height in version 26", 26, R"({"type":"image","src":"SRC","height":"100px"})",
         cell + "<img alt=\"\" src=\"" + wide +
             "\" width=\"200\" height=\"100\" style=\"border:none;height:100px;width:auto;\">"},
        {"50% of 400 counts as 100%", 28, withSource(R"({"type":"image","src":"SRC","width":"50%"})", "small.png"),
         cell + "<img alt=\"\" src=\"" + small + "\" width=\"400\" style=\"border:none;\">"},
        {"150% of 400 is cut to the room", 28,
         withSource(R"({"type":"image","src":"SRC","width":"150%"})", "small.png"),
         cell + "<img alt=\"\" src=\"" + small + "\" width=\"580\" style=\"border:none;\">"},
        {"a percentage past 64 bits", 28,
         withSource(R"({"type":"image","src":"SRC","width":"99999999999999999999999%"})", "small.png"),
         cell + "<img alt=\"\" src=\"" + small + "\" width=\"580\" style=\"border:none;\">"},
        {"the number 300 is no pixel width", 28, R"({"type":"image","src":"SRC","width":300})",
         cell + "<img alt=\"\" src=\"" + wide + "\" width=\"580\" style=\"border:none;\">"},
        {"a pixel width", 28, R"({"type":"image","src":"SRC","width":"300px"})",
         cell + "<img alt=\"\" src=\"" + wide + "\" width=\"300\" style=\"border:none;width:300px;\">"},
        {"a pixel width past 32 bits", 28, R"({"type":"image","src":"SRC","width":"99999999999px"})",
         cell + "<img alt=\"\" src=\"" + wide + "\" width=\"580\" style=\"border:none;width:580px;\">"},
        {"paddings leave less room", 28, R"({"type":"image","src":"SRC","padding":{"left":40,"right":60}})",
         "<td width=\"580\" align=\"left\" style=\"border:none;padding-bottom:0px;padding-left:40px;"
         "padding-right:60px;padding-top:0px;\"><img alt=\"\" src=\"" +
             wide + "\" width=\"480\" style=\"border:none;\">"},
        {"source without src", 28, R"({"type":"image","source":"SRC"})",
         cell + "<img alt=\"\" src=\"" + wide + "\" width=\"580\" style=\"border:none;\">"},
        {"a link with its css and the block's a", 28,
         R"({"type":"image","src":"SRC","link":{"url":"https://x.example/","css":{"color":"red"}},
             "a":{"css":{"font-size":"2px"},"attributes":{"target":"_blank"}}})",
         cell +
             "<a href=\"https://x.example/\" title=\"\" target=\"_blank\" style=\"color:red;font-size:2px;\">"
             "<img alt=\"\" src=\"" +
             wide + "\" width=\"580\" style=\"border:none;\">"},
        {"an empty link gives no anchor", 28, R"({"type":"image","src":"SRC","link":{"url":""}})",
         cell + "<img alt=\"\" src=\"" + wide + "\" width=\"580\" style=\"border:none;\">"},
        {"a border of the img css stays", 28,
         R"({"type":"image","src":"SRC","img":{"css":{"border":"1px solid red"}}})",
         cell + "<img alt=\"\" src=\"" + wide + "\" width=\"580\" style=\"border:1px solid red;\">"},
        {"a border of none is written as none", 28,
         R"({"type":"image","src":"SRC","img":{"css":{"border":"0 none"},"attributes":{"class":"x"}}})",
         cell + "<img alt=\"\" src=\"" + wide + "\" width=\"580\" style=\"border:none;\">"},
        {"a PNG 2^32-1 wide is cut to the room", 28, withSource(R"({"type":"image","src":"SRC"})", "huge.png"),
         cell + "<img alt=\"\" src=\"" + url("127.0.96.1", "/files/huge.png") +
             "\" width=\"580\" style=\"border:none;\">"},
    };
    for (const auto &test : cases)
    {
        // Rows that need another file have already replaced their marker, so this call changes
        // only the rows that still contain "SRC" and gives those wide.png.
        std::string html = blocks(withSource(test.block), test.version).html(admitted(), Flags::noInlining);
        EXPECT_EQ(imageCell(html), test.cell) << test.what;
    }

    // "source" gives "src" in the written JSON too
    auto json = blocks(withSource(R"({"type":"image","source":"SRC"})")).json();
    EXPECT_EQ(json.get("content").get("blocks").get(0).get("src").str(), wide);

    // pictures that cannot be measured: the size path and the embedding path both refuse a zero side
    for (const char *file : {"flat.png", "page.html", "missing.png"})
    {
        const std::string source = url("127.0.96.1", std::string("/files/") + file);
        auto document = blocks(withSource(R"({"type":"image","src":"SRC"})", file));
        // Measuring answers 0 by 0 both for a failed download and for a file that is no picture,
        // so on this path the missing file is reported as invalid too.
        EXPECT_EQ(ResponsiveTest::errorOf([&] { document.html(admitted(), 0); }), "Image: Invalid image " + source)
            << file;
        // Embedding works with the downloaded resource itself and can therefore tell a file that
        // was not retrieved from one that has no usable size.
        std::string expected = strcmp(file, "missing.png") == 0 ? "Image: Unable to retrieve image " + source
                                                                : "Image: Invalid image " + source;
        EXPECT_EQ(ResponsiveTest::errorOf([&] { document.mimeString(admitted(), Flags::embedImages); }), expected)
            << file;
        // under 0x08 the image is still written, 0 wide
        EXPECT_NE(document.html(admitted(), Flags::ignoreErrors).find("width=\"0\""), std::string::npos) << file;
    }
}

TEST(DocumentDownloads, EmbeddedPicturesResolveToOnePart)
{
    const std::string wide = url("127.0.96.1", "/files/wide.png");
    // Makes five references to one picture: one from the plain image, one from the linked image,
    // two from the html block and one from the image shown in mail only.
    auto document =
        blocks(withSource(R"({"type":"image","src":"SRC"},{"type":"image","src":"SRC","link":"https://x.example/"},
                             {"type":"html","content":"<p><img src=\"SRC\"><img src=\"SRC\"></p>"},
                             {"type":"image","src":"SRC","visibility":{"client":"mailonly"}})"));
    std::string message = document.mimeString(admitted(), Flags::embedImages);
    std::string found = MailTest::peer({"parts"}, message);
    EXPECT_NE(found.find("refs 5 unresolved 0"), std::string::npos) << found;
    size_t pictures = 0;
    // Moves on by one character after each match, so each part of this type in the report is
    // counted once.
    for (size_t at = found.find("image/png"); at != std::string::npos; at = found.find("image/png", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 1u) << "one part for one source\n" << found;

    // the web version (which only the MIME object keeps) never embeds an image block: its source stays and the
    // message has no picture
    document = blocks(withSource(R"({"type":"image","src":"SRC"})"));
    // Passing both flags shows that the web version wins over embedding for an image block.
    MIME web(document, admitted(), Flags::embedImages | Flags::webVersion);
    message = serialise(web);
    found = MailTest::peer({"parts"}, message);
    EXPECT_NE(found.find("refs 0 unresolved 0"), std::string::npos) << found;
    EXPECT_EQ(found.find("image/png"), std::string::npos) << found;
    std::string html = document.html(admitted(), Flags::embedImages | Flags::webVersion | Flags::noInlining);
    EXPECT_NE(html.find("src=\"" + wide + "\""), std::string::npos);
    EXPECT_EQ(html.find("cid:"), std::string::npos);
}

TEST(DocumentDownloads, VideoStillsFromTheServer)
{
    // The host is a static member shared by the whole process, so the old value is kept and put
    // back at the end.
    const std::string saved = Hosts::thumbnails;
    Hosts::thumbnails = "127.0.96.1:8096/files";
    // The short and the long form of the address name the same video, so both blocks need the same
    // still: two references, but one part.
    auto document = blocks(R"({"type":"video","url":"https://youtu.be/abcdefghi_-"},
                              {"type":"video","url":"https://www.youtube.com/watch?v=abcdefghi_-","link":"https://x.example/"})");
    std::string message = document.mimeString(admitted(), Flags::embedImages);
    std::string found = MailTest::peer({"parts"}, message);
    EXPECT_NE(found.find("refs 2 unresolved 0"), std::string::npos) << found;
    size_t pictures = 0;
    for (size_t at = found.find("cid='<"); at != std::string::npos; at = found.find("cid='<", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 1u) << "one part for one still\n" << found;

    Hosts::thumbnails = "127.0.96.2:8096/files";
    try
    {
        document.mimeString(admitted(), Flags::embedImages);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_EQ(std::string(error.what()),
                  "Video: Unable to retrieve video image http://127.0.96.2:8096/files/youtube/abcdefghi_-");
    }
    Hosts::thumbnails = saved;
}

TEST(DocumentDownloads, FeedsAndImportsFromTheServer)
{
    auto document = blocks(R"({"type":"feed","url":"http://127.0.96.1:8096/files/feed.xml"})");
    Norvander::JSON::Value container = document.expand(admitted()).json().get("content").get("blocks").get(0);
    Norvander::JSON::Value items = container.get("blocks");
    // Each of the two entries takes three places, with a separator between them: 3 + 1 + 3 = 7. A
    // part that an entry lacks leaves a null in its place, here at 1, 5 and 6, so the positions
    // stay fixed. The size must be right before the items are read by index.
    ASSERT_EQ(items.size(), 7u) << "heading, nothing, html, separator, heading, nothing, nothing";
    EXPECT_STREQ(items.get(0).get("content").c_str(), "One &amp; two") << "decoded once";
    EXPECT_STREQ(items.get(2).get("content").c_str(), "<i>first</i>");
    for (int empty : {1, 5, 6})
        EXPECT_EQ(items.get(empty).type(), fjson_type_null) << empty;
    std::string html = document.html(admitted(), Flags::noInlining);
    // Heading content is escaped as it is written, so the ampersand of "&amp;" is escaped once
    // more. The content of the html block goes in as markup.
    EXPECT_NE(html.find("<h3>One &amp;amp; two</h3>"), std::string::npos);
    EXPECT_NE(html.find("<i>first</i>"), std::string::npos);

    // Imports that keep leading to further imports must end in an error and not in endless
    // recursion.
    auto self = blocks(R"({"type":"import","url":"http://127.0.96.1:8096/files/self.json"})");
    // Expanding and rendering are separate ways into the imports, and both must stop with the same
    // message.
    for (bool expanding : {true, false})
    {
        try
        {
            if (expanding)
                self.expand(admitted());
            else
                self.html(admitted(), 0);
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), "Import: Too many nested imports") << expanding;
        }
    }
}

TEST(DocumentDownloads, SocialIconsFromTheServer)
{
    const std::string saved = Hosts::icons;
    Hosts::icons = "http://127.0.96.1:8096/files";
    // Two blocks of different types use the same platform and so the same icon file: two
    // references that must share one part.
    auto document =
        blocks(R"({"type":"follow","platforms":{"twitter":"ann"}},{"type":"share","platforms":["twitter"]})");
    std::string found = MailTest::peer({"parts"}, document.mimeString(admitted(), Flags::embedImages));
    EXPECT_NE(found.find("refs 2 unresolved 0"), std::string::npos) << found;
    // The first and the last match are the same position only if there is at most one. Both
    // searches would also agree on npos, so the next line has to rule out that there is none.
    EXPECT_EQ(found.find("image/png"), found.rfind("image/png")) << "one part for two blocks\n" << found;
    EXPECT_NE(found.find("image/png"), std::string::npos) << found;

    // Unlike the host of the stills, this value includes its scheme. The address is refused, so
    // the icon cannot be fetched and embedding must fail.
    Hosts::icons = "http://127.0.96.2:8096/files";
    try
    {
        // one block: two failing downloads may answer in either order
        blocks(R"({"type":"follow","platforms":{"twitter":"ann"}})").mimeString(admitted(), Flags::embedImages);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const std::runtime_error &error)
    {
        // The message starts with the type of the block that wanted the icon and gives the full
        // address built from the host, the icon set and the platform.
        EXPECT_STREQ(error.what(),
                     "Follow: Unable to retrieve image http://127.0.96.2:8096/files/Socials/Rounded/twitter.png");
    }
    // Reached after the expected error too, because the handler above catches it, so later tests
    // see the old host again.
    Hosts::icons = saved;
}
