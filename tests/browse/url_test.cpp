/*
 * Pins down how a URL is taken apart, resolved against a base, compared and edited. A table of
 * texts covers the parts; the later cases change a URL through its query and path methods and then
 * compare its whole text, because each edit must leave separators that still fit together. Text
 * that cannot be a URL has to throw from the constructor, for a relative reference as well as for
 * a full URL.
 */
#include "browse/url.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using Norvander::Browse::Param;
using Norvander::Browse::Url;

namespace
{

// One URL with its expected parts. The port is the written one, 0 if none; effective falls back to
// the scheme's. A null kept means the text comes back unchanged.
struct Parts
{
    const char *text;
    const char *user, *password, *host;
    uint16_t port, effective;
    const char *path, *query, *kept;
};

TEST(Url, PartsOfTheText)
{
    // The user ends at the first colon, so joe:se:cret gives the password se:cret. The fragment is
    // dropped even from the kept text, and an @ after the host belongs to the path or query.
    const std::vector<Parts> table = {
        {"https://joe:se:cret@example.com:8443/a/b?x=1&y=2#frag", "joe", "se:cret", "example.com", 8443, 8443,
         "/a/b?x=1&y=2", "x=1&y=2", "https://joe:se:cret@example.com:8443/a/b?x=1&y=2"},
        {"http://joe@example.com/p", "joe", "", "example.com", 0, 80, "/p", "", "http://joe@example.com/p"},
        {"http://example.com/mail@example.org", "", "", "example.com", 0, 80, "/mail@example.org", "", nullptr},
        {"http://example.com:81/x?to=a@b", "", "", "example.com", 81, 81, "/x?to=a@b", "to=a@b", nullptr},
        {"HTTPS://Example.COM", "", "", "Example.COM", 0, 443, "", "", nullptr},
        {"ftp://example.com/f", "", "", "example.com", 0, 0, "/f", "", nullptr},
        {"http://example.com?q=1", "", "", "example.com", 0, 80, "", "q=1", nullptr},
    };
    for (const Parts &c : table)
    {
        SCOPED_TRACE(c.text);
        Url url(c.text);
        EXPECT_EQ(url.user(), c.user);
        EXPECT_EQ(url.password(), c.password);
        EXPECT_EQ(url.host(), c.host);
        EXPECT_EQ(url.port(), c.port);
        EXPECT_EQ(url.effectiveport(), c.effective);
        EXPECT_EQ(url.path(), c.path);
        EXPECT_EQ(url.query(), c.query);
        EXPECT_EQ(url.text(), c.kept != nullptr ? c.kept : c.text);
    }
}

TEST(Url, Failures)
{
    try
    {
        Url url("example.com/path");
        FAIL() << "no scheme separator accepted";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "Invalid URL example.com/path");
    }
    EXPECT_ANY_THROW(Url("http://exa mple.com/"));
    // a port past 16 bits must not wrap onto another service of the host (65561 would be 25)
    for (const char *text :
         {"http://example.com:65536/", "http://example.com:65561/x", "http://example.com:99999999999"})
        EXPECT_THROW(Url{text}, std::runtime_error) << text;
    // A reference that brings its own host has its port checked like that of a full URL.
    EXPECT_THROW(Url(Url("http://example.com/a"), "://example.com:65561/"), std::runtime_error);
    EXPECT_EQ(Url("http://example.com:65535/").port(), 65535);
    // a line break would end the request line and start header lines of the URL's own choosing
    for (const char *text :
         {"http://example.com/a\r\nX-Injected: 1", "http://example.com/a?b=\nc", "http://example.com/\r"})
        EXPECT_THROW(Url{text}, std::runtime_error) << text;
    EXPECT_THROW(Url(Url("http://example.com/a"), "b\r\nX-Injected: 1"), std::runtime_error);
}

