// Social networks and the links of their buttons.
#include "responsive/helpers.h"
#include "responsive/hosts.h"
#include "responsive/linkcontainer.h"
#include "responsive/platform.h"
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

const Version version(28);

std::unique_ptr<const Platform::Base> platform(const char *name, const std::string &settings = "null")
{
    // JSON::parse, which (unlike the helper) takes "null"
    JSON::Value json = JSON::parse(settings.c_str(), settings.size());
    const Platform::Base *made = Platform::Base::create(version, name, json);
    if (made == nullptr) made = new Platform::Dummy(version, name, json);
    return std::unique_ptr<const Platform::Base>(made);
}

std::string share(const char *name, const std::string &settings, const std::string &link,
                  const std::string &description = "")
{
    LinkContainer container(version, parse(link), nullptr);
    return platform(name, settings)->share(container, description, nullptr);
}

} // namespace

TEST(Social, RegistryIconsAndSettings)
{
    for (const char *name : {"Twitter", "TWITTER", "myspace"})
    {
        EXPECT_EQ(Platform::Base::create(version, name, JSON::Value()), nullptr) << name;
        auto fallback = platform(name);
        EXPECT_STREQ(fallback->alt(), name);
    }
    auto second = platform("twitter2", R"("@ann")");
    EXPECT_STREQ(second->alt(), "Twitter");
    EXPECT_EQ(second->follow(nullptr), "https://twitter.com/ann");
    const std::string base = Hosts::icons + "/Socials/";
    EXPECT_EQ(second->icon("rounded"), base + "Rounded/twitter2.png");
    struct Icon
    {
        const char *type;
        const char *segment;
    } icons[] = {{"rounded", "Rounded"}, {"Rounded", "Rounded"}, {"ROUNDED", "Rounded"},
                 {"roundedcorners", "RoundedCorners"}, {"ROUNDEDCORNERS", "RoundedCorners"},
                 {"sQUARE", "Square"}, {"", ""}};
    auto facebook = platform("facebook");
    for (const auto &icon : icons)
        EXPECT_EQ(facebook->icon(icon.type), base + icon.segment + "/facebook.png") << icon.type;
    EXPECT_STREQ(platform("googleplus")->alt(), "Google+");
    EXPECT_STREQ(platform("linkedin")->alt(), "LinkedIn");

    auto plain = platform("myspace", R"("acct")");
    EXPECT_EQ(plain->identifier.text(), "acct");
    EXPECT_EQ(plain->attributes.type(), fjson_type_null);
    EXPECT_EQ(platform("myspace", R"({"attributes":{"a":"1"}})")->identifier.text(), "");

    // the fallback follows only addresses, and shares nothing
    EXPECT_EQ(platform("myspace", R"("HTTP://Example.COM")")->follow(nullptr), "http://example.com");
    EXPECT_EQ(plain->follow(nullptr), "");
    EXPECT_EQ(share("myspace", "null", R"({"url":"https://p.example/"})"), "");
    Variables data(parse(R"({"who":"https://me.example/page"})"));
    EXPECT_EQ(platform("myspace", R"({"identifier":"{$who}"})")->follow(&data), "https://me.example/page");
}

TEST(Social, LinksAndAttributes)
{
    auto twitter = platform("twitter", R"({"identifier":"ann","attributes":{"target":"_top","b":"2"}})");
    LinkContainer container(version, parse(R"({"url":"https://p.example/","attributes":{"a":"1","target":"_blank"}})"),
                            nullptr);
    Template description(version, parse(R"("words")"));
    ShareLink link(twitter.get(), &container, &description);
    std::vector<std::string> seen;
    link.attributes([&seen](const char *name, const char *value) { seen.push_back(std::string(name) + "=" + value); });
    EXPECT_EQ(seen, (std::vector<std::string>{"href=https://twitter.com/intent/tweet/?url=https%3a%2f%2fp.example%2f&text=words",
                                              "a=1", "target=_top", "b=2"}));

    FollowLink follow(twitter.get());
    EXPECT_STREQ(follow.url(), "https://twitter.com/ann");
    EXPECT_EQ(follow.attributes().object(), twitter->attributes.object()) << "shared until copied";
    FollowLink copy(follow);
    copy.url("https://replaced.example/");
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
    personal.attributes([&seen](const char *name, const char *value) { seen.push_back(std::string(name) + "=" + value); });
    EXPECT_EQ(seen, (std::vector<std::string>{"href=https://replaced.example/", "b=2", "n=x"}));

    auto numeric = platform("facebook", R"({"attributes":{"tabindex":3}})");
    FollowLink numbered(numeric.get());
    EXPECT_STREQ(numbered.attribute("tabindex"), "3");
    seen.clear();
    numbered.attributes([&seen](const char *name, const char *) { seen.emplace_back(name); });
    EXPECT_EQ(seen, std::vector<std::string>{"href"});
}

TEST(Social, NetworkAddresses)
{
    const std::string page = R"({"url":"https://p.example/?a=1&b=2","title":"The title"})";
    const std::string untitled = R"({"url":"https://p.example/x"})";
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
        {"twitter", R"({"via":""})", untitled, "d", "https://twitter.com/intent/tweet/?url=https%3a%2f%2fp.example%2fx&text=d"},
        {"twitter", R"({"hashtags":["news",5,"mail"]})", untitled, "",
         "https://twitter.com/intent/tweet/?url=https%3a%2f%2fp.example%2fx&hashtags=news%2cmail"},
        {"twitter", R"({"hashtags":[5]})", untitled, "", "https://twitter.com/intent/tweet/?url=https%3a%2f%2fp.example%2fx"},
        {"facebook", R"({"appid":"123"})", untitled, "",
         "https://www.facebook.com/dialog/feed?display=popup&link=https%3a%2f%2fp.example%2fx&app_id=&redirect_uri=" +
             std::string("https%3a%2f%2ffacebook-redirect.invalid%2f")},
        {"facebook", R"({"appid":"123","redirect_uri":"https://r.example/"})", page, "About",
         "https://www.facebook.com/dialog/feed?display=popup&link=https%3a%2f%2fp.example%2f%3fa%3d1%26b%3d2&app_id=123&"
         "redirect_uri=https%3a%2f%2fr.example%2f&caption=The+title&description=About"},
        {"linkedin", "null", page, "S",
         "http://www.linkedin.com/shareArticle?mini=true&url=https%3a%2f%2fp.example%2f%3fa%3d1%26b%3d2&title=The+title&summary=S"},
        {"linkedin", "null", untitled, "", "http://www.linkedin.com/shareArticle?mini=true&url=https%3a%2f%2fp.example%2fx"},
        {"googleplus", "null", R"({"url":""})", "x", "https://plus.google.com/share?url="},
    };
    for (const auto &test : cases)
        EXPECT_EQ(share(test.name, test.settings, test.link, test.description), test.expected)
            << test.name << " " << test.settings;

    struct Follow
    {
        const char *name;
        const char *identifier;
        const char *expected;
    } follows[] = {
        {"twitter", "@@ann", "https://twitter.com/@ann"},  {"twitter", "", "https://twitter.com/"},
        {"googleplus", "+bob", "https://plus.google.com/bob"}, {"facebook", "+page", "https://www.facebook.com/+page"},
        {"linkedin", "carl", "https://www.linkedin.com/in/carl"},
        {"linkedin", "https://www.linkedin.com/company/x", "https://www.linkedin.com/company/x"},
    };
    for (const auto &test : follows)
        EXPECT_EQ(platform(test.name, "\"" + std::string(test.identifier) + "\"")->follow(nullptr), test.expected)
            << test.name << " " << test.identifier;
}
