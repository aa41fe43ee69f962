#pragma once
#include "capacity/flags.h"
#include "dns/ipaddress.h"
#include "result/connection.h"

namespace ResultTest
{

/// The facts of a connection as plain fields.
class Connection : public Result::Connection
{
public:
    double now() const override { return time; }
    const Norvander::Dns::IpAddress &from() const override { return local; }
    const Norvander::Dns::IpAddress &to() const override { return remote; }
    Norvander::JSON::Value authentication() const override { return auth; }
    Norvander::JSON::Value cipher() const override { return tls; }
    Norvander::JSON::Value certificate() const override { return peer; }
    uint64_t messages() const override { return sent; }
    uint64_t bytes() const override { return total; }
    uint64_t dataBytes() const override { return data; }
    const Capacity::Flags &flags() const override { return capacity; }

    double time = 1704164645.75; // 2024-01-02 03:04:05.75
    Norvander::Dns::IpAddress local{"192.0.2.1"};
    Norvander::Dns::IpAddress remote{"2001:db8::25"};
    Norvander::JSON::Value auth, tls, peer;
    uint64_t sent = 3, total = 4096, data = 0;
    Capacity::Flags capacity;
};

} // namespace ResultTest
