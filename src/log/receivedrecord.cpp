/*
 * Turns the JSON of a received message into template variables for the text line and into a binary
 * record. The time is parsed once, at construction, and both write methods format it the same way,
 * so line and record show the same date; the other members are looked up only when writing.
 */
#include "log/receivedrecord.h"

#include "ferrolyn/output.h"
#include "ferrolyn/record.h"
#include "foundation/toolbox/datetime.h"
#include "log/jsonwrapper.h"
#include "tessarin/data.h"

namespace Log
{

namespace
{

// A string member as it is, any other value as its JSON text, a missing one as "null".
std::string text(const Norvander::JSON::Value &value)
{
    return value.str();
}

} // namespace

// A missing "received" reaches the date parser as the text "null", which leads to the current
// time.
ReceivedRecord::ReceivedRecord(const Norvander::JSON::Value &json)
    : _json(json), _time(Norvander::Toolbox::DateTime(text(json.get("received")).c_str()).time())
{
}

bool ReceivedRecord::report() const
{
    return _json.get("report").boolean();
}

void ReceivedRecord::write(Tessarin::Data &data) const
{
    data.assignManaged("json", new JsonWrapper(_json));
    data.assign("report", Tessarin::VariantValue(report()));
    data.assign("date", Tessarin::VariantValue(Norvander::Toolbox::DateTime(_time).sql(false)));
    data.assign("time", Tessarin::VariantValue(_time));
}

void ReceivedRecord::write(Ferrolyn::Output &output) const
{
    Ferrolyn::Record record(identifier);
    record.add(Norvander::Toolbox::DateTime(_time).sql(false));
    record.add(text(_json.get("message-id")));
    record.add(text(_json.get("envelope")));
    record.add(text(_json.get("recipient")));
    const Norvander::JSON::Value connection = _json.get("connection");
    // Without a connection object both addresses become "null", so the record still has six fields
    // and none shifts position.
    const bool object = connection.type() == fjson_type_object;
    record.add(object ? text(connection.get("remote-ip")) : std::string("null"));
    record.add(object ? text(connection.get("local-ip")) : std::string("null"));
    output.add(record);
}

} // namespace Log
