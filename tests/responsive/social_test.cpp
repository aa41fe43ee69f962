// Social networks and the links of their buttons.
#include "responsive/helpers.h"
#include "responsive/hosts.h"
#include "responsive/implementation.h"
#include "responsive/linkcontainer.h"
#include "responsive/modifier.h"
#include "responsive/pagehelpers.h"
#include "responsive/platform.h"
#include "responsive/socialblock.h"
#include "responsive/variables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Norvander;
using namespace Norvander::Responsive;
using ResponsiveTest::parse;

namespace
{

// Handed to the platforms, containers and templates that the tests build directly, with no
// document around them. Tests that render a whole page choose their version through page()
// instead.
const Version version(28);

// Builds the platform for a network name and never returns null: when the registry has no entry
// for the name, the result is a Platform::Dummy built from the same arguments. Tests can therefore
// call follow(), icon() or alt() on any name, but a test that needs to know whether the name is
// registered has to call Platform::Base::create itself.
std::unique_ptr<const Platform::Base> platform(const char *name, const std::string &settings = "null")
{
    // JSON::parse, which (unlike the helper) takes "null"
    JSON::Value json = JSON::parse(settings.c_str(), settings.size());
    // create() hands over a raw pointer that the caller owns, or null for an unregistered name.
    // The unique_ptr below takes ownership in both cases.
    const Platform::Base *made = Platform::Base::create(version, name, json);
    if (made == nullptr) made = new Platform::Dummy(version, name, json);
    return std::unique_ptr<const Platform::Base>(made);
}

// Gives the address a network's share button would point to. The link JSON becomes the
// LinkContainer, the description is passed on as plain text, and the null last argument means no
// personalisation data. The platform is a temporary that lives until the returned string has been
// made.
std::string share(const char *name, const std::string &settings, const std::string &link,
                  const std::string &description = "")
{
    LinkContainer container(version, parse(link), nullptr);
    return platform(name, settings)->share(container, description, nullptr);
}

} // namespace

