#pragma once
#include "foundation/toolbox/datetime.h"
#include "log/attempt.h"

#include <optional>
#include <string>

namespace Ferrolyn
{
class Record;
}

namespace Log
{

/**
 * A record of the attempt record file as an attempt: the scalars by their place in the record (see
 * `AttemptRecord`), strings only; a short record or a scalar of another type reads as null. The recipient's domain
 * and the tags are parsed on first use, because most filter tests need neither. The record is not owned and must
 * outlive the view; one thread at a time.
 */
class AttemptQrv : public Attempt
{
public:
    /// The time is read from scalar 0 at once; now when it has none.
    explicit AttemptQrv(const Ferrolyn::Record &record);

    const char *from() const override { return text(6); }
    const char *to() const override { return text(7); }
    const char *state() const override { return text(1); }
    const char *result() const override { return text(2); }
    /// Null also when the recipient does not parse; the next call tries again.
    const char *domain() const override;
    const char *message() const override { return text(11); }
    /// Records do not carry the pool.
    const char *pool() const override { return nullptr; }
    Norvander::JSON::Value tags() const override;
    double time() const override { return _time.time(); }

private:
    /// Scalar n when it is a byte string, else null.
    const char *text(size_t n) const;

    const Ferrolyn::Record &_record;
    Norvander::Toolbox::DateTime _time;
    mutable std::optional<std::string> _domain;
    mutable std::optional<Norvander::JSON::Value> _tags;
};

} // namespace Log
