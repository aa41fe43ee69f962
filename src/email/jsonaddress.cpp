#include "email/jsonaddress.h"

#include "email/looseaddress.h"
#include "email/strictaddress.h"

namespace Email
{

namespace
{
const std::string empty;
const Norvander::Dns::Hostname nohost;
} // namespace

JsonAddress::JsonAddress(const Norvander::JSON::Value &value, bool strict)
    : _value(value), _null(value.type() == fjson_type_null)
{
    if (_value.type() != fjson_type_string) return;
    const char *text = _value.c_str();
    size_t size = _value.size();
    if (!strict)
    {
        _address = LooseAddress(text, size);
        _valid = true;
        return;
    }
    try
    {
        _address = StrictAddress(text, size);
        _valid = true;
    }
    catch (const std::exception &)
    {
        // A strict reader treats an unparsable address as no address; the record decides what that means.
    }
}

const std::string &JsonAddress::ascii() const
{
    return _valid ? _address.ascii() : empty;
}

const std::string &JsonAddress::utf8() const
{
    return _valid ? _address.utf8() : empty;
}

const Norvander::Dns::Hostname &JsonAddress::domain() const
{
    return _valid ? _address.domain() : nohost;
}

std::string_view JsonAddress::local() const
{
    return _valid ? _address.local() : std::string_view(empty);
}

} // namespace Email
