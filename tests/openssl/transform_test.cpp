#include "openssl/transform.h"

#include "openssl/constants.h"
#include "openssl/exception.h"
#include "openssl/openssl.h"
#include "peers.h"

#include <gtest/gtest.h>

// OpenSSL's own header after the layer's: its macros then rename the calls below.
#include <openssl/evp.h>

#include <optional>
#include <string>
#include <vector>

namespace OpenSSL = Norvander::OpenSSL;
using OpenSSL::Cipher;
using OpenSSL::Encrypt;
using OpenSSL::Exception;
using OpenSSL::Transform;

namespace
{

// Encrypts argv[3] (hex) with the named mode, key argv[1] and IV argv[2]; prints the hex result.
const char *cipherScript = R"(
import sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives import padding
mode, key, iv, data = sys.argv[1], bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3]), bytes.fromhex(sys.argv[4])
if mode == 'gcm':
    print(AESGCM(key).encrypt(iv, data, None).hex())
else:
    padder = padding.PKCS7(128).padder()
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    print((encryptor.update(padder.update(data) + padder.finalize()) + encryptor.finalize()).hex())
)";

std::string pattern(size_t size)
{
    std::string data;
    for (size_t i = 0; i < size; ++i)
        data.push_back(static_cast<char>(i * 31 + 7));
    return data;
}

struct Collected
{
    std::vector<size_t> calls;
    std::string bytes;
    Transform::Output output()
    {
        return [this](const char *data, size_t size)
        {
            calls.push_back(size);
            bytes.append(data, size);
        };
    }
};

} // namespace

TEST(Transform, Aes128GcmAgainstPython)
{
    const std::string key = "0123456789abcdef";
    const std::string iv = "twelve bytes";
    const std::string data = pattern(2500);
    Collected out;
    Encrypt encrypt(Cipher("aes-128-gcm"), key.data(), iv.data(), out.output());
    ASSERT_TRUE(encrypt(data.data(), data.size()));
    EXPECT_EQ(out.calls, (std::vector<size_t>{1024, 1024, 452}));
    ASSERT_TRUE(encrypt.flush());
    EXPECT_EQ(out.calls.size(), 3u) << "the mode has no final block";
    char tag[16];
    ASSERT_EQ(OpenSSL::EVP_CIPHER_CTX_ctrl(encrypt.context(), OpenSSL::Constants::GcmGetTag, 16, tag), 1);

    Peers::TempDir dir;
    const std::string expected =
        Peers::python(dir, cipherScript, "gcm " + Peers::hex(key) + " " + Peers::hex(iv) + " " + Peers::hex(data));
    EXPECT_EQ(Peers::hex(out.bytes) + Peers::hex(std::string(tag, 16)) + "\n", expected);
}

TEST(Transform, DestructionFlushesAndDecryptionRoundTrips)
{
    const std::string key = "0123456789abcdef";
    const std::string iv = "sixteen byte iv!";
    const std::string data = pattern(1030);
    Collected out;
    {
        Encrypt encrypt(Cipher("aes-128-cbc"), key.data(), iv.data(), out.output());
        ASSERT_TRUE(encrypt(data.data(), data.size()));
        EXPECT_EQ(out.bytes.size(), 1024u) << "the last partial block waits";
    }
    ASSERT_EQ(out.bytes.size(), 1040u) << "destruction wrote the padded final block";
    Peers::TempDir dir;
    EXPECT_EQ(
        Peers::hex(out.bytes) + "\n",
        Peers::python(dir, cipherScript, "cbc " + Peers::hex(key) + " " + Peers::hex(iv) + " " + Peers::hex(data)));

    Collected plain;
    Transform decrypt(Cipher("aes-128-cbc"), nullptr, key.data(), iv.data(), plain.output(), false);
    ASSERT_TRUE(decrypt(out.bytes.data(), out.bytes.size()));
    ASSERT_TRUE(decrypt.flush());
    EXPECT_EQ(plain.bytes, data);

    // A damaged last block fails the padding check: flush reports it and the transform stays open.
    std::string damaged = out.bytes;
    damaged.back() ^= 1;
    Collected rejected;
    std::optional<Transform> strict;
    strict.emplace(Cipher("aes-128-cbc"), nullptr, key.data(), iv.data(), rejected.output(), false);
    ASSERT_TRUE((*strict)(damaged.data(), damaged.size()));
    EXPECT_FALSE(strict->flush());
    EXPECT_FALSE(strict->flush());
    strict.reset();
    OpenSSL::ERR_clear_error();
}

TEST(Transform, CipherSizesUnderOpenSSLsMacros)
{
    const Cipher gcm("aes-128-gcm");
    EXPECT_EQ(OpenSSL::EVP_CIPHER_key_length(gcm.cipher()), 16);
    EXPECT_EQ(OpenSSL::EVP_CIPHER_iv_length(gcm.cipher()), 12);
    EXPECT_EQ(OpenSSL::EVP_CIPHER_block_size(Cipher("aes-128-cbc").cipher()), 16);
}

TEST(Transform, SetUpFailures)
{
    try
    {
        Cipher cipher("no-such-cipher");
        FAIL();
    }
    catch (const Exception &)
    {
        FAIL() << "an unknown cipher is a plain runtime_error";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "unknown cipher");
    }
}

TEST(Exception, Texts)
{
    EXPECT_STREQ(Exception(0ul).what(), "Unknown error code");
    EXPECT_STREQ(Exception("Invalid RSA private key").what(), "Invalid RSA private key");
    // A code of a library and reason that OpenSSL has no text for.
    EXPECT_STREQ(Exception(0x7f7fffful).what(), "Unknown error: error strings not loaded");

    OpenSSL::ERR_clear_error();
    EXPECT_EQ(OpenSSL::BIO_new_mem_buf(nullptr, 0), nullptr);
    const unsigned long code = OpenSSL::ERR_get_error();
    ASSERT_NE(code, 0u);
    EXPECT_STREQ(Exception(code).what(), OpenSSL::ERR_reason_error_string(code));
}

TEST(Errors, TakesTheWholeQueue)
{
    OpenSSL::ERR_clear_error();
    EXPECT_TRUE(OpenSSL::Errors().codes().empty());
    // Two failures queue two codes.
    EXPECT_EQ(OpenSSL::BIO_new_mem_buf(nullptr, 0), nullptr);
    EXPECT_EQ(OpenSSL::BIO_new_mem_buf(nullptr, 0), nullptr);
    OpenSSL::Errors errors;
    ASSERT_EQ(errors.codes().size(), 2u);
    ASSERT_EQ(errors.messages().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        char buffer[256];
        EXPECT_EQ(errors.messages()[i], OpenSSL::ERR_error_string(errors.codes()[i], buffer));
        EXPECT_EQ(errors.messages()[i].rfind("error:", 0), 0u) << errors.messages()[i];
    }
    EXPECT_EQ(OpenSSL::ERR_get_error(), 0u);
}
