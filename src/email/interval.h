#pragma once
#include "foundation/json/value.h"

#include <vector>

namespace Email
{

/// The retry delays of a message: its "retries" member, else the configured "retry-interval" list.
class Interval final
{
public:
    /// The list must outlive the interval (it is the configuration's).
    Interval(const Norvander::JSON::Value &retries, const std::vector<long> &configured)
        : _retries(retries), _configured(configured)
    {
    }

    /// Seconds before the retry after the given attempt (at least 1); past the end of a list its last element.
    long delay(unsigned long attempt) const;
    /// The record's "retries" as read.
    const Norvander::JSON::Value &value() const { return _retries; }
    const std::vector<long> &configured() const { return _configured; }

private:
    Norvander::JSON::Value _retries;
    const std::vector<long> &_configured;
};

} // namespace Email
