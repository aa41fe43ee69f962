#pragma once
// What the download tests share: the resource server with its files, private host names, loop helpers.
#include "fixtures/resourceserver.h"
#include "fixtures/systemfiles.h"
#include "responsive/pagehelpers.h"

#include <ev.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace Test
{

using ResponsiveTest::png;

/// Files on the resource server, and the names allowed.test (127.0.96.1) and refused.test (127.0.96.2).
class Resources : public ::testing::Environment
{
public:
    static inline std::filesystem::path dir;

    void SetUp() override
    {
        char pattern[] = "/tmp/kestrom-resources-XXXXXX";
        dir = mkdtemp(pattern);
        std::ofstream(dir / "a.png") << png(31, 17);
        std::ofstream(dir / "b.png") << png(640, 480);
        std::ofstream(dir / "style.css") << "body { color: red }\n";
        std::ofstream(dir / "page.html") << "<html><body>not an image</body></html>\n";
        // A text that goes on after a zero byte.
        static const char text[] = "line one\nline <two>\0hidden";
        std::ofstream(dir / "text.txt").write(text, sizeof text - 1);
        // Real pictures for the image blocks; headers alone for the sizes no picture can have.
        for (const char *picture : {"1200x600 xc:red wide.png", "400x200 xc:blue small.png"})
        {
            std::string arguments(picture);
            std::string name = arguments.substr(arguments.rfind(' ') + 1);
            std::string command =
                "/usr/bin/convert -size " + arguments.substr(0, arguments.rfind(' ')) + " " + (dir / name).string();
            if (std::system(command.c_str()) != 0) throw std::runtime_error("convert failed: " + command);
        }
        std::ofstream(dir / "flat.png") << png(300, 0);
        // a feed, and a document that imports itself
        std::ofstream(dir / "feed.xml")
            << R"(<?xml version="1.0"?><rss version="2.0"><channel><title>N</title>)"
               R"(<item><title>One &amp;amp; two</title><link>https://n.example/1</link>)"
               R"(<description>&lt;i&gt;first&lt;/i&gt;</description></item>)"
               R"(<item><title>Three</title><link>https://n.example/3</link></item></channel></rss>)";
        std::ofstream(dir / "self.json") << R"({"type":"import","url":"http://127.0.96.1:8096/files/self.json"})";
        std::ofstream(dir / "twitter.png") << png(32, 32);
        // a video still, as the thumbnail service names it
        std::ofstream(dir / "abcdefghi_-") << png(480, 360);
        std::ofstream(dir / "huge.png") << png(4294967295u, 10);
        Fixtures::ResourceServer::ensure(dir.string());
        // nothing listens on the name server: only the hosts file answers
        Fixtures::SystemFiles::install("nameserver 127.0.96.1\noptions timeout:1 attempts:1\n",
                                       "127.0.96.1 allowed.test\n127.0.96.2 refused.test\n");
    }

    void TearDown() override { std::filesystem::remove_all(dir); }
};

inline const auto *resourcesEnvironment = ::testing::AddGlobalTestEnvironment(new Resources);

inline std::string url(const char *address, const std::string &path)
{
    return std::string("http://") + address + ":8096" + path;
}

/// Runs the loop until the condition holds or the seconds have passed.
inline bool runUntil(struct ev_loop *loop, const std::function<bool()> &condition, double seconds = 10.0)
{
    ev_timer tick;
    ev_timer_init(
        &tick, [](struct ev_loop *, ev_timer *, int) {}, 0.01, 0.01);
    ev_timer_start(loop, &tick);
    double end = ev_time() + seconds;
    while (!condition() && ev_time() < end)
        ev_run(loop, EVRUN_ONCE);
    ev_timer_stop(loop, &tick);
    return condition();
}

} // namespace Test
