#include "auth/accessrequest.h"

#include "foundation/toolbox/random.h"
#include "openssl/exception.h"
#include "openssl/openssl.h"

namespace Norvander::Auth::Radius
{

namespace
{

constexpr unsigned char messageAuthenticator = 80;

void attribute(std::string &packet, unsigned char type, const std::string &value)
{
    packet += static_cast<char>(type);
    packet += static_cast<char>(value.size() + 2);
    packet += value;
}

/// Offset of the Message-Authenticator's value in a packet, 0 when it has none.
size_t findMessageAuthenticator(const std::string &packet)
{
    size_t offset = 20;
    while (offset + 2 <= packet.size())
    {
        auto type = static_cast<unsigned char>(packet[offset]);
        auto length = static_cast<unsigned char>(packet[offset + 1]);
        if (length < 2 || offset + length > packet.size()) return 0;
        if (type == messageAuthenticator && length == 18) return offset + 2;
        offset += length;
    }
    return 0;
}

} // namespace

std::string AccessRequest::md5(const std::string &data)
{
    unsigned char out[16];
    OpenSSL::MD5(reinterpret_cast<const unsigned char *>(data.data()), data.size(), out);
    return std::string(reinterpret_cast<char *>(out), 16);
}

std::string AccessRequest::hmac(const std::string &key, const std::string &data)
{
    std::string block = key.size() > 64 ? md5(key) : key;
    block.resize(64, '\0');
    std::string inner = block, outer = block;
    for (size_t i = 0; i < 64; ++i)
    {
        inner[i] = static_cast<char>(inner[i] ^ 0x36);
        outer[i] = static_cast<char>(outer[i] ^ 0x5c);
    }
    return md5(outer + md5(inner + data));
}

AccessRequest::AccessRequest(const std::string &user, const std::string &password, const std::string &nas,
                             const std::string &secret)
{
    unsigned char random[16];
    if (OpenSSL::RAND_bytes(random, sizeof random) != 1) throw OpenSSL::Exception(OpenSSL::ERR_get_error());
    std::string authenticator(reinterpret_cast<char *>(random), sizeof random);

    // The password is hidden in 16-byte blocks, each masked with the MD5 of the secret and the block before.
    std::string padded = password;
    padded.resize(padded.empty() ? 16 : (padded.size() + 15) / 16 * 16, '\0');
    std::string hidden, previous = authenticator;
    for (size_t offset = 0; offset < padded.size(); offset += 16)
    {
        std::string mask = md5(secret + previous);
        std::string block = padded.substr(offset, 16);
        for (size_t i = 0; i < 16; ++i)
            block[i] = static_cast<char>(block[i] ^ mask[i]);
        hidden += block;
        previous = block;
    }

    _bytes += '\1';
    _bytes += static_cast<char>(Toolbox::Random::rand() & 0xff);
    _bytes += std::string(2, '\0');
    _bytes += authenticator;
    attribute(_bytes, 1, user);
    attribute(_bytes, 2, hidden);
    attribute(_bytes, 32, nas);
    attribute(_bytes, 61, std::string("\0\0\0\5", 4));
    size_t ma = _bytes.size() + 2;
    attribute(_bytes, messageAuthenticator, std::string(16, '\0'));
    _bytes[2] = static_cast<char>(_bytes.size() >> 8);
    _bytes[3] = static_cast<char>(_bytes.size() & 0xff);
    _bytes.replace(ma, 16, hmac(secret, _bytes));
}

bool AccessRequest::verifies(const std::string &reply, const std::string &secret) const
{
    // The datagram's own size counts, whatever its Length field claims.
    std::string expected = md5(reply.substr(0, 4) + authenticator() + reply.substr(20) + secret);
    if (expected != reply.substr(4, 16)) return false;
    size_t ma = findMessageAuthenticator(reply);
    if (ma == 0) return true;
    std::string copy = reply;
    copy.replace(4, 16, authenticator());
    copy.replace(ma, 16, std::string(16, '\0'));
    return hmac(secret, copy) == reply.substr(ma, 16);
}

} // namespace Norvander::Auth::Radius
