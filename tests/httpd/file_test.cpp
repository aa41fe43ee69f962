#include "fixture.h"
#include "httpd/file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace Testing;

namespace
{

/// root/ with an index, typed files, a directory without index, a pipe, a link out and a sibling sharing the prefix.
class Tree
{
public:
    Tree()
    {
        char dir[] = "/tmp/kestrom-httpd-files-XXXXXX";
        base = mkdtemp(dir);
        root = base + "/www";
        mkdir(root.c_str(), 0755);
        mkdir((root + "/empty").c_str(), 0755);
        mkdir((base + "/www2").c_str(), 0755);
        put("/www/index.html", "<html>index</html>");
        put("/www/app.JS", "var x;");
        put("/www/page.Html", "<p>");
        put("/www/style.css", "p{}");
        static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0";
        put("/www/data.png", std::string(png, sizeof png - 1));
        put("/www/notes", "plain words in a text file\n");
        put("/www2/secret", "secret");
        put("/outside", "outside");
        symlink((base + "/outside").c_str(), (root + "/link").c_str());
        mkfifo((root + "/fifo").c_str(), 0644);
    }
    ~Tree() { std::system(("rm -rf " + base).c_str()); }
    void put(const std::string &name, const std::string &content)
    {
        std::ofstream(base + name, std::ios::binary) << content;
    }
    std::string base, root;
};

class FileTest : public ::testing::Test
{
protected:
    // Connections own themselves: the test ends when the last one is gone.
    void TearDown() override
    {
        EXPECT_TRUE(loop.runUntil([&] { return server.connections() == 0; }, 10));
    }
    FileTest() : directory(tree.root.c_str()) { site.directory = &directory; }
    Tree tree;
    Httpd::Directory directory;
    Loop loop;
    Site site;
    Httpd::Server server{&loop, nullptr, &site, 0};
    uint16_t port = listen(server);

    Output get(const std::string &path, const std::string &options = "")
    {
        return run(loop, "curl -s --path-as-is -D - " + options + " 'http://127.0.0.1:" + std::to_string(port) +
                             "/files" + path + "'");
    }
};

TEST_F(FileTest, TypesIndexAndRefusals)
{
    struct Case
    {
        const char *path;
        const char *status;
        const char *contains;
    } cases[] = {
        {"/", "200", "content-type: text/html"},
        {"/?x=1", "200", "<html>index</html>"},
        {"/app.JS", "200", "content-type: text/javascript"},
        {"/page.Html", "200", "content-type: text/html"},
        {"/style.css", "200", "content-type: text/css"},
        {"/data.png", "200", "content-type: image/png"},
        {"/notes", "200", "content-type: text/plain"},
        {"/empty", "404", "not a real file"},
        // Opening a pipe nobody writes to would hold the worker for good.
        {"/fifo", "404", "not a real file"},
        {"/missing", "404", "No such file or directory"},
        {"/../www2/secret", "404", "illegal path"},
        {"/../outside", "404", "illegal path"},
        {"/link", "404", "illegal path"},
        {"/%2e%2e/outside", "404", "No such file or directory"},
    };
    for (const auto &c : cases)
    {
        auto out = get(c.path);
        EXPECT_EQ(out.out.substr(9, 3), c.status) << c.path << "\n" << out.out;
        EXPECT_NE(out.out.find(c.contains), std::string::npos) << c.path << "\n" << out.out;
    }
    EXPECT_EQ(directory.fullpath("/a", 2), tree.root + "/a");
    Httpd::Directory slash((tree.root + "/").c_str());
    EXPECT_EQ(slash.fullpath("/a", 2), directory.fullpath("/a", 2));
    EXPECT_EQ(slash.fullpath("a", 1), directory.fullpath("/a", 2));
    EXPECT_THROW(Httpd::Directory((tree.root + "/index.html").c_str()), std::runtime_error);
    EXPECT_THROW(Httpd::Directory((tree.root + "/nothing").c_str()), std::runtime_error);
}

TEST_F(FileTest, EntityTagsAnd304)
{
    auto first = get("/style.css");
    auto field = [](const std::string &text, const std::string &name)
    {
        size_t at = text.find(name + ": ");
        if (at == std::string::npos) return std::string();
        at += name.size() + 2;
        return text.substr(at, text.find("\r\n", at) - at);
    };
    std::string tag = field(first.out, "etag");
    std::string modified = field(first.out, "last-modified");
    auto digest = run(loop, "printf 'p{}' | md5sum | cut -c1-32");
    EXPECT_EQ(tag, "\"" + digest.out.substr(0, 32) + "\"");
    // The tags decide when the request names any (weakly compared); only without them does the date.
    const std::string since = "-H 'If-Modified-Since: " + modified + "' ";
    const std::string early = "-H 'If-Modified-Since: Thu, 01 Jan 1970 00:00:01 GMT' ";
    struct Case
    {
        std::string what, options, status;
    } cases[] = {
        {"the tag", "-H 'If-None-Match: " + tag + "'", "304"},
        {"the tag in a list", "-H 'If-None-Match: \"x\" , " + tag + " , \"y\"'", "304"},
        {"the tag as a weak one", "-H 'If-None-Match: W/" + tag + "'", "304"},
        {"any tag", "-H 'If-None-Match: *'", "304"},
        {"the tag and the date", "-H 'If-None-Match: " + tag + "' " + since, "304"},
        {"the tag and an earlier date", "-H 'If-None-Match: " + tag + "' " + early, "304"},
        {"another tag", "-H 'If-None-Match: \"x\"'", "200"},
        {"another tag and the date", "-H 'If-None-Match: \"x\"' " + since, "200"},
        {"the tag without its quotes", "-H 'If-None-Match: " + tag.substr(1, 32) + "'", "200"},
        {"the date", since, "304"},
        {"an earlier date", early, "200"},
        {"nothing", "", "200"},
    };
    for (const auto &c : cases)
    {
        auto out = get("/style.css", c.options);
        EXPECT_EQ(out.out.substr(9, 3), c.status) << c.what << "\n" << out.out;
        if (c.status != "304") continue;
        EXPECT_EQ(field(out.out, "content-length"), "0") << c.what;
        EXPECT_EQ(out.out.substr(out.out.find("\r\n\r\n") + 4), "") << c.what;
        EXPECT_EQ(field(out.out, "etag"), tag) << c.what;
    }
}

TEST_F(FileTest, APeerThatStopsReadingGivesUpItsWorker)
{
    // One worker only: a download nobody reads must not keep it from the next request.
    tree.put("/www/big", std::string(48 << 20, 'b'));
    Httpd::Server one{&loop, nullptr, &site, 0, 1};
    uint16_t onePort = listen(one);
    std::string answer;
    bool finished = alongside(
        loop,
        [&]
        {
            Client stalled(onePort);
            int small = 4096;
            setsockopt(stalled.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            stalled.send("GET /files/big HTTP/1.1\r\n\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Client next(onePort);
            next.send("GET /thread HTTP/1.1\r\nConnection: close\r\n\r\n");
            answer = next.readAll(20);
        },
        40);
    EXPECT_TRUE(finished);
    EXPECT_NE(answer.find("worker"), std::string::npos) << answer;
    EXPECT_TRUE(loop.runUntil([&] { return one.connections() == 0; }, 20));
}

} // namespace
