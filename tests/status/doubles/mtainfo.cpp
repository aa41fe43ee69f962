// The facts of a sending address with a known host name, until the sending MTAs of the delivery state land.
#include "status/mtainfo.h"

#include <string>

namespace Status
{

namespace
{
Norvander::JSON::Value listed(const Norvander::Dns::IpAddress &address)
{
    Norvander::JSON::Value list(fjson_type_array);
    list.append(Norvander::JSON::Value(static_cast<const char *>(DNS::Printable(address))));
    return list;
}

Norvander::Mime::Address postmasterOf(const Norvander::Dns::Hostname &host)
{
    std::string text = std::string("postmaster@") + (host.ascii() != nullptr ? host.ascii() : "localhost");
    return Norvander::Mime::Address(text.data(), text.size(), true);
}
} // namespace

MtaInfo::MtaInfo(const Norvander::Dns::IpAddress &address, Norvander::Dns::Hostname host, bool fixed)
    : _addresses(listed(address)), _hostname(std::move(host)), _postmaster(postmasterOf(_hostname)),
      _state(Norvander::Dns::Error::NoError), _fixed(fixed)
{
}

} // namespace Status
