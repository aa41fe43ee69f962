#include "e2e/browser.h"

#include <cstdio>
#include <fstream>

namespace E2e
{

namespace
{

const char *const browser = R"(
import asyncio, sys, websockets
async def main(url, token, out, *sends):
    with open(out, 'w', buffering=1) as f:
        headers = {}
        if token.startswith('session='):
            headers['Cookie'] = token
        elif token != '-':
            headers['Authorization'] = 'Bearer ' + token
        try:
            async with websockets.connect(url, extra_headers=headers, ping_interval=None, max_size=None,
                                          close_timeout=30) as ws:
                f.write('open\n')
                sends = list(sends)
                left = 0
                if sends:
                    left = int(sends[0])
                    await ws.send(sends.pop(0))
                async for message in ws:
                    f.write(message.replace('\n', ' ') + '\n')
                    left -= 1
                    if left == 0 and sends:
                        left = int(sends[0])
                        await ws.send(sends.pop(0))
                f.write('close %s\n' % ws.close_code)
        except websockets.InvalidStatusCode as e:
            f.write('status %d\n' % e.status_code)
        except websockets.ConnectionClosed as e:
            f.write('close %s\n' % e.code)
asyncio.run(main(*sys.argv[1:]))
)";

} // namespace

Browser::Browser(const std::string &name, const std::string &target, const std::string &bearer,
                 const std::vector<std::string> &sends)
    : _out(Harness::instance().dir + "/" + name + ".out")
{
    // Written once: a browser that starts reads it while the next one is made.
    static const std::string script = []
    {
        const std::string path = Harness::instance().dir + "/browser.py";
        std::ofstream(path) << browser;
        return path;
    }();
    std::vector<std::string> argv = {"/usr/bin/python3", script, "ws://127.0.0.1:8485" + target, bearer, _out};
    argv.insert(argv.end(), sends.begin(), sends.end());
    std::remove(_out.c_str());
    _child.start(argv, Harness::instance().dir + "/browsers.log");
}

std::vector<std::string> Browser::lines() const
{
    std::vector<std::string> result;
    std::ifstream in(_out);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::vector<Norvander::JSON::Value> Browser::messages() const
{
    std::vector<Norvander::JSON::Value> result;
    for (const auto &line : lines())
        if (!line.empty() && line[0] == '{') result.push_back(Norvander::JSON::parse(line.c_str()));
    return result;
}

std::vector<std::string> Browser::events() const
{
    std::vector<std::string> result;
    for (const auto &message : messages())
        result.emplace_back(message.get("event").c_str() ? message.get("event").c_str() : "");
    return result;
}

size_t Browser::count(const std::string &event) const
{
    size_t n = 0;
    for (const auto &one : events())
        n += one == event;
    return n;
}

bool Browser::has(const std::string &line) const
{
    for (const auto &one : lines())
        if (one == line) return true;
    return false;
}

std::string Browser::last() const
{
    auto all = lines();
    return all.empty() ? "" : all.back();
}

std::string Browser::dump() const
{
    std::string text;
    for (const auto &line : lines())
        text += line.substr(0, 300) + "\n";
    return text;
}

} // namespace E2e
