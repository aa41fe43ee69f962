#include "auth/bindrequest.h"

#include <stdexcept>

namespace Norvander::Auth::Ldap
{

namespace
{

/// The rest of the range after `count` bytes; throws when there are fewer.
std::string_view after(std::string_view data, size_t count, const char *what)
{
    if (data.size() < count) throw std::runtime_error(std::string("unexpected end while parsing ") + what);
    return data.substr(count);
}

} // namespace

AsnTag::AsnTag(std::string_view data, unsigned char expected)
{
    if (data.empty()) throw std::runtime_error("unexpected end while parsing tag");
    _tag = static_cast<unsigned char>(data[0]);
    if (expected != 0 && _tag != expected)
        throw std::runtime_error("unexpected tag " + std::to_string(_tag) + ", expected " + std::to_string(expected));
}

AsnLength::AsnLength(size_t length) : _length(length), _size(1)
{
    for (size_t rest = length; length > 127 && rest > 0; rest >>= 8)
        ++_size;
}

AsnLength::AsnLength(std::string_view data)
{
    if (data.empty()) throw std::runtime_error("unexpected end while parsing length");
    const auto first = static_cast<unsigned char>(data[0]);
    if (first < 0x80)
    {
        _length = first;
        _size = 1;
        return;
    }
    const size_t count = first & 0x7f;
    if (count == 0) throw std::runtime_error("indefinite length not supported");
    if (count > 4) throw std::runtime_error("only up to 4 bytes supported");
    after(data, 1 + count, "length");
    _length = 0;
    for (size_t i = 1; i <= count; ++i)
        _length = _length << 8 | static_cast<unsigned char>(data[i]);
    _size = 1 + count;
}

std::string AsnLength::encoded() const
{
    if (_size == 1) return std::string(1, static_cast<char>(_length));
    std::string bytes(1, static_cast<char>(0x80 | (_size - 1)));
    for (size_t i = _size - 1; i > 0; --i)
        bytes += static_cast<char>(_length >> (8 * (i - 1)) & 0xff);
    return bytes;
}

AsnIntVal::AsnIntVal(std::string_view content) : _value(0u)
{
    if (content.empty() || content.size() > 4) throw std::runtime_error("malformed integer");
    for (char byte : content)
        _value = _value << 8 | static_cast<unsigned char>(byte);
}

std::string AsnIntVal::encoded() const
{
    return {static_cast<char>(_value >> 24), static_cast<char>(_value >> 16 & 0xff),
            static_cast<char>(_value >> 8 & 0xff), static_cast<char>(_value & 0xff)};
}

AsnInt::AsnInt(std::string_view data, unsigned char tag) : _tag(tag), _value(0u)
{
    AsnTag checked(data, tag);
    AsnLength length(data.substr(checked.size()));
    const size_t start = checked.size() + length.size();
    after(data, start + length.length(), "integer");
    _value = AsnIntVal(data.substr(start, length.length()));
    _size = start + length.length();
}

std::string AsnInt::encoded() const
{
    std::string bytes(1, static_cast<char>(_tag));
    return bytes.append(AsnLength(4).encoded()).append(_value.encoded());
}

AsnString::AsnString(std::string_view data, unsigned char tag) : _tag(tag), _value("")
{
    AsnTag checked(data, tag);
    AsnLength length(data.substr(checked.size()));
    const size_t start = checked.size() + length.size();
    after(data, start + length.length(), "string");
    _value = AsnStringVal(data.substr(start, length.length()));
}

size_t AsnString::size() const
{
    return 1 + AsnLength(value().size()).size() + value().size();
}

std::string AsnString::encoded() const
{
    // Appending in place: the chained temporaries of operator+ trip GCC 12's -Wrestrict at -O3.
    std::string bytes(1, static_cast<char>(_tag));
    return bytes.append(AsnLength(value().size()).encoded()).append(value());
}

DistinguishedName::DistinguishedName(std::string_view user, std::string_view base) : _dn("uid=" + escape(user))
{
    if (!base.empty()) _dn.append(",").append(base);
}

std::string DistinguishedName::escape(std::string_view value)
{
    std::string escaped;
    escaped.reserve(value.size() + 8);
    for (size_t i = 0; i < value.size(); ++i)
    {
        const char c = value[i];
        const bool special = std::string_view("\"+,;<>\\").find(c) != std::string_view::npos;
        const bool edge = (i == 0 && (c == ' ' || c == '#')) || (i + 1 == value.size() && c == ' ');
        if (special || edge) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

BindRequest::BindRequest(uint32_t id, const DistinguishedName &name, std::string_view password)
{
    const std::string operation = AsnInt(3).encoded() + AsnString(Tag::octetString, name.str()).encoded() +
                                  AsnString(Tag::simple, password).encoded();
    const std::string message = AsnInt(id, Tag::integer).encoded() + AsnString(Tag::bindRequest, operation).encoded();
    _bytes = AsnString(Tag::sequence, message).encoded();
}

UnbindRequest::UnbindRequest(uint32_t id)
{
    _bytes = AsnString(Tag::sequence, AsnInt(id).encoded() + AsnString(Tag::unbindRequest, "").encoded()).encoded();
}

} // namespace Norvander::Auth::Ldap