TEST(Url, RelativeReferences)
{
    Url base("http://example.com:8080/dir/page.html?q=1");
    // A leading slash keeps the base's scheme, host and port; a bare name replaces what follows
    // the last slash of the path; a leading :// keeps only the scheme. The base's query is gone in
    // each case.
    EXPECT_EQ(Url(base, "/x").text(), "http://example.com:8080/x");
    EXPECT_EQ(Url(base, "x").text(), "http://example.com:8080/dir/x");
    EXPECT_EQ(Url(base, "://other.org/x").text(), "http://other.org/x");
    EXPECT_EQ(Url(base, "://other.org/x").hostname().ascii(), std::string("other.org"));
    // a base without a path: the reference must not run into the host name or the port
    EXPECT_EQ(Url(Url("http://example.com"), "x").text(), "http://example.com/x");
    EXPECT_EQ(Url(Url("http://example.com"), "x").hostname().ascii(), std::string("example.com"));
    EXPECT_EQ(Url(Url("http://example.com:81?q=1"), "x").text(), "http://example.com:81/x");
    EXPECT_EQ(Url(Url("http://example.com?q=1"), "/x").text(), "http://example.com/x");
    EXPECT_EQ(Url(Url("http://example.com"), "://other.org/x").text(), "http://other.org/x");
}

TEST(Url, EqualityAndOrder)
{
    EXPECT_EQ(Url("HTTP://EXAMPLE.com/a"), Url("http://example.COM/a"));
    EXPECT_NE(Url("http://example.com/A"), Url("http://example.com/a"));
    // Equality looks at the written port, so :80 differs from no port although both lead to port
    // 80.
    EXPECT_NE(Url("http://example.com:80/a"), Url("http://example.com/a"));
    EXPECT_NE(Url("http://u@example.com/a"), Url("http://example.com/a"));
    EXPECT_EQ(Url("http://example.com?x"), Url("http://example.com?x"));
    EXPECT_LT(Url("http://a.com/"), Url("http://b.com/"));
    EXPECT_LT(Url("http://a.com/"), Url("http://a.com/x"));
    // Ports are ordered as numbers; as text, 80 would come after 443.
    EXPECT_LT(Url("http://a.com:80/"), Url("http://a.com:443/"));
    EXPECT_FALSE(Url("http://A.com/") < Url("http://a.com/"));
}

TEST(Url, QueryParameters)
{
    Url url("http://example.com");
    url.add("a b", "c&d");
    // Without a path, a slash is put in before the question mark.
    EXPECT_EQ(url.text(), "http://example.com/?a+b=c%26d");
    url.add("x", "1");
    EXPECT_EQ(url.text(), "http://example.com/?a+b=c%26d&x=1");
    EXPECT_EQ(url.get("a b"), "c&d");
    EXPECT_TRUE(url.contains("x"));
    EXPECT_EQ(url.get("missing"), "");

    Url path("http://example.com/p");
    path.add("k", "v");
    EXPECT_EQ(path.text(), "http://example.com/p?k=v");

    // A name without an equals sign has an empty value, and the trailing & yields no parameter.
    Url repeated("http://example.com/p?a=1&b&a=2&");
    std::vector<std::string> seen;
    repeated.traverse(
        [&](const Param &param)
        {
            seen.push_back(param.name + "=" + param.value);
            return true;
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b=", "a=2"}));
    // Removes both parameters called a along with their separators; when the last parameter goes,
    // so does the question mark.
    repeated.remove("a");
    EXPECT_EQ(repeated.text(), "http://example.com/p?b");
    repeated.remove("b");
    EXPECT_EQ(repeated.text(), "http://example.com/p");
    EXPECT_FALSE(repeated.contains("b"));
}

TEST(Url, ReplacingThePath)
{
    Url url("http://example.com/old?q=1");
    // The length is passed along with the text, here 9 for new/place, and the missing leading
    // slash is added.
    url.path("new/place", 9);
    EXPECT_EQ(url.text(), "http://example.com/new/place?q=1");
    url.path("", 0);
    EXPECT_EQ(url.text(), "http://example.com?q=1");
    Url bare("http://example.com");
    bare.path("/x", 2);
    EXPECT_EQ(bare.text(), "http://example.com/x");
    EXPECT_EQ(bare.path(), "/x");
}

TEST(Url, CopiesKeepTheirOwnPointers)
{
    auto *original = new Url("http://example.com/a?b=c");
    Url copy(*original);
    Url assigned("http://other/");
    assigned = *original;
    // Deleted before the checks, so a copy still pointing into the original's text would read
    // freed memory.
    delete original;
    EXPECT_EQ(copy.query(), "b=c");
    EXPECT_EQ(assigned.host(), "example.com");
}

} // namespace
