#include "email/strictaddress.h"

namespace Email
{

StrictAddress::StrictAddress(Norvander::Mime::Address address)
{
    _domain = std::move(address.hostname);
    _international = address.international;
    _utf8 = std::move(address.utf8);
    if (_international) rare().ascii = std::move(address.ascii);
    // a dot-atom is written as it is: the UTF-8 form begins with it
    const std::string &local = address.local.text;
    if (_utf8.size() > local.size() && _utf8.compare(0, local.size(), local) == 0 && _utf8[local.size()] == '@')
        _at = static_cast<uint32_t>(local.size());
    else
        rare().quoted = local;
}

} // namespace Email
