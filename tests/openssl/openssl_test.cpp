// The wrappers against the real OpenSSL 3. OpenSSL's own headers come first on
// purpose: the wrapper header must stay correct below their macros.
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "openssl/constants.h"
#include "openssl/openssl.h"
#include "openssl/publickey.h"
#include "peers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace OpenSSL = Norvander::OpenSSL;
namespace C = Norvander::OpenSSL::Constants;

static_assert(C::BioFlagsBase64NoNewline == BIO_FLAGS_BASE64_NO_NL);
static_assert(C::BioFlagsShouldRetry == BIO_FLAGS_SHOULD_RETRY);
static_assert(C::BioControlInfo == BIO_CTRL_INFO);
static_assert(C::BioControlFlush == BIO_CTRL_FLUSH);
static_assert(C::NidPrime256v1 == NID_X9_62_prime256v1);
static_assert(C::GcmGetTag == EVP_CTRL_GCM_GET_TAG);
static_assert(C::GcmSetTag == EVP_CTRL_GCM_SET_TAG);
static_assert(C::PointUncompressed == POINT_CONVERSION_UNCOMPRESSED);

TEST(Loader, OpensTheFirstCandidate)
{
    ASSERT_TRUE(OpenSSL::valid());
    link_map *map = nullptr;
    ASSERT_EQ(dlinfo(OpenSSL::handle(), RTLD_DI_LINKMAP, &map), 0);
    const std::string name = std::filesystem::path(map->l_name).filename().string();
    // The development package's libssl.so points at libssl.so.3.
    EXPECT_EQ(name.rfind("libssl.so", 0), 0u) << name;
    EXPECT_TRUE(OpenSSL::supportsDane());
    EXPECT_EQ(std::string(OpenSSL::OpenSSL_version(0)).rfind("OpenSSL 3", 0), 0u) << OpenSSL::OpenSSL_version(0);
}

TEST(Wrappers, MacroNamesReachTheBridges)
{
    // With OpenSSL's macros in force these read EVP_MD_get_size and so on.
    EXPECT_EQ(OpenSSL::EVP_MD_size(OpenSSL::EVP_sha256()), 32);
    EXPECT_EQ(OpenSSL::EVP_MD_type(OpenSSL::EVP_sha1()), NID_sha1);
    const EVP_CIPHER *cipher = OpenSSL::EVP_get_cipherbyname("aes-128-gcm");
    EXPECT_EQ(OpenSSL::EVP_CIPHER_key_length(cipher), 16);
    EXPECT_EQ(OpenSSL::EVP_CIPHER_iv_length(cipher), 12);
    EXPECT_EQ(OpenSSL::EVP_CIPHER_block_size(OpenSSL::EVP_aes_256_cbc()), 16);
    EXPECT_EQ(OpenSSL::EVP_PKEY_size(Norvander::OpenSSL::PrivateKey(1024).key()), 128);
}

TEST(Wrappers, DigestsFromManyThreads)
{
    // SHA-256 of "abc" (FIPS 180-2).
    const std::string expected = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    threads.reserve(results.size());
    for (auto &result : results)
        threads.emplace_back(
            [&result]
            {
                unsigned char digest[32];
                OpenSSL::SHA256(reinterpret_cast<const unsigned char *>("abc"), 3, digest);
                result = Peers::hex(std::string(reinterpret_cast<char *>(digest), 32));
            });
    for (auto &thread : threads)
        thread.join();
    for (const auto &result : results)
        EXPECT_EQ(result, expected);
}

TEST(Wrappers, TlsAndCertificateEntryPoints)
{
    Peers::TempDir dir;
    Peers::run("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=mx.example.org -days 2 -keyout " + dir / "key.pem" +
               " -out " + dir / "cert.pem 2>/dev/null");
    const std::string pem = Peers::read(dir / "cert.pem");
    BIO *bio = OpenSSL::BIO_new_mem_buf(const_cast<char *>(pem.data()), static_cast<int>(pem.size()));
    X509 *certificate = OpenSSL::PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    OpenSSL::BIO_free(bio);
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(OpenSSL::X509_version(certificate), 2);
    EXPECT_NE(OpenSSL::X509_get_notBefore_(certificate), nullptr);
    EXPECT_NE(OpenSSL::X509_get_notAfter_(certificate), OpenSSL::X509_get_notBefore_(certificate));
    ASSERT_EQ(OpenSSL::X509_up_ref(certificate), 1);
    OpenSSL::X509_free(certificate);
    X509_NAME *subject = OpenSSL::X509_get_subject_name(certificate);
    const int position = OpenSSL::X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    unsigned char *text = nullptr;
    ASSERT_GT(OpenSSL::ASN1_STRING_to_UTF8(
                  &text, OpenSSL::X509_NAME_ENTRY_get_data(OpenSSL::X509_NAME_get_entry(subject, position))),
              0);
    EXPECT_STREQ(reinterpret_cast<char *>(text), "mx.example.org");
    OpenSSL::CRYPTO_free(text);

    SSL_CTX *context = OpenSSL::SSL_CTX_new(OpenSSL::TLS_client_method());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(OpenSSL::SSL_CTX_set_security_level(context, 1), 1);
    EXPECT_EQ(OpenSSL::SSL_CTX_set_ciphersuites(context, "TLS_AES_128_GCM_SHA256"), 1);
    EXPECT_NE(OpenSSL::SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION) & SSL_OP_NO_COMPRESSION, 0);
    EXPECT_EQ(OpenSSL::SSL_CTX_use_certificate(context, certificate), 1);
    auto *ciphers = reinterpret_cast<OPENSSL_STACK *>(OpenSSL::SSL_CTX_get_ciphers(context));
    ASSERT_GT(OpenSSL::stack_num(ciphers), 0);
    const auto *cipher = static_cast<const SSL_CIPHER *>(OpenSSL::stack_value(ciphers, 0));
    EXPECT_STREQ(OpenSSL::SSL_CIPHER_get_name(cipher), "TLS_AES_128_GCM_SHA256");
    SSL *ssl = OpenSSL::SSL_new(context);
    EXPECT_EQ(OpenSSL::SSL_get_peer_certificate(ssl), nullptr) << "no handshake yet";
    char buffer[16];
    EXPECT_LE(OpenSSL::SSL_read(ssl, buffer, sizeof(buffer)), 0);
    OpenSSL::SSL_free(ssl);
    OpenSSL::SSL_CTX_free(context);
    OpenSSL::X509_free(certificate);
    OpenSSL::ERR_clear_error();
}

TEST(Wrappers, BigNumbersAndStacks)
{
    BIGNUM *number = OpenSSL::BN_new();
    ASSERT_EQ(OpenSSL::BN_set_word(number, 65537), 1);
    char *text = OpenSSL::BN_bn2dec(number);
    EXPECT_STREQ(text, "65537");
    OpenSSL::CRYPTO_free(text);
    EXPECT_EQ(OpenSSL::BN_num_bits(number), 17);
    OpenSSL::BN_clear_free(number);

    OPENSSL_STACK *stack = OpenSSL::stack_new_null();
    int values[3] = {3, 1, 2};
    for (int &value : values)
        OpenSSL::stack_push(stack, &value);
    EXPECT_EQ(OpenSSL::stack_num(stack), 3);
    EXPECT_EQ(OpenSSL::stack_shift(stack), &values[0]);
    EXPECT_EQ(OpenSSL::stack_pop(stack), &values[2]);
    OpenSSL::stack_free(stack);
}
