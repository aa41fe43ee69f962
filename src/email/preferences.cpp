/*
 * Reads a JSON value into optional addresses and a time: null allocates nothing, and a member that
 * is absent or null keeps its default.
 */
#include "email/preferences.h"

#include "foundation/toolbox/datetime.h"

namespace Email
{

namespace
{
void parse(const Norvander::JSON::Value &member, Norvander::Dns::IpAddress &address)
{
    if (member.type() == fjson_type_null) return;
    try
    {
        // The assignment runs only after the text parsed, so a throw leaves the address as it was.
        address = Norvander::Dns::IpAddress(member.str().c_str());
    }
    catch (const std::exception &)
    {
        // A preference that does not parse is no preference.
    }
}
} // namespace

const Norvander::Dns::IpAddress Preferences::none;

Preferences::Preferences(const Norvander::JSON::Value &nextattempt)
{
    if (nextattempt.type() == fjson_type_null) return;
    // An object with none of the three members still counts as asked.
    _asked = std::make_unique<Asked>();
    if (nextattempt.contains("from")) parse(nextattempt["from"], _asked->from);
    if (nextattempt.contains("to")) parse(nextattempt["to"], _asked->to);
    if (nextattempt.contains("time"))
    {
        auto time = nextattempt["time"];
        if (time.type() != fjson_type_null) _asked->time = Norvander::Toolbox::DateTime(time.str().c_str()).time();
    }
}

} // namespace Email
