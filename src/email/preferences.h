#pragma once
#include "dns/ipaddress.h"
#include "foundation/json/value.h"

#include <memory>

namespace Email
{

/**
 * What the consumed record's "nextattempt" asks of this attempt: a local and a
 * remote address (the any-address 0.0.0.0 when absent or unparsable) and a time
 * (0 when absent).
 */
class Preferences final
{
public:
    explicit Preferences(const Norvander::JSON::Value &nextattempt);

    const Norvander::Dns::IpAddress &from() const { return _asked != nullptr ? _asked->from : none; }
    const Norvander::Dns::IpAddress &to() const { return _asked != nullptr ? _asked->to : none; }
    double time() const { return _asked != nullptr ? _asked->time : 0.0; }
    /// The record came with a next attempt: a retry, or a message sent back for later.
    bool asked() const { return _asked != nullptr; }

private:
    /// Most records ask for nothing: only those that do hold this.
    struct Asked
    {
        Norvander::Dns::IpAddress from;
        Norvander::Dns::IpAddress to;
        double time = 0.0;
    };
    static const Norvander::Dns::IpAddress none;
    std::unique_ptr<Asked> _asked;
};

} // namespace Email
