/*
 * Gathers a request body as the connection delivers it and passes it to the handler's onSubmit,
 * either as raw bytes or as parsed form variables. The connection calls onData for each piece,
 * then onCompleted or onAborted, and both of these delete the collector.
 */
#include "httpd/collector.h"

#include "httpd/connection.h"
#include "httpd/handler.h"

#include <algorithm>
#include <cstring>

namespace Norvander::Httpd
{

namespace
{

/// Oversized bodies are refused as too large, whatever the body's framing.
void refuse(Connection *connection)
{
    connection->close(1, 0, 413, "");
}

} // namespace

DataCollector::DataCollector(Handler *handler, const Header &header) : _handler(handler), _header(header)
{
    int64_t length = header.contentLength();
    // The announced length only saves reallocations; one above the maximum reserves nothing, and
    // onData still counts what really arrives.
    if (length > 0 && static_cast<uint64_t>(length) <= _maximum) _data.reserve(static_cast<size_t>(length));
}

void DataCollector::onData(Connection *connection, const char *data, size_t size)
{
    if (_data.size() + size > _maximum) return refuse(connection);
    _data.insert(_data.end(), data, data + size);
}

Pending *DataCollector::onCompleted(Connection *connection)
{
    // What onSubmit needs goes into locals, since no member may be touched after the delete. The
    // bytes live only until onSubmit returns.
    Handler *handler = _handler;
    Header header(_header);
    std::vector<char> data;
    data.swap(_data);
    delete this;
    return handler->onSubmit(connection, header, data.data(), data.size());
}

void DataCollector::onAborted(Connection *)
{
    delete this;
}

void FormCollector::onData(Connection *connection, const char *data, size_t size)
{
    // The whole body counts: a chunked body has no length to refuse early, and neither a tail
    // without "&" nor the decoded pairs may grow without bound.
    _received += size;
    if (size > _maximum || _received > _maximum) ++_refused;
    if (_refused) return refuse(connection);
    const char *end = data + size;
    // The tail is a pair cut off by the end of the last piece. After "a=1&b=" it holds "b="; a
    // next piece "2&c=3" completes "b=2" and leaves "c=3" as the new tail.
    if (!_tail.empty())
    {
        const char *amp = static_cast<const char *>(memchr(data, '&', size));
        if (!amp)
        {
            _tail.insert(_tail.end(), data, end);
            return;
        }
        _tail.insert(_tail.end(), data, amp);
        _variables.parse(_tail.data(), _tail.size());
        _tail.clear();
        data = amp + 1;
    }
    const char *last = nullptr;
    for (const char *p = end; p > data; --p)
    {
        if (p[-1] == '&')
        {
            last = p - 1;
            break;
        }
    }
    if (last)
    {
        _variables.parse(data, static_cast<size_t>(last - data));
        _tail.assign(last + 1, end);
    }
    else
    {
        _tail.assign(data, end);
    }
}

Pending *FormCollector::onCompleted(Connection *connection)
{
    // The last pair has no "&" behind it, so it is still in the tail.
    if (!_tail.empty()) _variables.parse(_tail.data(), _tail.size());
    Handler *handler = _handler;
    Header header(_header);
    Variables variables(std::move(_variables));
    delete this;
    return handler->onSubmit(connection, header, variables);
}

void FormCollector::onAborted(Connection *)
{
    delete this;
}

} // namespace Norvander::Httpd
