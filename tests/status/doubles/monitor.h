#pragma once
#include "status/base/tag.h"
#include "status/counters/watchable.h"

#include <optional>
#include <string>
#include <vector>

namespace Doubles
{

/**
 * A console monitor for tests, until the web console's own lands: it follows one
 * watchable, for all messages or for one tag, records the "event" name of every
 * event it receives and the gone notices, and replays history one second per
 * `replay()` call (a test's stand-in for the console's idle moments).
 *
 * As the console's monitor does, subscribing leaves the object followed before,
 * and destroying it unsubscribes it from the object it follows.
 */
class Monitor : public Status::Monitor
{
public:
    Monitor() = default;
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;
    ~Monitor() override;

    void notify(const Events::Message &message) const override;
    long position() const override { return _position; }
    /// With history the position starts 60 seconds before the ticker's next second.
    void subscribe(Status::Watchable *watchable, bool history) override;
    void subscribe(Status::Watchable *watchable, const Status::Tag &tag, bool history) override;
    void gone(Status::Watchable *watchable) override;

    /// Unsubscribes from the object it follows and forgets it.
    void leave();

    /// One replayed second, as the console's replay reports it; false once the
    /// replay has reached the ticker's next second (the position is then 0).
    bool replay();

    /// The "event" of every event received, in order; taking them empties the record.
    std::vector<std::string> take();
    const std::vector<std::string> &events() const { return _events; }
    /// The watchables that said they were gone.
    const std::vector<Status::Watchable *> &gone() const { return _gone; }
    Status::Watchable *following() const { return _following; }

private:
    void start(Status::Watchable *watchable, bool history);

    mutable std::vector<std::string> _events;
    std::vector<Status::Watchable *> _gone;
    Status::Watchable *_following = nullptr;
    std::optional<Status::Tag> _tag;
    long _position = 0;
};

} // namespace Doubles
