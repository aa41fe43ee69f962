#pragma once
/*
 * The endpoint of one "/events" stream: it follows one object of the delivery state (the whole state, a pool, a
 * sending MTA, a remote IP, a domain group, or a pool's or MTA's pair with one of the last two), optionally only
 * one tag's view, and passes each of the object's events to its socket on the websockets thread.
 *
 * Made on the main loop; connected on the web server thread, which hands the stream to the websockets thread and
 * the request's variables to the main loop; there it subscribes, replays the last minute of counters (one second per
 * idle pass, at most 6 a second when the loop is busy) and sends the catalogue of pools and MTAs. The stream's close
 * (websockets thread) and every waiting resolver lower the use count; the main loop destroys the monitor at 0.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "httpd/variables.h"
#include "httpd/websocket.h"
#include "status/base/tag.h"
#include "status/counters/watchable.h"
#include "web/console/resolver.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Status
{
class Root;
}

namespace Web
{

class Pool;
class Socket;

class Monitor : public Norvander::Httpd::Endpoint,
                public Resolver::Parent,
                public Status::Monitor,
                private Norvander::Event::SyncHandler,
                private Norvander::Event::IdleHandler,
                private Norvander::Event::TimerHandler
{
public:
    /// Main loop; reads "tag" of the variables.
    Monitor(Status::Root *root, Pool &pool, const Norvander::Httpd::Variables &variables);
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;
    /// Main loop.
    ~Monitor() override;

    /// Web server thread.
    void onConnected(Norvander::Httpd::WebSocket *socket, const Norvander::Httpd::Header &header) override;
    /// Websockets thread.
    void onClosed(Norvander::Httpd::WebSocket *socket) override;
    void onWritable(Norvander::Httpd::WebSocket *socket) override;

    /// Main loop: chooses the object of the pending variables, subscribes, sends the catalogue.
    void subscribe();
    /// Subscribes with the replay (and the tag when not empty), once counted as a monitor of the delivery state.
    void subscribe(Status::Watchable *target, const char *tag);
    void subscribe(Status::Watchable *watchable, bool history) override;
    void subscribe(Status::Watchable *watchable, const Status::Tag &tag, bool history) override;
    void gone(Status::Watchable *watchable) override;
    long position() const override { return _replay; }
    void notify(const Events::Message &message) const override;
    void onResolved(Status::Watchable *target, const char *tag) override;

    /// One replayed second.
    void tick();

    Status::Watchable *watched() const { return _watched; }

private:
    void onSynchronize() override;
    void onIdle() override;
    void onExpired() override;
    using TimerHandler::onExpired;
    void leave();
    void start(Status::Watchable *watchable, bool history);
    /// The second the replay ends at.
    long current() const;

    Status::Root *_root;
    Pool &_pool;
    std::string _tag;
    mutable std::mutex _lock;
    std::unique_ptr<Socket> _socket;
    std::optional<Norvander::Httpd::Variables> _pending;
    std::atomic<int> _uses{1};
    Status::Watchable *_watched = nullptr;
    /// The tag of the subscription, when tagged.
    std::optional<Status::Tag> _subscribed;
    /// Raised the delivery state's monitor count.
    bool _counted = false;
    long _replay = 0;
    Norvander::Event::SyncWatcher _wakeup;
    Norvander::Event::IdleWatcher _idle{nullptr, this};
    Norvander::Event::TimerWatcher _timer{nullptr, 0.0, 1.0, this};
};

} // namespace Web
