// The plain facts of a sending identity, built as the delivery state will build
// them, for tests of code that only reads them (the message record's
// notifications). Goes when the delivery state defines these constructors.
#include "status/mtainfo.h"

#include "mime/localpart.h"

#include <sstream>

namespace Status
{

namespace
{
Norvander::JSON::Value text(const Norvander::Dns::IpAddress &address)
{
    std::ostringstream stream;
    stream << address;
    Norvander::JSON::Value array(fjson_type_array);
    array.append(Norvander::JSON::Value(stream.str()));
    return array;
}

Norvander::Mime::Address mailbox(const Norvander::Dns::Hostname &host)
{
    return Norvander::Mime::Address(Norvander::Mime::LocalPart("postmaster", 10), host);
}
} // namespace

MtaInfo::MtaInfo(const Norvander::Dns::IpAddress &address, Norvander::Dns::Hostname host, bool fixed)
    : _addresses(text(address)), _hostname(std::move(host)), _postmaster(mailbox(_hostname)),
      _state(Norvander::Dns::Error::NoError), _fixed(fixed)
{
}

} // namespace Status
