#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace Norvander::Auth::Ldap
{

/*
 * The little BER that a simple bind needs: definite lengths, four-byte
 * integers and byte strings. Decoding constructors read from the start of a
 * byte range and throw std::runtime_error when the range is too short or holds
 * something else; size() tells how many bytes the element took.
 */

/// The tags of the elements read and written here.
namespace Tag
{
constexpr unsigned char integer = 0x02;
constexpr unsigned char octetString = 0x04;
constexpr unsigned char enumerated = 0x0a;
constexpr unsigned char sequence = 0x30;
constexpr unsigned char unbindRequest = 0x42;
constexpr unsigned char bindRequest = 0x60;
constexpr unsigned char bindResponse = 0x61;
/// The simple authentication choice of a BindRequest: [CONTEXT 0], primitive.
constexpr unsigned char simple = 0x80;
} // namespace Tag

/// Checks the tag byte at the start of a range; an expected tag of 0 accepts any.
class AsnTag
{
public:
    AsnTag(std::string_view data, unsigned char expected);
    virtual ~AsnTag() = default;

    unsigned char tag() const { return _tag; }
    size_t size() const { return 1; }

private:
    unsigned char _tag;
};

/// A definite length: one byte up to 127, else 0x80 plus the count of the big-endian bytes that follow.
class AsnLength
{
public:
    explicit AsnLength(size_t length);
    /// At most four length bytes are read; the indefinite form is refused.
    explicit AsnLength(std::string_view data);
    virtual ~AsnLength() = default;

    size_t length() const { return _length; }
    /// Bytes of the encoding.
    size_t size() const { return _size; }
    std::string encoded() const;

private:
    size_t _length;
    size_t _size;
};

/// The content of an INTEGER or ENUMERATED: four bytes when encoded, one to four when read.
class AsnIntVal
{
public:
    explicit AsnIntVal(uint32_t value) : _value(value) {}
    explicit AsnIntVal(std::string_view content);
    virtual ~AsnIntVal() = default;

    uint32_t value() const { return _value; }
    std::string encoded() const;

private:
    uint32_t _value;
};

/// A whole INTEGER (or, with tag 0x0A, ENUMERATED) element.
class AsnInt
{
public:
    explicit AsnInt(uint32_t value, unsigned char tag = Tag::integer) : _tag(tag), _value(value), _size(6) {}
    AsnInt(std::string_view data, unsigned char tag);
    virtual ~AsnInt() = default;

    uint32_t value() const { return _value.value(); }
    size_t size() const { return _size; }
    std::string encoded() const;

private:
    unsigned char _tag;
    AsnIntVal _value;
    size_t _size;
};

/// The bytes of an OCTET STRING (or of any element whose content is taken as it is).
class AsnStringVal
{
public:
    explicit AsnStringVal(std::string_view content) : _value(content) {}
    virtual ~AsnStringVal() = default;

    const std::string &value() const { return _value; }

private:
    std::string _value;
};

/// Tag, length and content; also the form of the constructed elements built here.
class AsnString
{
public:
    AsnString(unsigned char tag, std::string_view content) : _tag(tag), _value(content) {}
    AsnString(std::string_view data, unsigned char tag);
    virtual ~AsnString() = default;

    const std::string &value() const { return _value.value(); }
    size_t size() const;
    std::string encoded() const;

private:
    unsigned char _tag;
    AsnStringVal _value;
};

/// The DN of one check: uid=<user, escaped as an attribute value>[,<base>].
class DistinguishedName
{
public:
    DistinguishedName(std::string_view user, std::string_view base);
    virtual ~DistinguishedName() = default;

    const std::string &str() const { return _dn; }

    /// Escapes as an RFC 4514 attribute value, so a name can never add an RDN or attribute of its own.
    static std::string escape(std::string_view value);

private:
    std::string _dn;
};

/// The bytes of one complete message.
class Encoded
{
public:
    virtual ~Encoded() = default;

    const std::string &bytes() const { return _bytes; }

protected:
    std::string _bytes;
};

/// A version 3 simple bind; the password travels as it is, so it must only go over a channel the caller trusts.
class BindRequest : public Encoded
{
public:
    BindRequest(uint32_t id, const DistinguishedName &name, std::string_view password);
};

/// The ten bytes that end a session.
class UnbindRequest : public Encoded
{
public:
    explicit UnbindRequest(uint32_t id = 2);
};

} // namespace Norvander::Auth::Ldap
