/*
 * Reads name and address fields from a JSON document and renders them as header text or as JSON.
 * `Addresses` takes a single entry or an array and builds one `Address` from each; its two outputs
 * walk that list in document order. The stored parts are processed on every call with the data
 * passed in, so one object can serve many data sets.
 */
#include "responsive/address.h"

#include "foundation/filter/string.h"
#include "mime/capabilities.h"
#include "mime/mailbox.h"
#include "responsive/camelcase.h"

namespace Norvander::Responsive
{

namespace
{

JSON::Value member(const JSON::Value &value, const char *name)
{
    // Anything but an object gives an empty value, so an entry that is a plain string has an
    // address and no name.
    if (value.type() != fjson_type_object) return {};
    return value.get(name);
}

JSON::Value addressOf(const JSON::Value &value)
{
    return value.type() == fjson_type_string ? value : member(value, "address");
}

} // namespace

Address::Address(const Version &version, const JSON::Value &value)
    : _name(version, member(value, "name")), _address(version, addressOf(value))
{
}

std::string Address::mailbox(const Tessarin::Data *data, bool quiet) const
{
    try
    {
        std::string name = _name.process(data, quiet);
        std::string address = _address.process(data, quiet);
        // Without a name the address is returned as processed, bypassing the mailbox encoder. It
        // may be empty, and the list then skips it.
        if (name.empty()) return address;
        Mime::Mailbox box(name.data(), name.size(), address.data(), address.size());
        std::string text;
        Filter::String result(&text);
        box.encode(Mime::Capabilities::standard(), &result, false);
        return text;
    }
    catch (...)
    {
        // A header that cannot be written is left out, never a reason to fail the message.
        return {};
    }
}

// Nothing is caught here, unlike in `mailbox`: an exception from processing reaches the caller.
// Empty parts are left out, so the object can come back without members.
JSON::Value Address::json(const Tessarin::Data *data, bool quiet) const
{
    JSON::Value result(fjson_type_object);
    std::string name = _name.process(data, quiet);
    if (!name.empty()) result.set("name", JSON::Value(name));
    std::string address = _address.process(data, quiet);
    if (!address.empty()) result.set("address", JSON::Value(address));
    return result;
}

Addresses::Addresses(const Version &version, const JSON::Value &document, const char *key)
{
    JSON::Value value = CamelCase(document).get(key);
    // Any type not handled here leaves the list empty, and both outputs are then empty as well.
    switch (value.type())
    {
    case fjson_type_string:
    case fjson_type_object:
        _list.emplace_back(version, value);
        break;
    case fjson_type_array:
        _list.reserve(value.size());
        for (size_t i = 0, size = value.size(); i < size; ++i)
            _list.emplace_back(version, value.get(int(i)));
        break;
    default:
        break;
    }
}

std::string Addresses::mailbox(const Tessarin::Data *data, bool quiet) const
{
    std::string result;
    for (const auto &address : _list)
    {
        std::string text = address.mailbox(data, quiet);
        if (text.empty()) continue;
        // The separator depends on what was written, not on the position: if the second of three
        // entries is empty, the result is "A, C" with a single comma.
        if (!result.empty()) result += ", ";
        result += text;
    }
    return result;
}

JSON::Value Addresses::json(const Tessarin::Data *data, bool quiet) const
{
    // Starts as a default value, not an empty array, and stays so when no entry yields a member.
    JSON::Value result;
    for (const auto &address : _list)
    {
        JSON::Value object = address.json(data, quiet);
        if (object.size() != 0) result.append(object);
    }
    return result;
}

} // namespace Norvander::Responsive
