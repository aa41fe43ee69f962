/*
 * Parses prefix lengths at the start of a text, each constructor storing the number and the
 * characters it took. Text behind the number raises no error, so a caller has to look at
 * `consumed` to notice leftovers.
 */
#include "dns/spf2/cidr.h"

#include <cctype>
#include <stdexcept>

namespace Norvander::Dns::Spf2::Cidr
{

namespace
{
bool digit(char c)
{
    return isdigit(static_cast<unsigned char>(c)) != 0;
}
} // namespace

Ip4::Ip4(const char *text)
{
    if (text[0] != '/' || !digit(text[1])) throw std::runtime_error("invalid ipv4-cidr-length");
    length = static_cast<uint32_t>(text[1] - '0');
    consumed = 2;
    // a leading zero ends the number: /024 leaves "24" for the caller, which rejects it
    if (length == 0 || !digit(text[2])) return;
    length = length * 10 + static_cast<uint32_t>(text[2] - '0');
    consumed = 3;
    if (length > 32) throw std::runtime_error("illegal ipv4-cidr-length");
}

Ip6::Ip6(const char *text)
{
    if (text[0] != '/' || !digit(text[1])) throw std::runtime_error("invalid ipv6-cidr-length");
    consumed = 1;
    if (text[1] == '0')
    {
        consumed = 2;
        return;
    }
    // Takes at most three digits: "/1280" gives 128 and leaves the last "0" unread.
    while (consumed < 4 && digit(text[consumed]))
    {
        length = length * 10 + static_cast<uint32_t>(text[consumed] - '0');
        ++consumed;
    }
    if (length > 128) throw std::runtime_error("illegal ipv6-cidr-length");
}

Dual::Dual(const char *text)
{
    if (text[0] != '/') throw std::runtime_error("invalid dual-cidr-length");
    if (text[1] != '/')
    {
        Ip4 four(text);
        ip4 = static_cast<int>(four.length);
        consumed = four.consumed;
        if (text[consumed] != '/' || text[consumed + 1] != '/') return;
    }
    // After the "/24" of "/24//64" `consumed` is 3, so this reads from offset 4 and the total
    // becomes 3 + 3 + 1 = 7; "//64" gives 0 + 3 + 1 = 4.
    Ip6 six(text + consumed + 1);
    ip6 = static_cast<int>(six.length);
    consumed += six.consumed + 1;
}

} // namespace Norvander::Dns::Spf2::Cidr
