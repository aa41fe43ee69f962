#pragma once
// What the download tests share: the resource server with its files, private host names, loop helpers.
#include "fixtures/resourceserver.h"
#include "fixtures/systemfiles.h"

#include <ev.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace Test
{

/// A PNG head of the given size: enough for the header reader and for libmagic.
inline std::string png(uint32_t width, uint32_t height)
{
    std::string data("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            data.push_back(char((value >> shift) & 0xff));
    static const char tail[] = "\x08\x02\0\0\0\0\0\0\0\0\0\0\0IEND\xae\x42\x60\x82";
    data.append(tail, sizeof tail - 1);
    return data;
}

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
    ev_timer_init(&tick, [](struct ev_loop *, ev_timer *, int) {}, 0.01, 0.01);
    ev_timer_start(loop, &tick);
    double end = ev_time() + seconds;
    while (!condition() && ev_time() < end)
        ev_run(loop, EVRUN_ONCE);
    ev_timer_stop(loop, &tick);
    return condition();
}

} // namespace Test
