#pragma once
#include "dns/ipaddress.h"
#include "foundation/json/value.h"

namespace Email
{

/**
 * What the consumed record's "nextattempt" asks of this attempt: a local and a
 * remote address (the any-address 0.0.0.0 when absent or unparsable) and a time
 * (0 when absent).
 */
class Preferences
{
public:
    explicit Preferences(const Norvander::JSON::Value &nextattempt);
    virtual ~Preferences() = default;

    const Norvander::Dns::IpAddress &from() const { return _from; }
    const Norvander::Dns::IpAddress &to() const { return _to; }
    double time() const { return _time; }

private:
    Norvander::Dns::IpAddress _from;
    Norvander::Dns::IpAddress _to;
    double _time = 0.0;
};

} // namespace Email
