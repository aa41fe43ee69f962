#include "nosql/httpcore.h"

#include "nosql/address.h"

#include "browse/connection.h"
#include "browse/context.h"
#include "browse/handler.h"
#include "browse/header.h"
#include "browse/url.h"
#include "dns/resolver/context.h"
#include "dns/resolver/ip.h"
#include "dns/resolver/libev.h"
#include "foundation/event/loop.h"
#include "openssl/base64.h"

#include <cstdlib>
#include <stdexcept>

namespace Norvander::NoSql::Detail
{

namespace
{

/// The expiry written as a decimal number; false when the text is not one.
bool number(const std::string &text, int64_t &value)
{
    if (text.empty() || text.size() > 20) return false;
    char *end = nullptr;
    long long parsed = strtoll(text.c_str(), &end, 10);
    if (end == nullptr || *end != '\0') return false;
    value = parsed;
    return true;
}

bool expired(int64_t expiry)
{
    return expiry > 0 && expiry <= now();
}

/**
 * Whether the key names exactly one object below the prefix. Peers decode the path and
 * resolve "." and ".." segments and repeated slashes in it, so such keys could reach
 * objects outside the store or share one object: they are refused.
 */
bool placeable(const std::string &key)
{
    if (key.empty()) return false;
    size_t start = 0;
    while (true)
    {
        size_t slash = key.find('/', start);
        std::string segment = key.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

} // namespace

/// One request and its response; deletes itself after its one answer.
class HttpCore::Exchange final : public Browse::Handler
{
public:
    Exchange(HttpCore *core, Request &&request)
        : _core(core), _request(std::move(request)),
          _url(core->_origin + core->_prefix + Signer::encode(_request.key, core->_s3))
    {
        _core->_exchanges.insert(this);
    }

    ~Exchange() = default;

    void start()
    {
        // a request that carries credentials goes only to a peer verified for its host name
        bool verified = _core->_s3 || !_core->_basic.empty();
        // the request may fail before connect() returns its handle
        ++_held;
        Browse::Operation *operation = _core->_context->connect(_url, this, verified);
        --_held;
        if (_done) return delete this;
        _operation = operation;
    }

    /// Ends with failure; the HTTP client hears of it first when the request is under way.
    void abort()
    {
        ++_held;
        if (_operation != nullptr) _operation->abort();
        --_held;
        if (_done) return delete this;
        finish(false);
    }

private:
    void onAvailable(Browse::Connection *connection) override
    {
        if (_sent) return;
        _sent = true;
        const char *method = _request.kind == getting ? "GET" : _request.kind == setting ? "PUT" : "DELETE";
        std::string path = _core->_prefix + Signer::encode(_request.key, _core->_s3);
        std::string body;
        if (_request.kind == setting && !_core->_s3) body = std::to_string(_request.expiry) + "\n";
        if (_request.kind == setting) body += _request.value;
        _request.value.clear();
        connection->request(method, path.c_str(), path.size());
        if (_core->_s3)
        {
            std::string date = Signer::date(now());
            std::string hash = sha256(body);
            std::vector<std::pair<std::string, std::string>> headers{
                {"host", _core->_host}, {"x-amz-content-sha256", hash}, {"x-amz-date", date}};
            if (_request.kind == setting) headers.emplace_back("x-amz-meta-expire", std::to_string(_request.expiry));
            for (const auto &[name, value] : headers)
                connection->header(name.data(), name.size(), value.data(), value.size());
            std::string authorization = _core->_signer->authorization(method, path, "", headers, hash, date);
            connection->header("Authorization", authorization.c_str());
        }
        else if (!_core->_basic.empty())
            connection->header("Authorization", _core->_basic.c_str());
        if (_request.kind == setting)
        {
            connection->header("Content-Type", "application/octet-stream");
            connection->header("Content-Length", std::to_string(body.size()).c_str());
        }
        connection->emptyline();
        if (!body.empty()) connection->send(body.data(), body.size());
    }

    void onHeader(Browse::Connection *, const Browse::Header &header) override
    {
        _code = header.code();
        if (!_core->_s3 || _request.kind != getting) return;
        const char *expire = header.get("x-amz-meta-expire");
        if (expire != nullptr && !number(expire, _expiry)) _expiry = -1;
    }

    void onReceived(Browse::Connection *, const char *data, size_t size) override
    {
        if (_request.kind == getting && _code == 200) _body.append(data, size);
    }

    void onCompleted(Browse::Connection *) override
    {
        _operation = nullptr;
        bool success = _code >= 200 && _code < 300;
        if (_request.kind != getting) return finish(success);
        if (_code != 200) return finish(false);
        if (!_core->_s3)
        {
            size_t eol = _body.find('\n');
            if (eol == std::string::npos || !number(_body.substr(0, eol), _expiry)) return finish(false);
            _body.erase(0, eol + 1);
        }
        if (_expiry < 0) return finish(false);
        if (expired(_expiry))
        {
            // nothing else purges these stores: an expired object goes when it is read
            (new Exchange(_core, Request{0, removing, _request.key, {}, 0, nullptr}))->start();
            return finish(false);
        }
        finish(true, std::move(_body));
    }

    void onFailed(const char *) override { finish(false); }
    void onExpired(Browse::Connection *) override { finish(false); }
    void onError(Browse::Connection *, const char *) override { finish(false); }
    void onLost(Browse::Connection *) override { finish(false); }
    void onClosed(Browse::Connection *) override { finish(false); }
    void onAborted() override { finish(false); }

    void finish(bool ok, std::string &&value = {})
    {
        if (_done) return;
        _done = true;
        _core->_exchanges.erase(this);
        _request.answer(ok, std::move(value));
        // inside start() or abort() the caller deletes once the client has returned
        if (_held == 0) delete this;
    }

    HttpCore *_core;
    Request _request;
    Browse::Url _url;
    Browse::Operation *_operation = nullptr;
    int _held = 0;
    bool _done = false;
    bool _sent = false;
    size_t _code = 0;
    int64_t _expiry = 0;
    std::string _body;
};

HttpCore::HttpCore(Event::Loop *loop, Connection *connection, Monitor *monitor, const Address &address,
                   const std::string &text)
    : Core(loop, connection, monitor), _s3(address.scheme == "s3")
{
    if (address.host.empty() || address.host.find_first_of(" \t\r\n") != std::string::npos) Address::invalid(text);
    if (address.path.find_first_of(" \t\r\n") != std::string::npos) Address::invalid(text);
    if (_s3)
    {
        std::string region = "us-east-1";
        for (const auto &[name, value] : address.query)
        {
            if (name != "region" || value.empty() ||
                value.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos)
                Address::invalid(text);
            region = value;
        }
        if (address.user.empty() || address.password.empty() || address.path.size() < 2 || address.path[1] == '/')
            Address::invalid(text);
        _origin = "https://" + address.host;
        _host = address.host;
        _prefix = address.path;
        _signer.emplace(address.user, address.password, region);
    }
    else
    {
        if (!address.query.empty()) Address::invalid(text);
        _origin = address.scheme + "://" + address.host;
        _prefix = address.path.empty() ? "/" : address.path;
        if (address.userinfo)
        {
            std::string credentials = address.user + ":" + address.password;
            _basic = "Basic " + OpenSSL::Base64::encode(credentials);
            if (address.scheme != "https") _refusal = "credentials are sent only over https";
        }
    }
    if (_prefix.back() != '/') _prefix += '/';
    try
    {
        Browse::Url check(_origin + _prefix);
        (void)check;
    }
    catch (const std::exception &)
    {
        Address::invalid(text);
    }
}

HttpCore::~HttpCore()
{
    close();
}

void HttpCore::start()
{
    if (!_refusal.empty()) return failed(_refusal);
    try
    {
        _binding = std::make_unique<DNS::LibEv>(_loop->loop());
        _resolver = std::make_unique<DNS::Context>(_binding.get(), true);
        _context = std::make_unique<Browse::Context>(_loop, DNS::Ip("0.0.0.0"), *_resolver);
        // a finished connection serves the next request without a new handshake
        _context->idleKeep = 30.0;
        if (_s3) _context->perHost = 1, _context->limit = 1;
    }
    catch (const std::exception &error)
    {
        _context.reset();
        return failed(error.what());
    }
    connected();
}

void HttpCore::close()
{
    Core::close();
    while (!_exchanges.empty())
        (*_exchanges.begin())->abort();
    _context.reset();
    _resolver.reset();
    _binding.reset();
}

void HttpCore::perform(Request &&request)
{
    if (!_context || !placeable(request.key)) return request.answer(false);
    (new Exchange(this, std::move(request)))->start();
}

} // namespace Norvander::NoSql::Detail
