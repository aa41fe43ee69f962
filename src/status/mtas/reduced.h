#pragma once
#include "foundation/json/value.h"
#include "status/monitors/subject.h"

#include <cstdint>

namespace Norvander::Event
{
class Loop;
}

namespace Status
{

/**
 * The flood reduction of one sending MTA towards one domain group: which
 * flood response started it, when, how long its pause and its reduced phase
 * last, what the server replied, and how many messages went out after the
 * pause. Held by its `MtaDomainGroup` and copied when a group is merged into
 * another; its events read it as a `Reduction`. Main loop only; "now" is the loop's cached time.
 */
class Reduced final : public Reduction
{
public:
    /// No reduction: id, times, counts and code 0, no reply text.
    explicit Reduced(Norvander::Event::Loop *loop) : _loop(loop) {}
    /// A reduction that starts now.
    Reduced(Norvander::Event::Loop *loop, uint32_t id, double pause, double duration, int code,
            const Norvander::JSON::Value &message);
    Reduced(const Reduced &) = default;
    Reduced &operator=(const Reduced &) = default;
    virtual ~Reduced() = default;

    /// Now is before the end of the reduced phase.
    bool active() const override;
    /// Now is within the pause phase.
    bool paused() const override;

    uint32_t id() const override { return _id; }
    double start() const override { return _start; }
    double pause() const override { return _pause; }
    double duration() const override { return _duration; }
    /// Now less the start.
    double elapsed() const override;
    uint64_t delivered() const { return _delivered; }
    int code() const override { return _code; }
    /// A JSON string, shared.
    const Norvander::JSON::Value &message() const override { return _message; }

    /// Counts deliveries once the pause phase is over.
    void delivered(uint64_t count);
    /// Shortens the phase now running so that it ends now; false when the reduction is over.
    bool cut();

private:
    Norvander::Event::Loop *_loop;
    uint32_t _id = 0;
    double _start = 0.0;
    double _pause = 0.0;
    double _duration = 0.0;
    uint64_t _delivered = 0;
    int _code = 0;
    Norvander::JSON::Value _message;
};

} // namespace Status
