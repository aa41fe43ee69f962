#pragma once
#include "foundation/json/value.h"
#include "log/record.h"

namespace Log
{

/// One received message: its JSON record (shared, not copied) and the time it was received.
class ReceivedRecord : public Record
{
public:
    static constexpr uint32_t identifier = 2000;

    /// The time from the member "received"; the current time when that is missing or in no known form.
    explicit ReceivedRecord(const Norvander::JSON::Value &json);
    ReceivedRecord(const Norvander::JSON::Value &json, double time) : _json(json), _time(time) {}

    void write(Tessarin::Data &data) const override;
    /// Date, message-id, envelope, recipient, remote IP and local IP, all byte strings.
    void write(Ferrolyn::Output &output) const override;

    double time() const { return _time; }
    /// The "report" member as a truth value: any string, a non-zero number or true.
    bool report() const;

private:
    Norvander::JSON::Value _json;
    double _time;
};

} // namespace Log
