#pragma once
// A connection failure as a pipe reports it to its MTA's pair with a remote IP, for the delivery-state tests.
#include "capacity/flags.h"
#include "dns/ipaddress.h"
#include "result/failure.h"

#include <memory>

namespace Tests
{

/// The connection facts a failure records; the tests only need its time.
class Facts : public Result::Connection
{
public:
    Facts(double time, const Norvander::Dns::IpAddress &from, const Norvander::Dns::IpAddress &to)
        : _time(time), _from(from), _to(to)
    {
    }
    double now() const override { return _time; }
    const Norvander::Dns::IpAddress &from() const override { return _from; }
    const Norvander::Dns::IpAddress &to() const override { return _to; }
    Norvander::JSON::Value authentication() const override { return {}; }
    Norvander::JSON::Value cipher() const override { return {}; }
    Norvander::JSON::Value certificate() const override { return {}; }
    uint64_t messages() const override { return 0; }
    uint64_t bytes() const override { return 0; }
    uint64_t dataBytes() const override { return 0; }
    const Capacity::Flags &flags() const override { return _flags; }

private:
    double _time;
    Norvander::Dns::IpAddress _from;
    Norvander::Dns::IpAddress _to;
    Capacity::Flags _flags{0xff, 0x60};
};

/// A refused connection at `time`; "strange" and "individual" override what the record would say.
inline std::shared_ptr<const Result::Failure> failure(double time, const Norvander::Dns::IpAddress &from,
                                                      const Norvander::Dns::IpAddress &to, bool strange = false,
                                                      bool individual = false)
{
    auto result = std::make_shared<Result::Failure>(Result::State::Connect, Result::Internal::ConnectRefused,
                                                    Facts(time, from, to));
    result->set("strange", Norvander::JSON::Value(strange));
    result->set("individual", Norvander::JSON::Value(individual));
    result->set("greylisted", Norvander::JSON::Value(false));
    return result;
}

} // namespace Tests
