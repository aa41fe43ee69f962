#include "html/url.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using Norvander::Html::Url;
using namespace std::string_literals;

namespace
{

Url parse(const std::string &text)
{
    return Url(text.data(), text.size());
}

std::vector<std::pair<std::string, std::string>> pairs(const Url::Vars &vars)
{
    std::vector<std::pair<std::string, std::string>> all;
    for (const Url::Var &var : vars)
        all.emplace_back(var.name, var.value);
    return all;
}

} // namespace

TEST(Url, Pieces)
{
    Url url = parse("HTTPS://Shop:8080/A b?x=1&y=a%2Fb#Top");
    EXPECT_EQ(url.protocol, "https");
    EXPECT_EQ(url.host, "shop");
    EXPECT_EQ(url.port, 8080);
    EXPECT_EQ(url.path, "A%20b");
    EXPECT_EQ(pairs(url.vars), (std::vector<std::pair<std::string, std::string>>{{"x", "1"}, {"y", "a/b"}}));
    EXPECT_EQ(url.fragment, "Top");
    EXPECT_EQ(url.str(), "https://shop:8080/A%20b?x=1&y=a%2fb#Top");

    Url login = parse("http://Me:S3cret@Host/p@q?m=a@b");
    EXPECT_EQ(login.user, "Me");
    EXPECT_EQ(login.password, "S3cret");
    EXPECT_EQ(login.host, "host");
    EXPECT_EQ(login.path, "p@q");
    EXPECT_EQ(login.str(), "http://Me:S3cret@host/p@q?m=a%40b");
}

TEST(Url, Rebuilding)
{
    struct Row
    {
        std::string text;
        std::string str;
    } rows[] = {
        {"http://example.com/", "http://example.com"},
        {"http://example.com", "http://example.com"},
        {"http://example.com?a=1", "http://example.com/?a=1"},
        {"http://example.com#top", "http://example.com/#top"},
        {"http://user@example.com/x", "http://user@example.com/x"},
        {"http://a/b?c@d=e", "http://a/b?c%40d=e"},
        {"http://a?b/c=d", "http://a/?b%2fc=d"},
        {"http://a/?q=x+y%20z&r=%7e-._~!", "http://a/?q=x+y+z&r=~-._~%21"},
        {"http://a/b?a=1&b&c=3&&", "http://a/b?a=1&c=3"},
        {"http://a/?n=1&n=2", "http://a/?n=1&n=2"},
        {"http://a:0/", "http://a"},
        {"http://a:/x", "http://a/x"},
        {"http://a:80x/", "http://a:80"},
        {"http://a/%zz?v=%4", "http://a/%zz?v="},
        {"http://a/x\0y#f\0g"s, "http://a/x#f\0g"s},
        {"http://[2001:DB8::1]:8080/i.png", "http://[2001:db8::1]:8080/i.png"},
        {"http://[::1]/", "http://[::1]"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(parse(row.text).str(), row.str) << row.text;
}

TEST(Url, Failures)
{
    struct Row
    {
        std::string text;
        const char *error;
    } rows[] = {
        {"", "Empty url supplied"},
        {"example.com/a", "No protocol is set"},
        {"#http://a", "No protocol is set"},
        {"ftp://a/", "Unknown protocol"},
        {"javascript:alert(1)", "Unknown protocol"},
        {"http:/a", "Invalid protocol separator"},
        {"http:", "Invalid protocol separator"},
        {"http://a:65616/", "Invalid port"},
        {"http://a:-1/", "Invalid port"},
        {"http://a:99999999999999999999999/", "Invalid port"},
    };
    for (const Row &row : rows)
    {
        try
        {
            parse(row.text);
            ADD_FAILURE() << row.text << " parsed";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), row.error) << row.text;
        }
    }
    EXPECT_EQ(parse("http://a:65535/").port, 65535);
}

TEST(Url, Vars)
{
    Url url = parse("http://a/?utm=1&id=7&utm=2");
    EXPECT_FALSE(url.vars.add("noequals"));
    EXPECT_TRUE(url.vars.add("k%20x=v+w"));
    EXPECT_TRUE(url.vars.add("n+m", "a%26b"));
    EXPECT_EQ(url.vars.size(), 5u);

    auto first = url.vars.find("utm");
    ASSERT_NE(first, url.vars.index().end());
    EXPECT_EQ(first->second->value, "1") << "the first of two pieces of one name";
    url.vars.erase(first);
    url.vars.erase(url.vars.find("utm"));
    EXPECT_EQ(url.vars.find("utm"), url.vars.index().end());
    EXPECT_EQ(url.str(), "http://a/?id=7&k+x=v+w&n+m=a%26b");

    // a copy has an index of its own
    Url copy = url;
    copy.vars.erase(copy.vars.find("id"));
    EXPECT_EQ(copy.str(), "http://a/?k+x=v+w&n+m=a%26b");
    EXPECT_EQ(url.str(), "http://a/?id=7&k+x=v+w&n+m=a%26b");
}