TEST(Social, RegistryIconsAndSettings)
{
    // Registry names are matched with their exact case: "twitter" is registered, but "Twitter" and
    // "TWITTER" give null just like the unknown "myspace". The fallback then uses the name as
    // written for its alt text.
    for (const char *name : {"Twitter", "TWITTER", "myspace"})
    {
        EXPECT_EQ(Platform::Base::create(version, name, JSON::Value()), nullptr) << name;
        auto fallback = platform(name);
        EXPECT_STREQ(fallback->alt(), name);
    }
    // "twitter2" shares alt text and addresses with Twitter but keeps its own icon file,
    // twitter2.png. A settings value that is a plain string is the identifier, and its leading "@"
    // is dropped, so "@ann" leads to /ann.
    auto second = platform("twitter2", R"("@ann")");
    EXPECT_STREQ(second->alt(), "Twitter");
    EXPECT_EQ(second->follow(nullptr), "https://twitter.com/ann");
    const std::string base = Hosts::icons + "/Socials/";
    EXPECT_EQ(second->icon("rounded"), base + "Rounded/twitter2.png");
    // The icon type is matched without regard to case and mapped to the spelling of the folder, so
    // "sQUARE" gives "Square". An empty type leaves an empty segment, and the address then has two
    // slashes before facebook.png.
    struct Icon
    {
        const char *type;
        const char *segment;
    } icons[] = {{"rounded", "Rounded"},
                 {"Rounded", "Rounded"},
                 {"ROUNDED", "Rounded"},
                 {"roundedcorners", "RoundedCorners"},
                 {"ROUNDEDCORNERS", "RoundedCorners"},
                 {"sQUARE", "Square"},
                 {"", ""}};
    auto facebook = platform("facebook");
    for (const auto &icon : icons)
        EXPECT_EQ(facebook->icon(icon.type), base + icon.segment + "/facebook.png") << icon.type;
    EXPECT_STREQ(platform("googleplus")->alt(), "Google+");
    EXPECT_STREQ(platform("linkedin")->alt(), "LinkedIn");

    // With string settings the attributes stay JSON null rather than an empty object. With object
    // settings that lack an identifier, the identifier is empty text.
    auto plain = platform("myspace", R"("acct")");
    EXPECT_EQ(plain->identifier.text(), "acct");
    EXPECT_EQ(plain->attributes.type(), fjson_type_null);
    EXPECT_EQ(platform("myspace", R"({"attributes":{"a":"1"}})")->identifier.text(), "");

    // the fallback follows only addresses, and shares nothing
    EXPECT_EQ(platform("myspace", R"("HTTP://Example.COM")")->follow(nullptr), "http://example.com");
    // "acct" is not an address, so the fallback has nothing to link to and returns an empty
    // string.
    EXPECT_EQ(plain->follow(nullptr), "");
    EXPECT_EQ(share("myspace", "null", R"({"url":"https://p.example/"})"), "");
    // Variables are filled in before the identifier is judged to be an address; "{$who}" by itself
    // would not count as one.
    Variables data(parse(R"({"who":"https://me.example/page"})"));
    EXPECT_EQ(platform("myspace", R"({"identifier":"{$who}"})")->follow(&data), "https://me.example/page");
}

TEST(Social, LinksAndAttributes)
{
    // Both sides set "target" so that the merge is visible: the platform's "_top" wins over the
    // link's "_blank", while "a" from the link and "b" from the platform are both kept.
    auto twitter = platform("twitter", R"({"identifier":"ann","attributes":{"target":"_top","b":"2"}})");
    LinkContainer container(version, parse(R"({"url":"https://p.example/","attributes":{"a":"1","target":"_blank"}})"),
                            nullptr);
    Template description(version, parse(R"("words")"));
    // The link is given pointers to the platform, the container and the description, which are
    // declared before it and so outlive it.
    ShareLink link(twitter.get(), &container, &description);
    std::vector<std::string> seen;
    // The address is reported first, as "href", followed by the merged attributes. The expected
    // list checks this order as well as the values.
    link.attributes([&seen](const char *name, const char *value) { seen.push_back(std::string(name) + "=" + value); });
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "href=https://twitter.com/intent/tweet/?url=https%3a%2f%2fp.example%2f&text=words", "a=1",
                        "target=_top", "b=2"}));

    FollowLink follow(twitter.get());
    EXPECT_STREQ(follow.url(), "https://twitter.com/ann");
    // Compares the underlying JSON objects, not their contents: a fresh FollowLink refers to the
    // very object held by the platform. The changes made to the copy below must therefore detach
    // it first, or they would show up in the platform.
    EXPECT_EQ(follow.attributes().object(), twitter->attributes.object()) << "shared until copied";
    FollowLink copy(follow);
    copy.url("https://replaced.example/");
    // Setting an attribute to null does not erase the member. It stays in the object with a null
    // value, so contains() is true, while attribute() returns null and the enumeration leaves it
    // out.
    copy.attribute("target", nullptr);
    copy.attribute("n", "x");
    Variables data(parse(R"({"x":1})"));
    FollowLink personal(copy, &data);
    EXPECT_STREQ(personal.url(), "https://replaced.example/") << "a replaced URL survives personalisation";
    EXPECT_EQ(personal.attribute("target"), nullptr);
    EXPECT_EQ(personal.attributes().get("target").type(), fjson_type_null);
    EXPECT_TRUE(personal.attributes().contains("target"));
    EXPECT_STREQ(twitter->attributes.get("target").c_str(), "_top") << "the platform's attributes are untouched";
    seen.clear();
    personal.attributes([&seen](const char *name, const char *value)
                        { seen.push_back(std::string(name) + "=" + value); });
    EXPECT_EQ(seen, (std::vector<std::string>{"href=https://replaced.example/", "b=2", "n=x"}));

    // A numeric attribute can be read as text through attribute(), giving "3", but the enumeration
    // passes over it, so only "href" is seen.
    auto numeric = platform("facebook", R"({"attributes":{"tabindex":3}})");
    FollowLink numbered(numeric.get());
    EXPECT_STREQ(numbered.attribute("tabindex"), "3");
    seen.clear();
    numbered.attributes([&seen](const char *name, const char *) { seen.emplace_back(name); });
    EXPECT_EQ(seen, std::vector<std::string>{"href"});
}

TEST(Social, NetworkAddresses)
{
    // This address carries "?", "=" and "&", which must come out as %3f, %3d and %26, or the
    // page's own query would run into that of the share address. The space in the title becomes
    // "+".
    const std::string page = R"({"url":"https://p.example/?a=1&b=2","title":"The title"})";
    const std::string untitled = R"({"url":"https://p.example/x"})";
    // Each row gives settings, link and description and the full expected address, so parameter
    // order counts too. Parameters with no value are left out, as with an empty "via". Hashtags
    // keep only strings, joined by an encoded comma: ["news",5,"mail"] gives news%2cmail, and [5]
    // gives no parameter. Facebook without a "redirect_uri" gets the placeholder redirect and an
    // empty app_id, even though "appid" is set. Google+ keeps "url=" for an empty address and
    // ignores the description.
    struct Case
    {
        const char *name;
        std::string settings;
        std::string link;
        const char *description;
        std::string expected;
    } cases[] = {
        {"twitter", R"({"via":"news"})", untitled, "",
         "https://twitter.com/intent/tweet/?url=https%3a%2f%2fp.example%2fx&via=news"},
        {"twitter", R"({"via":""})", untitled, "d",
         "https://twitter.com/intent/tweet/?url=https%3a%2f%2fp.example%2fx&text=d"},
        {"twitter", R"({"hashtags":["news",5,"mail"]})", untitled, "",
         "https://twitter.com/intent/tweet/?url=https%3a%2f%2fp.example%2fx&hashtags=news%2cmail"},
        {"twitter", R"({"hashtags":[5]})", untitled, "",
         "https://twitter.com/intent/tweet/?url=https%3a%2f%2fp.example%2fx"},
        {"facebook", R"({"appid":"123"})", untitled, "",
         "https://www.facebook.com/dialog/feed?display=popup&link=https%3a%2f%2fp.example%2fx&app_id=&redirect_uri=" +
             std::string("https%3a%2f%2ffacebook-redirect.invalid%2f")},
        {"facebook", R"({"appid":"123","redirect_uri":"https://r.example/"})", page, "About",
         "https://www.facebook.com/dialog/"
         "feed?display=popup&link=https%3a%2f%2fp.example%2f%3fa%3d1%26b%3d2&app_id=123&"
         "redirect_uri=https%3a%2f%2fr.example%2f&caption=The+title&description=About"},
        {"linkedin", "null", page, "S",
         "http://www.linkedin.com/"
         "shareArticle?mini=true&url=https%3a%2f%2fp.example%2f%3fa%3d1%26b%3d2&title=The+title&summary=S"},
        {"linkedin", "null", untitled, "",
         "http://www.linkedin.com/shareArticle?mini=true&url=https%3a%2f%2fp.example%2fx"},
        {"googleplus", "null", R"({"url":""})", "x", "https://plus.google.com/share?url="},
    };
    for (const auto &test : cases)
        EXPECT_EQ(share(test.name, test.settings, test.link, test.description), test.expected)
            << test.name << " " << test.settings;

    // Only one leading sign is removed, and only the one belonging to the network: "@@ann" becomes
    // "@ann" on Twitter and "+bob" becomes "bob" on Google+, but Facebook keeps "+page". An
    // identifier that is already an address is used unchanged, without the "/in/" prefix.
    struct Follow
    {
        const char *name;
        const char *identifier;
        const char *expected;
    } follows[] = {
        {"twitter", "@@ann", "https://twitter.com/@ann"},
        {"twitter", "", "https://twitter.com/"},
        {"googleplus", "+bob", "https://plus.google.com/bob"},
        {"facebook", "+page", "https://www.facebook.com/+page"},
        {"linkedin", "carl", "https://www.linkedin.com/in/carl"},
        {"linkedin", "https://www.linkedin.com/company/x", "https://www.linkedin.com/company/x"},
    };
    // The identifier is wrapped in quotes to make a JSON string, so identifiers in the table must
    // not contain quotes or backslashes.
    for (const auto &test : follows)
        EXPECT_EQ(platform(test.name, "\"" + std::string(test.identifier) + "\"")->follow(nullptr), test.expected)
            << test.name << " " << test.identifier;
}

namespace
{

// Records every link address it is shown and replaces it with a numbered one, which lets a test
// check both the order of the visits and where each replacement ended up.
class Rewriter : public LinkModifier
{
public:
    void replaceLink(Link &link) override
    {
        urls.emplace_back(link.url());
        link.url(("https://r.example/" + std::to_string(urls.size())).c_str());
    }
    std::vector<std::string> urls;
};

// Creates a single block from JSON against an empty version 28 document.
Element::Pointer blockOf(const std::string &json)
{
    // The documents are kept until the program ends, because the returned element is created from
    // a document's read-only view and may be used long after this call. Growth of the vector moves
    // only the shared pointers, not the documents.
    static std::vector<std::shared_ptr<const DocumentImplementation>> documents;
    documents.push_back(std::make_shared<const DocumentImplementation>(parse(R"({"content":{},"version":28})")));
    return Element::create(documents.back()->readOnly(), parse(json));
}

} // namespace

TEST(Social, FollowAndShareBlocks)
{
    auto follow = blockOf(R"({"type":"follow","label":"L","platforms":{"facebook":"page",
                             "twitter":{"identifier":"@ann","attributes":{"target":"_blank"}}}})");
    const auto &block = dynamic_cast<const FollowBlock &>(*follow);
    // An assertion that stops the test, since the lines below index the first two platforms.
    ASSERT_EQ(block.followReadOnly().platforms.size(), 2u);
    EXPECT_EQ(block.followReadOnly().platforms[0]->name, "facebook") << "member order";
    // links() is keyed by the block's own platform entries, so a link is looked up through the
    // platforms list of the same block.
    EXPECT_EQ(block.links().at(block.followReadOnly().platforms[0]).attribute("target"), nullptr);
    EXPECT_STREQ(block.links().at(block.followReadOnly().platforms[1]).attribute("target"), "_blank");
    EXPECT_EQ(follow->images(), 2);
    EXPECT_EQ(block.followReadOnly().size(), 32);
    EXPECT_EQ(block.followReadOnly().iconType(), "Rounded");
    EXPECT_EQ(block.followReadOnly().align(), "left");
    // a string platform is written back as an object
    JSON::Value json = follow->json();
    EXPECT_STREQ(json.get("platforms").get("facebook").get("identifier").c_str(), "page");
    EXPECT_EQ(json.get("platforms").get("facebook").get("attributes").type(), fjson_type_object);
    EXPECT_EQ(json.get("platforms").get("facebook").get("attributes").size(), 0u);

    // a replaced URL survives personalisation
    Rewriter rewriter;
    // modifyLink() returns a new block and visits the links in platform order, so Facebook gets
    // number 1 and Twitter number 2. The modifier sees the finished addresses, with "@ann" already
    // turned into /ann.
    auto modified = follow->modifyLink(rewriter);
    EXPECT_EQ(rewriter.urls, (std::vector<std::string>{"https://www.facebook.com/page", "https://twitter.com/ann"}));
    Variables data(parse(R"({"x":1})"));
    auto personal = modified->personalize(&data);
    const auto &again = dynamic_cast<const FollowBlock &>(*personal);
    EXPECT_STREQ(const_cast<FollowLink &>(again.links().at(again.followReadOnly().platforms[0])).url(),
                 "https://r.example/1");

    // The two blocks expect different shapes: "follow" takes an object of platforms and "share"
    // takes an array. With the other shape the block has no platforms and so no images.
    EXPECT_EQ(blockOf(R"({"type":"follow","platforms":["twitter"]})")->images(), 0);
    EXPECT_EQ(blockOf(R"({"type":"share","platforms":{"twitter":1}})")->images(), 0);

    // Of the four entries three remain: the number 5 is skipped, while the repeated "twitter" is
    // kept as a second button. The icon size may be a numeric string, and the icon type is stored
    // as written, in lower case.
    auto share = blockOf(R"({"type":"share","platforms":["twitter",5,"linkedin","twitter"],"description":"{$d}",
                            "link":{"url":"https://p.example/","attributes":{"a":"1"}},
                            "twitter":{"attributes":{"a":"1","b":"2"}},"linkedin":{"attributes":{"a":"1"}},
                            "icon":{"size":"48","type":"square"},"align":"right"})");
    const auto &shares = dynamic_cast<const ShareBlock &>(*share);
    ASSERT_EQ(shares.shareReadOnly().platforms.size(), 3u);
    EXPECT_EQ(shares.shareReadOnly().size(), 48);
    EXPECT_EQ(shares.shareReadOnly().iconType(), "square");
    EXPECT_EQ(shares.shareReadOnly().align(), "right");
    json = share->json();
    EXPECT_STREQ(json.get("description").c_str(), "{$d}") << "without data the stored description";
    // Twitter's attributes are {"a":"1","b":"2"} and the link already has "a" with the same value,
    // so only "b" is written back. The expected text includes the spacing of the JSON serialiser.
    EXPECT_EQ(std::string(json.get("twitter").get("attributes").c_str()), R"({ "b": "2" })");
    EXPECT_FALSE(json.get("linkedin").contains("attributes")) << "attributes equal to the link's are dropped";
    Variables description(parse(R"({"d":"Said"})"));
    EXPECT_STREQ(share->personalize(&description)->json().get("description").c_str(), "Said");
    // When personalisation leaves the description empty, the stored text is written instead,
    // placeholder included.
    Variables empty(parse(R"({"d":""})"));
    EXPECT_STREQ(share->personalize(&empty)->json().get("description").c_str(), "{$d}");

    // the share block itself is the link when it has no "link" member
    auto top = blockOf(R"({"type":"share","platforms":["googleplus"],"url":"https://top.example/"})");
    Rewriter seen;
    // The modifier is given the network's share address, with the page address encoded inside it,
    // rather than the page address itself.
    top->modifyLink(seen);
    EXPECT_EQ(seen.urls, std::vector<std::string>{"https://plus.google.com/share?url=https%3a%2f%2ftop.example%2f"});
}

namespace
{

/// The bar's table, from its start tag through its end.
std::string bar(const std::string &page)
{
    // The result for a page without a bar is a readable marker instead of an empty string, so a
    // failed comparison shows what happened. Only the first bar of the page is returned, and error
    // text in front of it is left out.
    size_t start = page.find("<table class=\"socialmedia\"");
    if (start == std::string::npos) return "(no bar)";
    // the bar's own end: count nested tables
    size_t at = start + 1;
    // The search starts one character past the bar's own start tag, so that tag is represented by
    // the initial depth of 1 and is not counted again. A nested table raises the depth to 2, its
    // end tag brings it back to 1, and the next end tag stops the loop. The page must have
    // balanced table tags.
    for (int depth = 1; depth > 0;)
    {
        // If no start tag follows, find() returns npos, which is larger than any position, so the
        // end tag is taken.
        size_t open = page.find("<table", at), close = page.find("</table>", at);
        if (open < close)
            ++depth, at = open + 1;
        else
            --depth, at = close + 1;
    }
    // After the last step "at" is one past the start of the closing tag; the 8 is the length of
    // "</table>", so the tag itself is included.
    return page.substr(start, at - 1 + 8 - start);
}

// Renders the blocks as a complete page and puts each error in brackets in front of the HTML, so
// errors can be checked from the same string. Without resources an empty store is used, in which
// every image lookup fails. The version parameter hides the constant of the same name.
std::string page(const std::string &blocks, int version = 28, unsigned flags = Flags::noInlining,
                 ResponsiveTest::MemoryResources *resources = nullptr)
{
    ResponsiveTest::MemoryResources none;
    auto rendered = ResponsiveTest::html(Document(parse(ResponsiveTest::documentOf(blocks, version))),
                                         resources != nullptr ? *resources : none, flags);
    std::string errors;
    for (const auto &error : rendered.errors)
        errors += "[" + error + "]";
    return errors + rendered.text;
}

size_t count(const std::string &text, const std::string &what)
{
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

// Builds a platforms object with n distinct names, so that no member replaces another: 3 gives
// {"n0":"x","n1":"x","n2":"x"}.
std::string platforms(int n)
{
    std::string result;
    for (int i = 0; i < n; ++i)
        result += (i ? "," : "") + std::string(R"("n)") + std::to_string(i) + R"(":"x")";
    return "{" + result + "}";
}

} // namespace

TEST(Social, BarStructure)
{
    // At version 26 each button sits in a table of its own, and the space around the icon is
    // padding on the inner cell. The label row spans all button columns, here two.
    const std::string icons = Hosts::icons + "/Socials/Rounded/";
    EXPECT_EQ(
        bar(page(R"({"type":"follow","label":"Follow us","platforms":{"twitter":"ann","facebook":"page"}})", 26)),
        R"(<table class="socialmedia" align="left" style="text-align:left;"><tr><td colspan="2">Follow us</td></tr>)"
        R"(<tr><td align="left"><table><tr><td style="padding-bottom:5px;padding-right:5px;padding-top:5px;">)"
        R"(<a href="https://twitter.com/ann"><img src=")" +
            icons +
            R"(twitter.png" width="32" alt="Twitter" style="height:auto;width:32px;"></a></td></tr></table></td>)"
            R"(<td align="left"><table><tr><td style="padding-bottom:5px;padding-right:5px;padding-top:5px;">)"
            R"(<a href="https://www.facebook.com/page"><img src=")" +
            icons +
            R"(facebook.png" width="32" alt="Facebook" style="height:auto;width:32px;"></a></td></tr></table></td></tr></table>)");
    // version 25: the image in the cell, with margins; an empty follow address writes no anchor
    EXPECT_EQ(
        bar(page(R"({"type":"follow","platforms":{"myspace":"acct"}})", 25)),
        R"(<table class="socialmedia" align="left" style="text-align:left;"><tr><td colspan="1"></td></tr>)"
        R"(<tr><td align="left"><img src=")" +
            Hosts::icons +
            R"(/Socials/Rounded/myspace.png" width="32" alt="myspace" )"
            R"(style="height:auto;margin-bottom:5px;margin-right:5px;margin-top:5px;width:32px;"></td></tr></table>)");

    // The row count includes the label row. Sixteen icons of the default size fill one row of 15
    // and put one in a second, giving 3 rows; at size 48 ten fit, so 11 also need 3. With fewer
    // platforms than would fit, the column count is the number of platforms. An oversized icon, or
    // padding that leaves no room, still gives one column. An empty list keeps its label row and
    // one empty button row.
    struct Rows
    {
        std::string block;
        const char *colspan;
        size_t rows;
    } rows[] = {
        {R"({"type":"follow","platforms":)" + platforms(16) + "}", "15", 3},
        {R"({"type":"follow","platforms":)" + platforms(3) + "}", "3", 2},
        {R"({"type":"follow","icon":{"size":48},"platforms":)" + platforms(11) + "}", "10", 3},
        {R"({"type":"follow","platforms":[]})", "0", 2},
        {R"({"type":"share","icon":{"size":900},"platforms":["twitter","linkedin"]})", "1", 3},
        {R"({"type":"share","icon":{"size":-50},"padding":{"left":400,"right":400},"platforms":["twitter","linkedin"]})",
         "1", 3},
    };
    for (const auto &test : rows)
    {
        // version 25 nests no table per button, so every "tr" is a row of the bar
        std::string table = bar(page(test.block, 25));
        EXPECT_NE(table.find(std::string("colspan=\"") + test.colspan + "\""), std::string::npos)
            << test.block << table;
        EXPECT_EQ(count(table, "<tr>"), test.rows) << test.block;
    }
    std::string big = bar(page(R"({"type":"follow","icon":{"size":48},"platforms":{"twitter":"a"}})"));
    // The size has to reach both the width attribute and the style.
    EXPECT_NE(big.find(R"(width="48")"), std::string::npos);
    EXPECT_NE(big.find("width:48px;"), std::string::npos);

    // a share button always has its anchor; the fallback's is empty
    std::string share =
        bar(page(R"({"type":"share","platforms":["myspace"],"url":"https://p.example/","align":"center"})"));
    // Unlike the follow bar at version 26, the anchor here stands directly in the button's cell,
    // with no inner table.
    EXPECT_NE(share.find(R"(<td align="center"><a href=""><img)"), std::string::npos) << share;
}

TEST(Social, IconsEmbedded)
{
    const std::string icon = Hosts::icons + "/Socials/Rounded/twitter.png";
    ResponsiveTest::MemoryResources resources;
    // The store is keyed by the full icon address, so this entry serves both blocks below.
    resources.files[icon] = ResponsiveTest::png(32, 32);
    const std::string blocks =
        R"({"type":"follow","platforms":{"twitter":"a"}},{"type":"share","platforms":["twitter"]})";
    std::string embedded = page(blocks, 28, Flags::noInlining | Flags::embedImages, &resources);
    EXPECT_EQ(count(embedded, "src=\"cid:"), 2u);
    EXPECT_EQ(embedded.find(icon), std::string::npos);
    size_t first = embedded.find("src=\"cid:"), second = embedded.find("src=\"cid:", first + 1);
    // The first 9 characters are the fixed prefix src="cid: and the other 31 are what follows it,
    // enough to compare the two identifiers.
    EXPECT_EQ(embedded.substr(first, 40), embedded.substr(second, 40)) << "one icon, one Content-ID";

    // The counter already includes the lookups of the first rendering, so it is saved here and
    // must not grow during the second.
    size_t asked = resources.asked;
    // The web version takes precedence over embedding: with both flags set, the two images keep
    // their original address.
    std::string web = page(blocks, 28, Flags::noInlining | Flags::embedImages | Flags::webVersion, &resources);
    EXPECT_EQ(resources.asked, asked) << "nothing downloaded for the web version";
    EXPECT_EQ(count(web, "src=\"" + icon + "\""), 2u);

    // No resources are passed, so the icon cannot be found and the page begins with the bracketed
    // error.
    std::string failed =
        page(R"({"type":"follow","platforms":{"twitter":"a"}})", 28, Flags::noInlining | Flags::embedImages);
    // rfind() with position 0 can only match at the very start, so this checks a prefix. The
    // message names the kind of block and the address.
    EXPECT_EQ(failed.rfind("[Follow: Unable to retrieve image " + icon + "]", 0), 0u) << failed.substr(0, 200);
}
