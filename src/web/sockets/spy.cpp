#include "web/sockets/spy.h"

#include "config/web.h"
#include "dns/hostname.h"
#include "foundation/json/value.h"
#include "httpd/header.h"
#include "httpd/variables.h"
#include "status/base/message.h"
#include "status/base/tags.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domains.h"
#include "status/domains/waiter.h"
#include "status/pools/pool.h"
#include "status/pools/pools.h"
#include "status/root/root.h"
#include "web/form/boolean.h"
#include "web/sockets/sockets.h"
#include "web/sockets/thread.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Web
{

/**
 * What a spy leaves with a recipient domain that does not know its group yet. The domain deletes its waiters when it
 * goes without resolving (at the latest with the delivery state, after the pool): the spy hears of that all the same.
 */
class Spy::Waiting : public Status::Waiter
{
public:
    explicit Waiting(Spy *spy) : _spy(spy) {}
    Waiting(const Waiting &) = delete;
    Waiting &operator=(const Waiting &) = delete;
    ~Waiting() override
    {
        if (_spy != nullptr) _spy->resolved(nullptr);
    }

    void onResolved(const Norvander::Dns::Hostname &, Status::DomainGroup *group) override
    {
        std::exchange(_spy, nullptr)->resolved(group);
        delete this;
    }

private:
    Spy *_spy;
};

namespace
{

Norvander::Httpd::Variables variables(const Norvander::Httpd::Header &header)
{
    const auto text = header.resource().variables();
    return Norvander::Httpd::Variables(text.data, text.size);
}

/// The variable, null when absent or empty.
const char *given(const Norvander::Httpd::Variables &variables, const char *name)
{
    const char *value = variables.get(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

Spy::Spy(Status::Root *root, const Config::Web &config, Sockets *sockets, const Norvander::Httpd::Header &header)
    : _sockets(sockets)
{
    parse(root, variables(header));
    if (_render && !config.renderUserAgent().empty())
    {
        const char *agent = header.get("user-agent");
        _render = agent != nullptr && config.renderUserAgent() == agent;
    }
    resolve(root);
}

Spy::Spy(Status::Root *root, Sockets *sockets, const Norvander::Httpd::Variables &variables) : _sockets(sockets)
{
    parse(root, variables);
    resolve(root);
}

Spy::~Spy()
{
    if (_group != nullptr) _group->detachSpy();
    std::lock_guard lock(_lock);
    _socket.reset();
}

void Spy::parse(Status::Root *root, const Norvander::Httpd::Variables &variables)
{
    if (const char *to = given(variables, "to")) _to = to;
    if (const char *tag = given(variables, "tag")) _tag = tag;
    _in = Boolean(variables.get("in"), false);
    _out = Boolean(variables.get("out"), false);
    _mime = Boolean(variables.get("mime"), false);
    _render = Boolean(variables.get("render"), false);
    _intercept = Boolean(variables.get("intercept"), false);
    _idle = Boolean(variables.get("idle"), true);
    if (const char *interval = given(variables, "interval"))
        _interval = std::max(std::strtol(interval, nullptr, 10), 0L);
    if (!_in && !_out) _out = true;
    if (const char *name = given(variables, "pool"))
        if (const Status::Pool *pool = root->pools().get(std::string(name)))
            _from.insert(pool->addresses().begin(), pool->addresses().end());
    if (const char *from = given(variables, "from")) _from.emplace(from);
}

void Spy::resolve(Status::Root *root)
{
    if (!_to.empty())
    {
        try
        {
            _address.emplace(_to.c_str());
        }
        catch (const std::exception &)
        {
        }
    }
    if (!_to.empty() && !_address)
    {
        Norvander::Dns::Hostname name(_to.c_str());
        if (name.ascii() == nullptr) throw std::invalid_argument("invalid domain name");
        Status::Domain &domain = root->domains().get(name, false);
        if (Status::DomainGroup *group = domain.group())
            install(group);
        else
        {
            {
                std::lock_guard lock(_sockets->_lock);
                _sockets->_waiting.insert(this);
            }
            domain.wait(new Waiting(this));
            return;
        }
    }
    std::lock_guard lock(_sockets->_lock);
    _sockets->enter(this);
}

void Spy::install(Status::DomainGroup *group)
{
    _group = group;
    group->attachSpy();
}

void Spy::resolved(Status::DomainGroup *group)
{
    // The pool went first (at the end of the program): nobody else holds the spy any more.
    if (_sockets == nullptr)
    {
        delete this;
        return;
    }
    bool closed = false;
    {
        std::lock_guard pool(_sockets->_lock);
        std::lock_guard lock(_lock);
        _sockets->_waiting.erase(this);
        if (group != nullptr) install(group);
        closed = _closed;
        if (!closed) _sockets->enter(this);
    }
    if (closed) delete this;
}

void Spy::onConnected(Norvander::Httpd::WebSocket *socket, const Norvander::Httpd::Header &)
{
    std::lock_guard lock(_lock);
    _socket.reset(_sockets->thread().add(socket));
}

void Spy::onPong(Norvander::Httpd::WebSocket *)
{
    // A pong that answers no ping must not wrap the count: the spy would lag behind for good.
    unsigned current = _pings.load();
    while (current > 0 && !_pings.compare_exchange_weak(current, current - 1))
    {
    }
}

void Spy::onClosed(Norvander::Httpd::WebSocket *)
{
    bool free = false;
    {
        std::lock_guard pool(_sockets->_lock);
        std::lock_guard lock(_lock);
        _socket.reset();
        _closed = true;
        free = _sockets->leave(this);
    }
    if (free) delete this;
}

void Spy::onWritable(Norvander::Httpd::WebSocket *)
{
    // The socket changes on this thread only once it was taken over.
    if (_socket) _socket->onWritable();
}

bool Spy::matchin(double now, const Norvander::Dns::IpAddress &sender, const Norvander::Dns::IpAddress &receiver) const
{
    if (now < _wake || !_in) return false;
    if (!_from.empty() && _from.count(sender) == 0) return false;
    if (_to.empty()) return true;
    // A domain name never names an incoming connection.
    return _address && _address->version() == receiver.version() && *_address == receiver;
}

bool Spy::matchout(double now, const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote,
                   const Status::DomainGroup *group, const Status::Tags &tags, bool reused) const
{
    if (now < _wake || !_out) return false;
    if (reused && !_intercept) return false;
    if (!_from.empty() && _from.count(local) == 0) return false;
    if (!_tag.empty() &&
        std::none_of(tags.begin(), tags.end(), [this](const Status::Tag &tag) { return tag.bytes() == _tag; }))
        return false;
    if (_group != nullptr) return group == _group;
    if (_to.empty()) return true;
    return _address && _address->version() == remote.version() && *_address == remote;
}

void Spy::catchup()
{
    if (_skipped == 0) return;
    Norvander::JSON::Value skipped(fjson_type_object);
    skipped.set("event", Norvander::JSON::Value("skipped"));
    skipped.set("messages", Norvander::JSON::Value(static_cast<int64_t>(_skipped)));
    _socket->send(skipped);
    _skipped = 0;
}

void Spy::send(const Events::Message &message)
{
    if ((_wake > 0 || _pings.load() > 1) && message.skippable())
    {
        ++_skipped;
        return;
    }
    std::lock_guard lock(_lock);
    if (!_socket) return;
    catchup();
    _socket->send(message.json());
}

void Spy::sleep(double now)
{
    if (_wake > 0) return;
    if (_interval != 0) _wake = now + static_cast<double>(_interval);
    std::lock_guard lock(_lock);
    if (!_socket) return;
    // Counted first: a pong that comes back at once finds its ping.
    ++_pings;
    _socket->ping();
}

void Spy::wakeup(double now)
{
    if (_wake != 0 && now >= _wake) _wake = 0;
}

void Spy::detach()
{
    bool closed = false;
    {
        std::lock_guard pool(_sockets->_lock);
        std::lock_guard lock(_lock);
        closed = _closed;
        if (!closed) _sockets->enter(this);
    }
    if (closed) delete this;
}

} // namespace Web
