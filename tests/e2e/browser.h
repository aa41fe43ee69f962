#pragma once
/*
 * A browser on the running program's WebSocket streams: python3-websockets connects in a child process and writes
 * what it gets to a file of the harness's directory, which the test reads while it runs.
 */
#include "e2e/harness.h"
#include "foundation/json/value.h"

#include <memory>
#include <string>
#include <vector>

namespace E2e
{

/// Connects with `bearer` as the token (a session cookie when it begins with "session=", nothing for "-"), asks for
/// the counts given in `sends` one after the other (the next once as many messages have come), and writes "open",
/// every message on a line and "close <code>" (or "status <code>") to its file.
class Browser
{
public:
    Browser(const std::string &name, const std::string &target, const std::string &bearer,
            const std::vector<std::string> &sends = {});

    /// A raw client in place of python3-websockets, with `agent` as its User-Agent: it first sends `pongs` pongs that
    /// answer nothing, writes "open" once the server has read them, then never answers a ping (it writes "ping" for
    /// each). Without `answersClose` it writes "close <code>" for the server's close, then neither answers it nor
    /// reads anything more, and keeps the connection open.
    static std::unique_ptr<Browser> raw(const std::string &name, const std::string &target, const std::string &bearer,
                                        const std::string &agent, int pongs = 0, bool answersClose = true);

    std::vector<std::string> lines() const;
    /// The messages as JSON (lines that parse).
    std::vector<Norvander::JSON::Value> messages() const;
    /// The "event" of every message.
    std::vector<std::string> events() const;
    size_t count(const std::string &event) const;
    bool has(const std::string &line) const;
    /// The last line, "" before any.
    std::string last() const;
    bool ended(double seconds = 20) { return _child.wait(seconds); }
    /// Goes away without a closing handshake.
    void kill() { _child.stop(9); }
    std::string dump() const;

private:
    explicit Browser(const std::string &name);
    void start(const char *source, const char *file, std::vector<std::string> arguments);

    std::string _out;
    Child _child;
};

} // namespace E2e
