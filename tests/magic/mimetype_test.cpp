/*
 * Checks how a content type is chosen from a file name, from the bytes through the cookie's
 * database, or from an assigned string. Each test builds its own Cookie, so whether the database
 * has been loaded is judged from a fresh start.
 */
#include "magic/cookie.h"
#include "magic/mimetype.h"

#include <gtest/gtest.h>

#include <string>

using namespace Norvander::Magic;

namespace
{

TEST(Magic, NamesDecideFirst)
{
    struct Case
    {
        const char *name;
        const char *type;
    } cases[] = {
        {"site/Style.CSS", "text/css"}, {"index.html", "text/html"}, {"archive.tar.js", "text/javascript"},
        {"page.htm", nullptr},          {"README", nullptr},         {"dir.js/file", nullptr},
    };
    for (const auto &c : cases)
    {
        const char *type = filename2type(c.name);
        // Null on either side is compared as an empty string, because a std::string must not be
        // built from a null pointer.
        EXPECT_EQ(type ? std::string(type) : "", c.type ? c.type : "") << c.name;
    }
    Cookie cookie;
    EXPECT_EQ(MimeType(cookie, "index.html", "\x89PNG\r\n\x1a\n", 8).str(), "text/html");
    EXPECT_FALSE(cookie.loaded()) << "a name that decides never loads the database";
}

TEST(Magic, AssignKeepsTypeOnly)
{
    Cookie cookie;
    MimeType type(cookie, "x.css");
    EXPECT_EQ(type.assign("text/plain; charset=us-ascii"), "text/plain");
    EXPECT_EQ(type.assign("image/png"), "image/png");
    EXPECT_EQ(type.assign(nullptr), "application/octet-stream");
}

TEST(Magic, DetectsContent)
{
    Cookie cookie;
    ASSERT_TRUE(cookie.valid()) << "libmagic1 is installed by scripts/install-deps";
    const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0";
    // The array's size counts the literal's closing zero, hence the minus one; strlen would stop
    // at the first zero inside the data.
    EXPECT_EQ(MimeType(cookie, png, sizeof png - 1).str(), "image/png");
    EXPECT_TRUE(cookie.loaded());
    const char *raw = cookie.buffer("plain words\n", 12);
    ASSERT_NE(raw, nullptr);
    EXPECT_NE(std::string(raw).find("text/plain; charset="), std::string::npos) << raw;
    EXPECT_EQ(MimeType(cookie, "plain words\n", 12).str(), "text/plain");
}

} // namespace
