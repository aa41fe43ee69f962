#pragma once
#include <string>

namespace Norvander::Auth::Radius
{

/**
 * One encoded Access-Request: a fresh Identifier and Request Authenticator, the
 * user name, the hidden password, the NAS identifier, NAS-Port-Type Virtual and
 * a Message-Authenticator over the whole packet.
 */
class AccessRequest
{
public:
    /// Longest password the format may carry.
    static constexpr size_t maximumPassword = 128;
    /// Longest value of one attribute.
    static constexpr size_t maximumValue = 253;

    /// Throws the OpenSSL layer's exception when no random bytes can be had.
    AccessRequest(const std::string &user, const std::string &password, const std::string &nas,
                  const std::string &secret);
    virtual ~AccessRequest() = default;

    const std::string &bytes() const { return _bytes; }
    unsigned char identifier() const { return static_cast<unsigned char>(_bytes[1]); }
    /// The 16 bytes of the Request Authenticator.
    std::string authenticator() const { return _bytes.substr(4, 16); }

    /// Whether the reply's Response Authenticator, and its Message-Authenticator where it carries one, are right.
    bool verifies(const std::string &reply, const std::string &secret) const;

    /// The 16-byte MD5 of the data.
    static std::string md5(const std::string &data);
    /// HMAC-MD5 with the key.
    static std::string hmac(const std::string &key, const std::string &data);

private:
    std::string _bytes;
};

} // namespace Norvander::Auth::Radius
