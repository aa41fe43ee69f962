// libFuzzer target over what an HTTP client sends the server: request heads,
// bodies of known length and chunked ones (sizes, extensions, trailers),
// forms, pipelined requests, "Expect: 100-continue" and upgrades to a
// WebSocket with frames behind the head, all through a real `Httpd::Server`
// over TCP (exchange.h). The handler reads every part of the request model
// (features, entity tags, cookies, the query's variables, the dump for the
// log) and answers at once, from a worker thread ("/thread"), by closing
// ("/close") or, for bodies, with what it received.
//
// The first input byte chooses the packet sizes (0: one packet); the rest is
// sent as it is. What must hold besides the exchange's rules: the copy of a
// head has the same lines as the head, and what the server writes starts with
// a status line (of version 0.x when the request's major version reads as 0,
// as a version part without digits does).
#include "exchange.h"
#include "httpd/connection.h"
#include "httpd/cookies.h"
#include "httpd/features.h"
#include "httpd/header.h"
#include "httpd/variables.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace
{

namespace Httpd = Norvander::Httpd;

/// Reads what a handler may read of a head, and checks its copy against it.
void look(const Httpd::Header &header)
{
    const Httpd::Features features(header);
    (void)features.etags().contains("\"x\"");
    const Httpd::Cookies cookies(header);
    const auto query = header.resource().variables();
    const Httpd::Variables variables(query.data, query.size);
    (void)variables.get("a");
    (void)header.keepalive();
    (void)header.chunked();
    (void)header.contentLength();
    (void)header.expect100continue();
    (void)header.websocket();
    (void)header.complete();
    for (const char *value = header.get("x-many"); value != nullptr; value = header.next(value))
        (void)strlen(value);
    const Httpd::Header copy(header);
    if (copy.lines().size() != header.lines().size()) Exchange::fail("a copied head lost lines");
    for (size_t k = 0; k < copy.lines().size(); ++k)
        if (strcmp(copy.lines()[k].name, header.lines()[k].name) != 0 ||
            strcmp(copy.lines()[k].value, header.lines()[k].value) != 0)
            Exchange::fail("a copied head differs");
    std::ostringstream dump;
    header.writeto(dump);
    copy.writeto(dump);
}

/// Whether `text` starts with a status line: the version the server answers (1.x, or 0.x to a request of major 0),
/// a code of three digits and a space.
bool statusLine(const std::string &text)
{
    if (!text.starts_with("HTTP/1.") && !text.starts_with("HTTP/0.")) return false;
    size_t at = 7;
    const auto digit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    if (!digit(at)) return false;
    while (digit(at))
        ++at;
    return at + 5 <= text.size() && text[at] == ' ' && digit(at + 1) && digit(at + 2) && digit(at + 3) &&
           text[at + 4] == ' ';
}

std::string path(const Httpd::Header &header)
{
    const auto path = header.resource().path();
    return path.data == nullptr ? std::string() : std::string(path.data, path.size);
}

class Site : public Httpd::Handler
{
public:
    Httpd::Pending *onFetch(Httpd::Connection *connection, const Httpd::Header &header) override
    {
        look(header);
        const Httpd::Features features(header);
        const std::string where = path(header);
        if (where.starts_with("/thread"))
            connection->thread([connection, features]
                               { connection->response(features, 200, "text/plain", "worker", 6); });
        else if (where.starts_with("/close"))
            connection->close(features, 404, "");
        else if (features.etags().contains("\"tag\"") || features.ifModifiedSince() > 0)
            connection->response(features, 304);
        else
            connection->response(features, 200, "text/plain", where.data(), where.size());
        return nullptr;
    }
    Httpd::Pending *onSubmit(Httpd::Connection *connection, const Httpd::Header &header, const char *data,
                             size_t size) override
    {
        look(header);
        const Httpd::Features features(header);
        if (path(header).starts_with("/thread"))
        {
            std::string body(data, size);
            connection->thread([connection, features, body]
                               { connection->response(features, 200, "text/plain", body.data(), body.size()); });
        }
        else
            connection->response(features, 200, "application/octet-stream", data, size);
        return nullptr;
    }
    Httpd::Pending *onSubmit(Httpd::Connection *connection, const Httpd::Header &header,
                             const Httpd::Variables &variables) override
    {
        look(header);
        std::string text;
        for (const auto &[name, value] : variables.map())
            text += name + "=" + value + ";";
        connection->response(Httpd::Features(header), 200, "text/plain", text.data(), text.size());
        return nullptr;
    }
    Httpd::Endpoint *onConnect(Httpd::Connection *, const Httpd::Header &header) override
    {
        look(header);
        return &echo;
    }

    Exchange::Echo echo;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // the loopback socket's buffers take this much while the server is busy
    if (size == 0 || size > 1000000) return 0;
    static Site site;
    static Exchange::World *world = new Exchange::World(&site);
    const std::string output = Exchange::exchange(*world, "", data + 1, size - 1, data[0]);
    if (!output.empty() && !statusLine(output)) Exchange::fail("an answer without a status line");
    Exchange::balanced(site.echo);
    return 0;
}
