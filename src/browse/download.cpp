#include "browse/download.h"

#include "browse/cachecontrol.h"
#include "browse/connection.h"
#include "browse/context.h"
#include "browse/waiter.h"
#include "foundation/event/loop.h"
#include "foundation/toolbox/datetime.h"

#include <ev.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Norvander::Browse
{

namespace
{

int64_t seconds(const char *text)
{
    return static_cast<int64_t>(std::floor(Toolbox::DateTime(text).time()));
}

} // namespace

Download::Download(Context *context, const Url &url, Downloader *downloader, size_t redirects, bool verified)
    : _context(context), _url(url), _downloader(downloader), _redirects(redirects), _cache(context->cache()),
      _verified(verified)
{
}

Download::~Download() = default;

void Download::start()
{
    if (_cache == nullptr) return connect();
    _operation = _cache->load(_url.text(), this);
}

void Download::connect()
{
    _operation = _context->connect(_url, this, _verified);
}

void Download::onNotFound(const std::string &key)
{
    (void)key;
    connect();
}

void Download::onFound(const std::string &key, const char *data, size_t size)
{
    try
    {
        _file.members(
            std::make_shared<File::Members>(_url, data, size, strncasecmp(key.c_str(), "https://", 8) == 0, true));
    }
    catch (const std::exception &)
    {
        _file.members(nullptr);
        return connect();
    }
    const Header &head = _file.header();
    int64_t now = static_cast<int64_t>(ev_now(_context->loop()->loop()));
    bool fresh = false;
    if (const char *expires = head.get("expires"))
        fresh = seconds(expires) > now;
    else if (auto age = CacheControl(head.get("cache-control")).maxAge())
    {
        const char *date = head.get("date");
        fresh = (date == nullptr ? 0 : seconds(date)) + static_cast<int64_t>(*age) >= now;
    }
    if (!fresh) return connect();
    deliver();
}

std::string Download::target() const
{
    const Url::Pointers &p = _url.pointers();
    if (p.path != nullptr) return std::string(p.path, p.end());
    // a query without a path still belongs to the request
    if (p.query != nullptr) return std::string("/?").append(p.query, p.end());
    return "/";
}

void Download::request(Connection *connection)
{
    std::string path = target();
    connection->request("GET", path.data(), path.size());
    connection->header("connection", "keep-alive");
    if (_file.valid())
        if (const char *etag = _file.header().get("etag")) connection->header("if-none-match", etag);
    connection->emptyline();
}

void Download::onAvailable(Connection *connection)
{
    request(connection);
}

bool Download::redirect(Connection *connection, const Header &header)
{
    if (header.code() < 300 || header.code() > 399 || _redirects == 0) return false;
    const char *location = header.get("location");
    if (location == nullptr) return false;
    std::unique_ptr<Url> target;
    try
    {
        target = std::make_unique<Url>(location);
    }
    catch (const std::exception &)
    {
        try
        {
            target = std::make_unique<Url>(_url, location);
        }
        catch (const std::exception &error)
        {
            fail(0, (std::string("header parse failure: ") + error.what()).c_str());
            connection->close();
            return true;
        }
    }
    auto *follow = new Download(_context, *target, _downloader, _redirects - 1, _verified);
    follow->_origin = this;
    _follow = follow;
    _downloader = nullptr;
    follow->start();
    return true;
}

void Download::onHeader(Connection *connection, const Header &header)
{
    if (_downloader == nullptr) return;
    // an interim head announces the response, the final head follows on the same connection
    if (header.code() < 200) return;
    if (redirect(connection, header)) return;
    size_t code = header.code();
    if (code >= 200 && code <= 299)
    {
        if (uint64_t limit = _context->bodyLimit)
            if (const char *length = header.get("content-length"); length && strtoull(length, nullptr, 10) > limit)
            {
                fail(0, "body too large");
                connection->close();
                return;
            }
        try
        {
            _file.members(std::make_shared<File::Members>(_url, header, _cache != nullptr));
            return;
        }
        catch (const std::exception &)
        {
            // handled as a failed response
        }
    }
    Downloader *downloader = _downloader;
    _downloader = nullptr;
    if (code == 304 && _file.valid() && _file.header().get("etag") != nullptr)
        downloader->onDownloaded(_file);
    else
    {
        _file.members(nullptr);
        downloader->onFailed(static_cast<int>(code), "download failed");
    }
}

bool Download::fits(Connection *connection, uint64_t size)
{
    uint64_t limit = _context->bodyLimit;
    if (limit == 0 || (_file.size() <= limit && size <= limit - _file.size())) return true;
    _file.members(nullptr);
    fail(0, "body too large");
    connection->close();
    return false;
}

void Download::onChunk(Connection *connection, size_t size)
{
    // refused on the size line: the data of a chunk beyond the limit would only be read to be thrown away
    if (_downloader != nullptr && _file.valid()) fits(connection, size);
}

void Download::onReceived(Connection *connection, const char *data, size_t size)
{
    if (_downloader == nullptr || !_file.valid()) return;
    if (fits(connection, size)) _file.append(data, size);
}

void Download::store(Connection *connection)
{
    if (connection->https() && !connection->secure(true)) return;
    const Header &head = _file.header();
    const char *etag = head.get("etag");
    const char *control = head.get("cache-control");
    const char *expires = head.get("expires");
    CacheControl directives(control);
    auto age = directives.maxAge();
    int64_t now = static_cast<int64_t>(ev_now(_context->loop()->loop()));
    if (control != nullptr && *control != '\0')
    {
        if (directives.has("private") || directives.has("no-store")) return;
        if (etag == nullptr && age && *age == 0) return;
    }
    else if (etag == nullptr && expires != nullptr && seconds(expires) <= now)
        return;
    if (etag == nullptr && control != nullptr && *control != '\0' && expires != nullptr && seconds(expires) <= now)
        return;
    long ttl = -1;
    if (etag != nullptr)
        ttl = 31536000;
    else if (age && expires != nullptr)
        ttl = std::min<long>(*age, seconds(expires) - now);
    else if (age)
        ttl = *age;
    else if (expires != nullptr)
        ttl = seconds(expires) - now;
    // stored with the empty line after the head, so that the head parses back and the body is found
    const std::string &data = _file.data();
    std::string stored = data.substr(0, head.size()) + "\r\n" + data.substr(head.size());
    auto *waiter = new Waiter(_file, std::move(stored));
    _cache->store(_url.text(), waiter->data().data(), waiter->data().size(), ttl, waiter);
}

void Download::onCompleted(Connection *connection)
{
    if (_cache != nullptr && _file.valid()) store(connection);
    deliver();
}

void Download::deliver()
{
    Downloader *downloader = _downloader;
    _downloader = nullptr;
    _operation = nullptr;
    File file = _file;
    finish();
    if (downloader != nullptr) downloader->onDownloaded(file);
}

void Download::fail(int status, const char *message)
{
    Downloader *downloader = _downloader;
    _downloader = nullptr;
    if (downloader != nullptr) downloader->onFailed(status, message);
}

void Download::onFailed(const char *message)
{
    std::string text = message;
    _operation = nullptr;
    Downloader *downloader = _downloader;
    _downloader = nullptr;
    finish();
    if (downloader != nullptr) downloader->onFailed(0, text.c_str());
}

void Download::onExpired(Connection *connection)
{
    (void)connection;
    onFailed("timeout");
}

void Download::onError(Connection *connection, const char *message)
{
    (void)connection;
    onFailed(message);
}

void Download::onLost(Connection *connection)
{
    (void)connection;
    onFailed("connection lost");
}

void Download::onClosed(Connection *connection)
{
    (void)connection;
    _operation = nullptr;
    finish();
}

void Download::onAborted()
{
    if (_aborting) return;
    _operation = nullptr;
    finish();
}

void Download::finish()
{
    _done = true;
    _operation = nullptr;
    if (_follow == nullptr) release();
}

void Download::release()
{
    if (_origin != nullptr) _origin->onFollowEnded();
    delete this;
}

void Download::onFollowEnded()
{
    _follow = nullptr;
    if (_done) release();
}

void Download::abort()
{
    _downloader = nullptr;
    _aborting = true;
    if (!_done && _operation != nullptr)
    {
        Operation *operation = _operation;
        _operation = nullptr;
        operation->abort();
    }
    if (_follow != nullptr)
    {
        Download *follow = _follow;
        _follow = nullptr;
        follow->_origin = nullptr;
        follow->abort();
    }
    if (_origin != nullptr) _origin->_follow = nullptr;
    delete this;
}

} // namespace Norvander::Browse
