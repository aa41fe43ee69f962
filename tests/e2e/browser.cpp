/*
 * Runs WebSocket clients as Python child processes and reads back what they write. start() puts
 * one of the two scripts below into the harness's directory, deletes the old output file and
 * launches the script, which then writes one line per message or state change. Nothing is cached
 * on the reading side: lines() opens the file anew on each call and the other readers build on it,
 * so two calls in a row can differ while the child still runs.
 */
#include "e2e/browser.h"

#include <cstdio>
#include <fstream>
#include <map>

namespace E2e
{

namespace
{

// Each count in `sends` is both the text sent and the number of messages to wait for: with "2" and
// "5", "5" goes out after the second message. A count of 0 would hold back those after it, since
// `left` falls to -1 and never equals 0 again. Line breaks in a message become spaces to keep one
// message per line, and line buffering makes each line visible to the test at once.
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

// The ping "sync" goes out behind the unasked pongs, so its answer shows that the server has read
// them all, and only then is "open" written. frame() puts the length into seven bits and thus
// takes payloads up to 125 bytes: "unasked" as a pong starts with 0x8A 0x87. need() keeps surplus
// bytes in `data` for the next call. A close without a code is written as 1005, an end of stream
// without a close frame as 1006.
const char *const rawBrowser = R"(
import base64, os, socket, struct, sys, time
target, token, out, agent, pongs, mute = sys.argv[1:7]
s = socket.create_connection(('127.0.0.1', 8485))
s.sendall(('GET %s HTTP/1.1\r\nHost: 127.0.0.1:8485\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
           'Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\nAuthorization: Bearer %s\r\n'
           'User-Agent: %s\r\n\r\n' % (target, base64.b64encode(os.urandom(16)).decode(), token, agent)).encode())
data = b''
def need(n):
    global data
    while len(data) < n:
        more = s.recv(65536)
        if not more:
            raise EOFError
        data += more
    taken, data = data[:n], data[n:]
    return taken
def frame(opcode, payload):
    mask = os.urandom(4)
    return bytes([0x80 | opcode, 0x80 | len(payload)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
with open(out, 'w', buffering=1) as f:
    head = b''
    while not head.endswith(b'\r\n\r\n'):
        head += need(1)
    status = int(head.split(b' ')[1])
    if status != 101:
        f.write('status %d\n' % status)
        sys.exit(0)
    for i in range(int(pongs)):
        s.sendall(frame(0xA, b'unasked'))
    s.sendall(frame(0x9, b'sync'))
    message = b''
    try:
        while True:
            first, second = need(2)
            size = second & 0x7f
            if size == 126:
                size = struct.unpack('!H', need(2))[0]
            elif size == 127:
                size = struct.unpack('!Q', need(8))[0]
            payload = need(size)
            opcode = first & 0x0f
            if opcode in (0, 1):
                message += payload
                if first & 0x80:
                    f.write(message.decode().replace('\n', ' ') + '\n')
                    message = b''
            elif opcode == 9:
                f.write('ping\n')
            elif opcode == 10 and payload == b'sync':
                f.write('open\n')
            elif opcode == 8:
                f.write('close %d\n' % (struct.unpack('!H', payload[:2])[0] if len(payload) >= 2 else 1005))
                if mute == '1':
                    # the connection stays open and nothing more is read or said
                    time.sleep(3600)
                s.sendall(frame(0x8, payload[:2]))
                break
    except EOFError:
        f.write('close 1006\n')
)";

} // namespace

// Sets the output path and starts nothing, which lets raw() launch the other script on an object
// made this way.
Browser::Browser(const std::string &name) : _out(Harness::instance().dir + "/" + name + ".out") {}

Browser::Browser(const std::string &name, const std::string &target, const std::string &bearer,
                 const std::vector<std::string> &sends)
    : Browser(name)
{
    // The order is that of the parameters of main() in the script; everything after the output
    // path becomes its `sends`.
    std::vector<std::string> arguments = {"ws://127.0.0.1:8485" + target, bearer, _out};
    arguments.insert(arguments.end(), sends.begin(), sends.end());
    start(browser, "browser.py", arguments);
}

std::unique_ptr<Browser> Browser::raw(const std::string &name, const std::string &target, const std::string &bearer,
                                      const std::string &agent, int pongs, bool answersClose)
{
    // std::make_unique cannot reach the private constructor, hence the plain new.
    std::unique_ptr<Browser> result(new Browser(name));
    // The last argument is the script's `mute`, the reverse of `answersClose`: true is passed as
    // "0".
    result->start(rawBrowser, "rawbrowser.py",
                  {target, bearer, result->_out, agent, std::to_string(pongs), answersClose ? "0" : "1"});
    return result;
}

void Browser::start(const char *source, const char *file, std::vector<std::string> arguments)
{
    // Each script is written once: a browser that starts reads it while the next one is made.
    static std::map<std::string, std::string> scripts;
    // `made` is true only for the first browser that uses this file name, so one name must always
    // stand for the same source.
    auto [at, made] = scripts.try_emplace(file, Harness::instance().dir + "/" + file);
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the child starts.
    if (made) std::ofstream(at->second) << source;
    arguments.insert(arguments.begin(), {"/usr/bin/python3", at->second});
    // A name used before would otherwise show its old lines until the new child opens the file. A
    // missing file is no error here.
    std::remove(_out.c_str());
    _child.start(arguments, Harness::instance().dir + "/browsers.log");
}

std::vector<std::string> Browser::lines() const
{
    std::vector<std::string> result;
    // Before the child has created the file the stream fails to open and the result is empty. A
    // last line still without its line end is returned as well.
    std::ifstream in(_out);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::vector<Norvander::JSON::Value> Browser::messages() const
{
    std::vector<Norvander::JSON::Value> result;
    // Lines such as "open" or "close 1000" are left out because they do not begin with a brace.
    for (const auto &line : lines())
        if (!line.empty() && line[0] == '{') result.push_back(Norvander::JSON::parse(line.c_str()));
    return result;
}

std::vector<std::string> Browser::events() const
{
    std::vector<std::string> result;
    // A message without an event adds "" to keep the list in step with messages(); a std::string
    // must not be built from a null pointer.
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
    // Whole lines are compared: "close" does not match "close 1000".
    for (const auto &one : lines())
        if (one == line) return true;
    return false;
}

std::string Browser::last() const
{
    // One reading serves both the empty check and the last line, as the file may grow in between.
    auto all = lines();
    return all.empty() ? "" : all.back();
}

std::string Browser::dump() const
{
    std::string text;
    // Each line is cut to 300 bytes to keep failure messages readable.
    for (const auto &line : lines())
        text += line.substr(0, 300) + "\n";
    return text;
}

} // namespace E2e
