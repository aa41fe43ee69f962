#include "browse/cachecontrol.h"
#include "browse/file.h"
#include "browse/header.h"
#include "browse/url.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using Norvander::Browse::CacheControl;
using Norvander::Browse::File;
using Norvander::Browse::Header;
using Norvander::Browse::Url;

namespace
{

std::string failure(std::string text)
{
    try
    {
        Header header(text.data(), text.size(), false, false);
    }
    catch (const std::runtime_error &error)
    {
        return error.what();
    }
    return "";
}

TEST(Header, StatusLineAndFields)
{
    std::string text = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nX-A:  one\r\nx-a:two\r\nEmpty:\r\n\r\nbody";
    size_t end = text.find("\r\n\r\n") + 2;
    Header header(text.data(), text.size(), true, false);
    EXPECT_EQ(header.major(), 1u);
    EXPECT_EQ(header.minor(), 1u);
    EXPECT_EQ(header.code(), 200u);
    EXPECT_TRUE(header.secure());
    EXPECT_EQ(header.contentLength(), 12);
    EXPECT_STREQ(header.get("x-a"), "one");
    EXPECT_STREQ(header.next(header.get("X-A")), "two");
    EXPECT_EQ(header.next(header.next(header.get("X-A"))), nullptr);
    EXPECT_STREQ(header.get("empty"), "");
    EXPECT_EQ(header.size(), end);
    EXPECT_TRUE(header.keepAlive());
    EXPECT_FALSE(header.chunked());
}

TEST(Header, FailureTexts)
{
    const std::vector<std::pair<std::string, std::string>> table = {
        {"HTTP/1.1 204\r\n\r\n", "whitespace missing"},
        {"HTTX/1.1 200 OK\r\n\r\n", "Unrecognized HTTP header"},
        {"ICY 200 OK\r\n\r\n", "Unrecognized HTTP header"},
        {"HTTP/1-1 200 OK\r\n\r\n", "Unrecognized HTTP header"},
        {"HTTP/.1 200 OK\r\n\r\n", "number missing"},
        {"HTTP/1.1 OK\r\n\r\n", "number missing"},
        {"HTTP/1.1 200OK\r\n\r\n", "whitespace missing"},
        {"HTTP/1.1 200 OK", "newline missing"},
        {"HTTP/1.1 200 OK\r\nNoColon\r\n\r\n", "colon is missing"},
        {"HTTP/1.1 200 OK\r\nA: b", "end-of-line at http header missing"},
        {"HTTP/1.1 200 OK\r\nA: b\r\n", "empty line after header is missing"},
        {"HTTP/1.1 200 OK\r\nA: b\r\n\n", "empty line after header is missing"},
        {"HTTP/1.1 200 \r\n\r\n", ""},
    };
    for (const auto &[text, expected] : table)
        EXPECT_EQ(failure(text), expected) << text;
}

TEST(Header, KeepAliveChunkedAndLength)
{
    struct Case
    {
        const char *head;
        bool keepAlive, chunked;
        int64_t length;
    };
    const std::vector<Case> table = {
        {"HTTP/1.0 200 OK\r\n\r\n", false, false, 0},
        {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\n\r\n", true, false, 0},
        {"HTTP/1.1 200 OK\r\nConnection: keep-alive, close\r\n\r\n", false, false, 0},
        {"HTTP/1.1 200 OK\r\nConnection: Upgrade\r\nTransfer-Encoding: Chunked\r\n\r\n", true, true, 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", true, false, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n", true, false, 12},
        {"HTTP/2.0 200 OK\r\nContent-Length: x\r\n\r\n", true, false, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4294967298\r\n\r\n", true, false, 4294967298},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", true, false, INT64_MAX},
    };
    for (const Case &c : table)
    {
        std::string text = c.head;
        Header header(text.data(), text.size(), false, false);
        EXPECT_EQ(header.keepAlive(), c.keepAlive) << c.head;
        EXPECT_EQ(header.chunked(), c.chunked) << c.head;
        EXPECT_EQ(header.contentLength(), c.length) << c.head;
    }
}

TEST(Header, ParsedCopyOutlivesTheText)
{
    auto *text = new std::string("HTTP/1.1 301 Moved\r\nLocation: /there\r\n\r\ntrailing body");
    Header copied(text->data(), text->size(), false, true);
    Header again(copied);
    EXPECT_EQ(*text, "HTTP/1.1 301 Moved\r\nLocation: /there\r\n\r\ntrailing body");
    delete text;
    EXPECT_STREQ(copied.get("location"), "/there");
    EXPECT_STREQ(again.get("location"), "/there");
    EXPECT_EQ(again.code(), 301u);
}

TEST(CacheControl, Directives)
{
    CacheControl control(" public, Max-Age=60 ,s-maxage=0\tPrivate");
    EXPECT_TRUE(control.has("private"));
    EXPECT_FALSE(control.has("no-store"));
    EXPECT_FALSE(control.has("max-age"));
    EXPECT_EQ(control.maxAge(), 60u);
    EXPECT_EQ(CacheControl("s-maxage=30, max-age=60").maxAge(), 30u);
    EXPECT_FALSE(CacheControl("s-maxage=0").maxAge().has_value());
    EXPECT_EQ(CacheControl("max-age=").maxAge(), 0u);
    EXPECT_FALSE(CacheControl(nullptr).maxAge().has_value());
}

File::Members members(const char *url, const std::string &head)
{
    std::string text = head;
    Header header(text.data(), text.size(), false, false);
    return File::Members(Url(url), header, true);
}

TEST(File, NamesAndContentTypes)
{
    struct Case
    {
        const char *url, *head, *name, *type;
    };
    const std::vector<Case> table = {
        {"http://h/dir/file.txt?x=1",
         "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"r.csv\"\r\nContent-Type: text/csv; "
         "name=other.csv\r\n\r\n",
         "r.csv", "text/csv"},
        {"http://h/dir/file.txt", "HTTP/1.1 200 OK\r\nContent-Type: image/png; name=\"pic.png\"\r\n\r\n", "pic.png",
         "image/png"},
        {"http://h/dir/file.txt?x=/y", "HTTP/1.1 200 OK\r\n\r\n", "file.txt", ""},
        {"http://h/dir/", "HTTP/1.1 200 OK\r\n\r\n", "", ""},
        {"http://h", "HTTP/1.1 200 OK\r\n\r\n", "", ""},
        {"http://h/a.bin", "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed\r\n\r\n", "a.bin", ""},
        {"http://h/a.bin", "HTTP/1.1 200 OK\r\nContent-Disposition: ;;\r\n\r\n", "a.bin", ""},
    };
    for (const Case &c : table)
    {
        File::Members file = members(c.url, c.head);
        EXPECT_EQ(file.name, c.name) << c.url << " " << c.head;
        EXPECT_EQ(file.contentType, c.type) << c.url << " " << c.head;
    }
}

TEST(File, RebuiltHeadKeepsSpacingAndTheBodyOffset)
{
    std::string head = "HTTP/1.1 200 OK\r\nA:x\r\nB:   y\r\nC:\t z \r\n\r\n";
    File::Members file = members("http://h/f", head);
    EXPECT_EQ(file.data, head.substr(0, head.size() - 2));
    EXPECT_EQ(file.header.size(), file.data.size());
    file.data += "BODY";
    EXPECT_EQ(file.data.substr(file.header.size()), "BODY");
}

TEST(File, CachedTextParsesBack)
{
    std::string cached = "HTTP/1.1 200 OK\r\nETag: \"1\"\r\n\r\nthe body";
    File::Members file(Url("https://h/f"), cached.data(), cached.size(), true, false);
    EXPECT_EQ(file.data.substr(file.header.size()), "the body");
    EXPECT_STREQ(file.header.get("etag"), "\"1\"");
    EXPECT_TRUE(file.header.secure());
    EXPECT_EQ(cached, "HTTP/1.1 200 OK\r\nETag: \"1\"\r\n\r\nthe body");
    std::string broken = "garbage";
    EXPECT_THROW(File::Members(Url("http://h/f"), broken.data(), broken.size(), false, true), std::runtime_error);
}

} // namespace
