/*
 * Supplies the answers a handler gives when its user overrides nothing, and picks the collector
 * for a request body. Fetches and submits are refused with 501 and no Pending. Upgrades go through
 * onConnect, whose endpoint decides between acceptance and 404.
 */
#include "httpd/handler.h"

#include "httpd/collector.h"
#include "httpd/connection.h"
#include "httpd/features.h"
#include "httpd/header.h"
#include "mime/contenttype.h"

#include <cstring>
#include <stdexcept>

namespace Norvander::Httpd
{

Pending *Handler::onFetch(Connection *connection, const Header &header)
{
    connection->close(Features(header), 501, "");
    return nullptr;
}

Pending *Handler::onSubmit(Connection *connection, const Header &header, const Variables &)
{
    connection->close(Features(header), 501, "");
    return nullptr;
}

Pending *Handler::onSubmit(Connection *connection, const Header &header, const char *, size_t)
{
    connection->close(Features(header), 501, "");
    return nullptr;
}

Collector *Handler::onHeader(Connection *, const Header &header)
{
    int64_t length = 0;
    bool sized = header.get("content-length") != nullptr;
    if (sized)
    {
        length = header.contentLength();
        // The cast turns a negative length into a huge one, -1 into 2^64 - 1, so one comparison
        // refuses both negative and oversized bodies.
        if (static_cast<uint64_t>(length) > Collector::maximum) return nullptr;
    }
    const char *type = header.get("content-type");
    // Neither a length nor chunks is a body of length 0, the same empty form as a length of 0.
    if (!type)
        return !header.chunked() && length == 0 ? static_cast<Collector *>(new FormCollector(this, header))
                                                : new DataCollector(this, header);
    // A content type that does not parse is no reason to refuse: the exception is swallowed and
    // the body is taken as plain data.
    try
    {
        Mime::ContentType parsed(type, strlen(type), true);
        if (parsed.type.equals("application/x-www-form-urlencoded")) return new FormCollector(this, header);
    }
    catch (const std::runtime_error &)
    {
    }
    return new DataCollector(this, header);
}

void Handler::onUpgrade(Connection *connection, const Header &header)
{
    Endpoint *endpoint = onConnect(connection, header);
    if (endpoint)
        connection->accept(header, endpoint);
    else
        connection->close(Features(header), 404, "");
}

} // namespace Norvander::Httpd
