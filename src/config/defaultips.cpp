/*
 * Turns a configured list of addresses into JSON texts; both constructors share one parsing helper
 * and differ in what they do with an address.
 */
#include "config/defaultips.h"

#include "config/ipranges.h"
#include "config/localips.h"

#include <cctype>
#include <stdexcept>

namespace
{

template <typename Visit> void addresses(const std::string &text, Visit &&visit)
{
    Config::pieces(text,
                   [&visit](const char *piece, size_t length)
                   {
                       // The length is tested before the piece is read, and the cast keeps isspace
                       // defined for bytes above 127. Blanks at the end stay in the text.
                       while (length > 0 && isspace(static_cast<unsigned char>(*piece)))
                           ++piece, --length;
                       if (length == 0) return;
                       // A piece is not zero-terminated, hence the copy.
                       visit(Norvander::Dns::IpAddress(std::string(piece, length).c_str(), false));
                   });
}

} // namespace

DefaultIps::DefaultIps(const std::string &text) : Norvander::JSON::Value(fjson_type_array)
{
    addresses(text, [this](const Norvander::Dns::IpAddress &ip) { append(Value(DNS::Printable(ip).data())); });
}

DefaultIps::DefaultIps(const LocalIps &ips, const std::string &text) : Norvander::JSON::Value(fjson_type_array)
{
    addresses(text,
              [this, &ips](const Norvander::Dns::IpAddress &ip)
              {
                  DNS::Printable printable(ip);
                  // One foreign address fails the whole construction, even after valid ones were
                  // appended.
                  if (ips.count(ip) == 0)
                      throw std::runtime_error(std::string("The IP ") + printable.data() +
                                               " is not configured as a local address");
                  append(Value(printable.data()));
              });
    // This also applies to a text of nothing but separators; with no local addresses the array
    // stays empty.
    if (size() == 0 && !ips.empty()) append(Value(DNS::Printable(*ips.begin()).data()));
}
