#pragma once
#include "local/source.h"
#include "local/target.h"

#include <cstdint>
#include <string>

namespace Norvander::Sql
{
class Row;
}

namespace Local
{

class DeliveryState;

/// One row of `paused`: deliveries from a sending side towards a destination stop until it expires.
class Pause
{
public:
    /// Throws when `localip` is neither a pool id nor an address, or `target` no name.
    explicit Pause(const Norvander::Sql::Row &row);
    virtual ~Pause() = default;

    /// Makes the delivery-state objects exist that the pause is applied to. Main loop only.
    void activate(DeliveryState *state) const;

    uint64_t id() const { return _id; }
    const Source &source() const { return _source; }
    const Target &target() const { return _target; }
    /// Empty: every message.
    const std::string &tag() const { return _tag; }
    /// Epoch seconds; 0: never.
    int64_t expire() const { return _expire; }

private:
    uint64_t _id;
    Source _source;
    Target _target;
    std::string _tag;
    int64_t _expire;
};

} // namespace Local
