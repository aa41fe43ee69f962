#pragma once
#include "browse/delayed.h"
#include "browse/fixedheaders.h"
#include "dns/resolver/ip.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "openssl/sslcontext.h"

#include <list>
#include <memory>
#include <vector>

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::Browse
{

class HttpConnection;
class Via;

/**
 * The connection pool of one local source address: at most `limit` live
 * connections, further requests wait as Delayed objects in arrival order. A
 * connection that ends lets the waiting ones proceed from the next loop pass,
 * after whatever else that pass aborts.
 */
class Base : public Delayed::Parent
{
public:
    Base(Event::Loop *loop, const DNS::Ip &local);
    Base(const Base &) = delete;
    Base &operator=(const Base &) = delete;
    virtual ~Base();

    /// Called by a connection that is being destroyed; the waiting requests proceed on the next loop pass.
    void remove(HttpConnection *connection);
    void onAborted(Delayed *delayed) override;

    Event::Loop *loop() const { return _loop; }
    const DNS::Ip &local() const { return _local; }
    size_t live() const { return _connections.size(); }
    size_t deferred() const { return _waiting.size(); }
    /// The client TLS context of every TLS connection (set CA files here before connecting).
    OpenSSL::SslContext &tls() const { return *_tls; }

    /// Connect time-out and first deadline of every connection, in seconds.
    double timeout = 10.0;
    /// Most live connections at a time.
    size_t limit = 10;
    /// Header lines sent with every request.
    FixedHeaders &headers() { return *_fixed; }

protected:
    /// Lets the waiting requests proceed on the next loop pass.
    void schedule();
    /// Makes the connection object; throws when it cannot start connecting.
    HttpConnection *make(const Dns::Hostname *host, const DNS::Ip &address, uint16_t port, bool secure,
                         Handler *handler);

    Event::Loop *_loop;
    DNS::Ip _local;
    std::vector<HttpConnection *> _connections;
    std::list<std::unique_ptr<Delayed>> _waiting;
    std::list<std::unique_ptr<Delayed>> _upgraded;
    // connections may outlive the pool: they share what they read while running
    std::shared_ptr<OpenSSL::SslContext> _tls;
    std::shared_ptr<FixedHeaders> _fixed;
    std::shared_ptr<Via> _via;

private:
    /// Starts the waiting requests that fit; only from the timer, so that a pass that aborts many ends first.
    void proceed();
    struct Proceeding : Event::TimerHandler
    {
        explicit Proceeding(Base *base) : base(base) {}
        void onExpired() override { base->proceed(); }
        Base *base;
    };
    Proceeding _proceed{this};
    /// Runs proceed() once on the next loop pass.
    Event::TimerWatcher _proceeding;
};

} // namespace Norvander::Browse
