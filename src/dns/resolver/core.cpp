#include "dns/resolver/core.h"

#include "dns/resolver/callbacks.h"
#include "dns/resolver/config.h"
#include "dns/resolver/idgenerator.h"
#include "dns/resolver/locallookup.h"
#include "dns/resolver/lookup.h"
#include "dns/resolver/now.h"
#include "dns/resolver/remotelookup.h"
#include "dns/resolver/reverse.h"
#include "dns/resolver/searchlookup.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace DNS
{

Core::Core(Loop *loop) : _loop(loop), _ipv4(loop, this), _ipv6(loop, this) {}

Core::~Core()
{
    if (_timer != nullptr) _loop->cancel(_timer, this);
    // A handler that deletes itself in its one call, which these lookups will
    // never make: nobody else can free it. One handler can wait on several
    // lookups. Freed last, when nothing of the core is in use any more.
    std::set<SelfOwned *> orphaned;
    auto orphan = [&orphaned](Operation *operation)
    {
        if (auto *owned = dynamic_cast<SelfOwned *>(operation->_handler)) orphaned.insert(owned);
    };
    for (auto *queue : {&_scheduled, &_waiting, &_ready})
        for (const auto &lookup : *queue)
            orphan(lookup.get());
    for (SearchLookup *search : _searches)
        orphan(search);
    // Lookups go without callbacks, before the sockets they are subscribed to;
    // searches waiting on them would never be called back, so they go too.
    _scheduled.clear();
    _waiting.clear();
    _ready.clear();
    for (SearchLookup *search : std::set<SearchLookup *>(std::move(_searches)))
        delete search;
    for (SelfOwned *owned : orphaned)
        delete owned;
}

bool Core::searchable(const Config &config, const char *name, DNS::Handler *handler) const
{
    size_t length = strlen(name);
    if (length == 0 || name[length - 1] == '.') return false;
    if (size_t(std::count(name, name + length, '.')) >= config.ndots()) return false;
    return dynamic_cast<SearchLookup *>(handler) == nullptr;
}

Operation *Core::query(const std::shared_ptr<Config> &config, const char *name, int type, const Bits &bits,
                       DNS::Handler *handler)
{
    if (name == nullptr) return nullptr;
    if (searchable(*config, name, handler))
    {
        auto *search = new SearchLookup(this, config, name, type, bits, handler);
        if (!search->started())
        {
            delete search;
            return nullptr;
        }
        _searches.insert(search);
        return search;
    }
    try
    {
        const Hosts &hosts = config->hosts();
        std::shared_ptr<Lookup> lookup;
        if ((type == TYPE_A && hosts.lookup(name, 4) != nullptr) ||
            (type == TYPE_AAAA && hosts.lookup(name, 6) != nullptr))
            lookup = std::make_shared<LocalLookup>(this, config, handler, name, type);
        else
            lookup = std::make_shared<RemoteLookup>(this, config, handler, name, type, bits);
        add(lookup);
        return lookup.get();
    }
    catch (const std::runtime_error &)
    {
        return nullptr;
    }
}

Operation *Core::query(const std::shared_ptr<Config> &config, const Ip &ip, const Bits &bits, DNS::Handler *handler)
{
    if (config->hosts().lookup(ip) != nullptr)
    {
        auto lookup = std::make_shared<LocalLookup>(this, config, handler, ip);
        add(lookup);
        return lookup.get();
    }
    return query(config, Reverse(ip), TYPE_PTR, bits, handler);
}

void Core::add(const std::shared_ptr<Lookup> &lookup)
{
    if (lookup->exhausted())
    {
        _ready.push_front(lookup);
        ++_inflight;
        timer(0);
        return;
    }
    if (_inflight < _capacity && lookup->config()->nameservers() > 0)
    {
        Now now;
        ++_inflight;
        lookup->execute(now);
        if (enqueue(_scheduled, lookup, now)) reschedule(now);
        return;
    }
    bool empty = _waiting.empty();
    _waiting.push_back(lookup);
    if (_inflight < _capacity)
        timer(0);
    else if (empty)
        reschedule(Now());
}

void Core::cancel(const Lookup *lookup)
{
    if (lookup->scheduled()) return;
    --_inflight;
    if (_inflight < _capacity && !_waiting.empty()) timer(0);
}

void Core::postpone(const Lookup *lookup)
{
    // Left where it was, it would hold back every lookup behind it until its
    // new deadline, since the scan stops at the first one not due.
    for (auto *queue : {&_scheduled, &_ready})
    {
        auto it =
            std::find_if(queue->begin(), queue->end(), [lookup](const auto &queued) { return queued.get() == lookup; });
        if (it == queue->end()) continue;
        std::shared_ptr<Lookup> moved = std::move(*it);
        queue->erase(it);
        enqueue(_ready, moved, Now());
        return;
    }
}

void Core::capacity(size_t n)
{
    _capacity = std::clamp<size_t>(n, 1, IdGenerator::capacity());
    if (_inflight < _capacity && !_waiting.empty()) timer(0);
}

Inbound *Core::datagram(const Ip &server, const Query &query)
{
    if (server.version() == 4) return _ipv4.datagram(server, query);
    if (server.version() == 6) return _ipv6.datagram(server, query);
    return nullptr;
}

Connecting *Core::connect(const Ip &server, Connector *connector)
{
    if (server.version() == 4) return _ipv4.connect(server, connector);
    if (server.version() == 6) return _ipv6.connect(server, connector);
    return nullptr;
}

void Core::sockets(size_t n)
{
    _ipv4.sockets(n);
    _ipv6.sockets(n);
}

void Core::buffersize(size_t size)
{
    _ipv4.buffersize(size);
    _ipv6.buffersize(size);
}

void Core::timer(double delay)
{
    if (delay < 0 && _timer == nullptr) return;
    if (delay == 0 && _immediate && _timer != nullptr) return;
    if (_timer != nullptr) _loop->cancel(_timer, this);
    _timer = delay < 0 ? nullptr : _loop->timer(delay, this);
    _immediate = delay == 0;
}

void Core::onActive(Sockets *)
{
    timer(0);
}

double Core::delay(double now) const
{
    if (_ipv4.active() || _ipv6.active()) return 0;
    if (_scheduled.empty() && _ready.empty()) return -1;
    if (_scheduled.empty()) return _ready.front()->delay(now);
    if (_ready.empty()) return _scheduled.front()->delay(now);
    return std::min(_scheduled.front()->delay(now), _ready.front()->delay(now));
}

bool Core::process(Watcher &watcher, std::shared_ptr<Lookup> lookup, double now)
{
    // `lookup` is a share of its own: a callback that destroys the core leaves it
    // alive until this returns.
    if (lookup->finished()) return true;
    if (lookup->delay(now) > 0) return false;
    bool reported = lookup->execute(now);
    if (reported && !watcher.valid()) return true;
    if (reported)
    {
        --_inflight;
        return true;
    }
    enqueue(lookup->exhausted() ? _ready : _scheduled, lookup, now);
    return true;
}

bool Core::enqueue(std::deque<std::shared_ptr<Lookup>> &queue, const std::shared_ptr<Lookup> &lookup, double now)
{
    // Lookups of one configuration arrive in the order of their deadlines and go
    // to the back at once; copies of a context with shorter times than others
    // on the same core are placed by deadline, so the front-only scan and the
    // timer never miss them.
    double deadline = now + lookup->delay(now);
    auto position = queue.end();
    while (position != queue.begin())
    {
        auto before = std::prev(position);
        if ((*before)->finished() || now + (*before)->delay(now) <= deadline) break;
        position = before;
    }
    bool front = position == queue.begin();
    queue.insert(position, lookup);
    return front;
}

void Core::proceed(Watcher &watcher, double now)
{
    while (watcher.valid() && _inflight < _capacity && !_waiting.empty())
    {
        std::shared_ptr<Lookup> lookup = _waiting.front();
        _waiting.pop_front();
        if (lookup->finished()) continue;
        ++_inflight;
        if (!process(watcher, lookup, now) && watcher.valid()) enqueue(_scheduled, lookup, now);
    }
}

void Core::expire()
{
    _loop->cancel(_timer, this);
    _timer = nullptr;
    _immediate = false;

    Watcher watcher(this);
    Now now;
    size_t delivered4 = _ipv4.deliver(_budget);
    if (!watcher.valid()) return;
    size_t delivered6 = _ipv6.deliver(_budget - std::min(_budget, delivered4));
    if (!watcher.valid()) return;
    _inflight -= std::min(_inflight, delivered4 + delivered6);
    size_t budget = _budget - std::min(_budget, delivered4 + delivered6);

    for (auto *queue : {&_scheduled, &_ready})
    {
        while (budget > 0 && !queue->empty())
        {
            // Taken off before it runs: a callback may put a new hosts-file
            // lookup at the front of the ready queue.
            std::shared_ptr<Lookup> lookup = queue->front();
            if (!lookup->finished() && lookup->delay(now) > 0) break;
            queue->pop_front();
            process(watcher, lookup, now);
            if (!watcher.valid()) return;
            --budget;
        }
    }
    proceed(watcher, now);
    if (!watcher.valid()) return;
    reschedule(now);
}

} // namespace DNS
