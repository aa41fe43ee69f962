#include "openssl/publickey.h"

#include "openssl/base64.h"
#include "openssl/constants.h"
#include "openssl/exception.h"
#include "openssl/openssl.h"
#include "peers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace OpenSSL = Norvander::OpenSSL;
using OpenSSL::Ecdh;
using OpenSSL::Exception;
using OpenSSL::Key;
using OpenSSL::PrivateKey;
using OpenSSL::PublicKey;
using OpenSSL::Signature;
using Peers::run;

namespace
{

/// The base64 body of a PEM text, on one line.
std::string body(const std::string &pem)
{
    std::string text;
    std::string line;
    std::istringstream lines(pem);
    while (std::getline(lines, line))
        if (line.rfind("-----", 0) != 0) text += line;
    return text;
}

/// The body broken as a web form sends it: CR LF every 76 characters.
std::string webForm(const std::string &flat)
{
    std::string text;
    for (size_t i = 0; i < flat.size(); i += 76)
        text += flat.substr(i, 76) + "\r\n";
    return text;
}

std::string octets(const Ecdh &key, int form = OpenSSL::Constants::PointUncompressed)
{
    unsigned char buffer[133];
    const size_t length =
        OpenSSL::EC_POINT_point2oct(OpenSSL::EC_KEY_get0_group(key.key()), OpenSSL::EC_KEY_get0_public_key(key.key()),
                                    form, buffer, sizeof(buffer), nullptr);
    return std::string(reinterpret_cast<char *>(buffer), length);
}

// Keys made once per test binary by the openssl tool.
class Keys : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<Peers::TempDir>();
        run("openssl genrsa -traditional -out " + *dir / "rsa1.pem" + " 2048 2>/dev/null");
        run("openssl pkey -in " + *dir / "rsa1.pem" + " -out " + *dir / "rsa8.pem");
        run("openssl rsa -in " + *dir / "rsa1.pem" + " -pubout -out " + *dir / "rsapub.pem 2>/dev/null");
        run("openssl ecparam -name prime256v1 -genkey -noout -out " + *dir / "ec.pem");
        run("openssl ec -in " + *dir / "ec.pem" + " -pubout -out " + *dir / "ecpub.pem 2>/dev/null");
        run("openssl pkey -in " + *dir / "ec.pem" + " -out " + *dir / "ec8.pem");
        run("openssl genrsa -traditional -aes128 -passout pass:secret -out " + *dir / "encrypted.pem" +
            " 1024 2>/dev/null");
        for (const char *name : {"rsa1", "rsa8", "rsapub", "ec", "ec8", "ecpub", "encrypted"})
            files[name] = Peers::read(*dir / (std::string(name) + ".pem"));
    }
    static void TearDownTestSuite() { dir.reset(); }

    static std::string file(const char *name) { return files[name]; }

    static inline std::unique_ptr<Peers::TempDir> dir;
    static inline std::map<std::string, std::string> files;
};

} // namespace

TEST_F(Keys, PrivateKeyForms)
{
    const std::string pkcs1 = file("rsa1");
    ASSERT_NE(pkcs1.find("BEGIN RSA PRIVATE KEY"), std::string::npos);
    struct
    {
        const char *what;
        std::string text;
    } forms[] = {
        {"PKCS #1 PEM", pkcs1},
        {"PKCS #8 PEM", file("rsa8")},
        {"bare body on one line", body(pkcs1)},
        {"bare body with web-form line breaks", webForm(body(pkcs1))},
    };
    // OpenSSL writes every key as unencrypted PKCS #8.
    const std::string expected = file("rsa8");
    for (const auto &form : forms)
    {
        PrivateKey key(form.text);
        EXPECT_EQ(key.pem(), expected) << form.what;
        EXPECT_EQ(PublicKey(key).pem(), file("rsapub")) << form.what;
    }
}

TEST_F(Keys, DamagedPrivateKeysFail)
{
    std::string damaged = body(file("rsa1"));
    damaged[200] = damaged[200] == 'A' ? 'B' : 'A';
    struct
    {
        const char *what;
        std::string text;
    } cases[] = {
        {"one character changed", damaged}, {"not a key", "hello"}, {"empty", ""}, {"a public key", file("rsapub")}};
    for (const auto &item : cases)
    {
        try
        {
            PrivateKey key(item.text);
            ADD_FAILURE() << item.what << " was read";
        }
        catch (const Exception &error)
        {
            EXPECT_STRNE(error.what(), "") << item.what;
            EXPECT_STRNE(error.what(), "Unknown error code") << item.what;
        }
    }
    EXPECT_EQ(OpenSSL::ERR_get_error(), 0u) << "the queue holds no stale error";
}

namespace
{

// The offset of the content of the n-th INTEGER inside the outer SEQUENCE of a DER text.
size_t integerContent(const std::string &der, int n)
{
    size_t at = 0;
    const auto header = [&](size_t &length)
    {
        ++at; // the tag
        const auto first = static_cast<unsigned char>(der[at++]);
        length = first;
        if (first & 0x80)
        {
            length = 0;
            for (int bytes = first & 0x7f; bytes > 0; --bytes)
                length = length << 8 | static_cast<unsigned char>(der[at++]);
        }
    };
    size_t length = 0;
    header(length); // SEQUENCE
    for (int i = 0;; ++i)
    {
        header(length);
        if (i == n) return at;
        at += length;
    }
}

} // namespace

TEST_F(Keys, InconsistentKeyFailsTheCheck)
{
    // A private exponent changed in the middle still decodes, but no longer fits the modulus.
    std::string der = OpenSSL::Base64::decode(body(file("rsa1")));
    der[integerContent(der, 3) + 100] ^= 0x55;
    try
    {
        PrivateKey key(OpenSSL::Base64::encode(der, true));
        FAIL() << "an inconsistent key was accepted";
    }
    catch (const Exception &error)
    {
        EXPECT_STREQ(error.what(), "Invalid RSA private key");
    }
    OpenSSL::ERR_clear_error();
}

TEST_F(Keys, EncryptedKeyIsRefusedWithoutPrompt)
{
    // Without a terminal a prompt would fail too; with a refusing callback it is never tried.
    EXPECT_THROW(PrivateKey key(file("encrypted")), Exception);
    OpenSSL::ERR_clear_error();
}

TEST_F(Keys, PublicKeyForms)
{
    for (const char *name : {"rsapub", "ecpub"})
    {
        const std::string pem = file(name);
        EXPECT_EQ(PublicKey(pem).pem(), pem) << name;
        EXPECT_EQ(PublicKey(body(pem)).pem(), pem) << name << " as a DNS record carries it";
        EXPECT_EQ(PublicKey(webForm(body(pem))).pem(), pem) << name;
    }
    EXPECT_THROW(PublicKey("AAAA"), Exception);
    OpenSSL::ERR_clear_error();
}

TEST_F(Keys, GeneratedKeyRoundTrips)
{
    PrivateKey generated(2048);
    EXPECT_EQ(OpenSSL::EVP_PKEY_size(generated.key()), 256);
    PrivateKey read(generated.pem());
    EXPECT_EQ(read.pem(), generated.pem());
    PrivateKey copy(generated); // NOLINT(performance-unnecessary-copy-initialization)
    // copies share the OpenSSL key, so that it is set up once however many messages carry it
    EXPECT_EQ(copy.key(), generated.key());
    EXPECT_EQ(copy.pem(), generated.pem());
    PublicKey half(generated);
    const std::string &first = half.pem();
    EXPECT_EQ(&half.pem(), &first);
    EXPECT_EQ(half.pem(), PublicKey(first).pem());
    // The tool reads what we wrote.
    Peers::TempDir dir;
    Peers::write(dir / "key.pem", generated.pem());
    EXPECT_EQ(run("openssl rsa -in " + dir / "key.pem" + " -pubout 2>/dev/null"), first);
}

TEST_F(Keys, RsaSignaturesAgainstTheTool)
{
    PrivateKey key(file("rsa1"));
    PublicKey pub(file("rsapub"));
    const std::string data = "From: a@example.org\r\nSubject: signed\r\n";
    Peers::TempDir dir;
    Peers::write(dir / "data", data);
    for (const char *digest : {"sha1", "sha256", "sha512"})
    {
        SCOPED_TRACE(digest);
        const std::string option = std::string(" -") + digest;
        // Ours, checked by the tool.
        Signature signature(key, data.data(), data.size(), digest);
        EXPECT_EQ(signature.bytes().size(), 256u);
        Peers::write(dir / "ours", signature.bytes());
        EXPECT_EQ(run("openssl dgst" + option + " -verify " + *this->dir / "rsapub.pem" + " -signature " +
                      dir / "ours" + " " + dir / "data"),
                  "Verified OK\n");
        // The tool's, checked by ours; PKCS #1 v1.5 is deterministic, so both are one.
        run("openssl dgst" + option + " -sign " + *this->dir / "rsa1.pem" + " -out " + dir / "theirs " + dir / "data");
        const std::string theirs = Peers::read(dir / "theirs");
        EXPECT_EQ(theirs, signature.bytes());
        EXPECT_TRUE(Signature(pub, theirs.data(), theirs.size(), digest).verify(data.data(), data.size()));
        std::string flipped = theirs;
        flipped[17] ^= 0x04;
        EXPECT_FALSE(Signature(pub, flipped.data(), flipped.size(), digest).verify(data.data(), data.size()));
        EXPECT_FALSE(Signature(pub, theirs.data(), theirs.size(), digest).verify("x", 1));
        EXPECT_FALSE(Signature(pub, "", 0, digest).verify(data.data(), data.size()));
    }
    OpenSSL::ERR_clear_error();
    try
    {
        Signature signature(key, "x", 1, "no-such-digest");
        FAIL();
    }
    catch (const Exception &error)
    {
        EXPECT_STREQ(error.what(), "unknown digest");
    }
    EXPECT_THROW(Signature(pub, "", 0, "no-such-digest"), Exception);
}

TEST_F(Keys, CopiesOfOneKeySignOnManyThreadsAtOnce)
{
    // the signing threads of the SMTP workers each hold copies of the settings' key; PKCS #1 v1.5 is deterministic,
    // so a signature made beside the others must equal the one made alone
    auto original = std::make_unique<PrivateKey>(file("rsa1"));
    const std::string data = "From: a@example.org\r\nSubject: signed\r\n";
    const std::string alone = Signature(*original, data.data(), data.size(), "sha256").bytes();
    std::vector<PrivateKey> copies(8, *original);
    original.reset();
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (const PrivateKey &copy : copies)
        threads.emplace_back(
            [&copy, &data, &alone, &wrong]()
            {
                for (int i = 0; i < 50; ++i)
                    if (Signature(copy, data.data(), data.size(), "sha256").bytes() != alone) ++wrong;
            });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(Keys, P256KeysAgainstTheTool)
{
    // SEC 1, PKCS #8 and the PKCS #8 body in bare armour, read through the wrappers, written back as the tool does.
    const std::string forms[] = {file("ec"), file("ec8"),
                                 "-----BEGIN PRIVATE KEY-----\n" + body(file("ec8")) + "\n-----END PRIVATE KEY-----\n"};
    for (const auto &text : forms)
    {
        BIO *in = OpenSSL::BIO_new_mem_buf(const_cast<char *>(text.data()), static_cast<int>(text.size()));
        EVP_PKEY *key = OpenSSL::PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
        OpenSSL::BIO_free(in);
        ASSERT_NE(key, nullptr) << text;
        BIO *out = OpenSSL::BIO_new(OpenSSL::BIO_s_mem());
        ASSERT_EQ(OpenSSL::PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr), 1);
        char *written = nullptr;
        const long length = OpenSSL::BIO_ctrl(out, OpenSSL::Constants::BioControlInfo, 0, &written);
        EXPECT_EQ(std::string(written, static_cast<size_t>(length)), file("ec8"));
        OpenSSL::BIO_free(out);
        OpenSSL::EVP_PKEY_free(key);
    }

    // The same key as octets: ECDSA signatures checked both ways with the tool.
    const std::string sec1 = file("ec");
    BIO *in = OpenSSL::BIO_new_mem_buf(const_cast<char *>(sec1.data()), static_cast<int>(sec1.size()));
    EVP_PKEY *pkey = OpenSSL::PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    OpenSSL::BIO_free(in);
    EC_KEY *ec = OpenSSL::EVP_PKEY_get1_EC_KEY(pkey);
    const BIGNUM *number = OpenSSL::EC_KEY_get0_private_key(ec);
    std::string scalar(32, '\0');
    OpenSSL::BN_bn2bin(number,
                       reinterpret_cast<unsigned char *>(scalar.data()) + 32 - (OpenSSL::BN_num_bits(number) + 7) / 8);
    unsigned char point[65];
    ASSERT_EQ(OpenSSL::EC_POINT_point2oct(OpenSSL::EC_KEY_get0_group(ec), OpenSSL::EC_KEY_get0_public_key(ec),
                                          OpenSSL::Constants::PointUncompressed, point, sizeof(point), nullptr),
              65u);
    OpenSSL::EC_KEY_free(ec);
    OpenSSL::EVP_PKEY_free(pkey);
    Ecdh key(std::string(reinterpret_cast<char *>(point), 65), scalar);

    Peers::TempDir work;
    const std::string data = "header.payload";
    Peers::write(work / "data", data);
    Signature ours(Key(key), data.data(), data.size(), "sha256");
    Peers::write(work / "ours", ours.bytes());
    EXPECT_EQ(
        run("openssl dgst -sha256 -verify " + *dir / "ecpub.pem" + " -signature " + work / "ours " + work / "data"),
        "Verified OK\n");
    run("openssl dgst -sha256 -sign " + *dir / "ec.pem" + " -out " + work / "theirs " + work / "data");
    const std::string theirs = Peers::read(work / "theirs");
    PublicKey pub(file("ecpub"));
    EXPECT_TRUE(Signature(pub, theirs.data(), theirs.size(), "sha256").verify(data.data(), data.size()));
    EXPECT_FALSE(Signature(pub, theirs.data(), theirs.size(), "sha256").verify("x", 1));
    OpenSSL::ERR_clear_error();
}

namespace
{

// Two P-256 keys A and B: A's point and scalar, B's point, and their shared secret, in hex.
const char *ecdhScript = R"(
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives import serialization
def point(key):
    return key.public_key().public_bytes(serialization.Encoding.X962,
        serialization.PublicFormat.UncompressedPoint).hex()
a = ec.generate_private_key(ec.SECP256R1())
b = ec.generate_private_key(ec.SECP256R1())
print(point(a), a.private_numbers().private_value.to_bytes(32, 'big').hex(), point(b),
      a.exchange(ec.ECDH(), b.public_key()).hex())
)";

// Checks an ECDSA signature (DER, SHA-256) made by the key with the given point.
const char *ecdsaScript = R"(
import sys
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives import hashes
key = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), bytes.fromhex(sys.argv[1]))
key.verify(bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3]), ec.ECDSA(hashes.SHA256()))
print('ok')
)";

} // namespace

TEST(Ecdh, SharedSecretAndSignatureAgainstPython)
{
    Peers::TempDir dir;
    std::istringstream fields(Peers::python(dir, ecdhScript));
    std::string aPoint, aScalar, bPoint, shared;
    fields >> aPoint >> aScalar >> bPoint >> shared;
    ASSERT_EQ(shared.size(), 64u);

    Ecdh a(Peers::unhex(aPoint), Peers::unhex(aScalar));
    Ecdh b(Peers::unhex(bPoint));
    EXPECT_EQ(Peers::hex(octets(a)), aPoint);
    EXPECT_EQ(OpenSSL::EC_KEY_get0_private_key(b.key()), nullptr);
    OpenSSL::EcPoint peer(b);
    unsigned char secret[32];
    ASSERT_EQ(OpenSSL::ECDH_compute_key(secret, sizeof(secret), peer.point(), a.key(), nullptr), 32);
    EXPECT_EQ(Peers::hex(std::string(reinterpret_cast<char *>(secret), 32)), shared);

    // A generated key signs ES256 that python accepts.
    Ecdh mine;
    const std::string data = "header.payload";
    Signature signature(Key(mine), data.data(), data.size(), "sha256");
    EXPECT_EQ(Peers::python(dir, ecdsaScript,
                            Peers::hex(octets(mine)) + " " + Peers::hex(signature.bytes()) + " " + Peers::hex(data)),
              "ok\n");
}

TEST(Ecdh, BadPointsThrow)
{
    Ecdh good;
    const std::string point = octets(good);
    ASSERT_EQ(point.size(), 65u);
    struct
    {
        const char *what;
        std::string publicKey;
    } cases[] = {{"64 bytes", point.substr(0, 64)},
                 {"not on the curve", point.substr(0, 64) + static_cast<char>(point[64] ^ 1)},
                 {"empty", ""}};
    for (const auto &item : cases)
        EXPECT_THROW(Ecdh key(item.publicKey), Exception) << item.what;
    // A private scalar that does not belong to the point fails the key check.
    Ecdh other;
    const BIGNUM *scalar = OpenSSL::EC_KEY_get0_private_key(other.key());
    std::string bytes(32, '\0');
    OpenSSL::BN_bn2bin(scalar,
                       reinterpret_cast<unsigned char *>(bytes.data()) + 32 - (OpenSSL::BN_num_bits(scalar) + 7) / 8);
    EXPECT_THROW(Ecdh key(point, bytes), Exception);
    OpenSSL::ERR_clear_error();
}

TEST(Key, SharesTheKey)
{
    Ecdh ecdh;
    Key key(ecdh);
    Key copy(key); // NOLINT(performance-unnecessary-copy-initialization)
    Key shared(key.key());
    EXPECT_EQ(copy.key(), key.key());
    EXPECT_EQ(shared.key(), key.key());
}

namespace
{

/// The text of the exception `failing` throws.
template <typename Failing> std::string failureOf(Failing failing)
{
    try
    {
        failing();
    }
    catch (const std::exception &error)
    {
        return error.what();
    }
    return "<nothing thrown>";
}

} // namespace

TEST_F(Keys, FailuresLeaveNoErrorsOnTheQueue)
{
    // Errors left behind would stand for the next failure of this thread.
    PrivateKey key(file("rsa1"));
    PublicKey pub(file("rsapub"));
    const std::string data = "signed data";
    const Signature good(key, data.data(), data.size(), "sha256");
    std::string flipped = good.bytes();
    flipped[17] ^= 0x04;
    std::string inconsistent = OpenSSL::Base64::decode(body(file("rsa1")));
    inconsistent[integerContent(inconsistent, 3) + 100] ^= 0x55;
    Ecdh other;
    const BIGNUM *scalar = OpenSSL::EC_KEY_get0_private_key(other.key());
    std::string foreign(32, '\0');
    OpenSSL::BN_bn2bin(scalar,
                       reinterpret_cast<unsigned char *>(foreign.data()) + 32 - (OpenSSL::BN_num_bits(scalar) + 7) / 8);
    const std::string point = octets(Ecdh());

    const struct
    {
        const char *what;
        std::function<void()> failing;
    } cases[] = {
        {"a signature with a bit changed", [&]
         { EXPECT_FALSE(Signature(pub, flipped.data(), flipped.size(), "sha256").verify(data.data(), data.size())); }},
        {"an empty signature", [&] { EXPECT_FALSE(Signature(pub, "", 0, "sha256").verify(data.data(), data.size())); }},
        {"a key that fails its check", [&] { PrivateKey(OpenSSL::Base64::encode(inconsistent, true)); }},
        {"a point off the curve", [&] { Ecdh(point.substr(0, 64) + static_cast<char>(point[64] ^ 1)); }},
        {"a scalar of another key", [&] { Ecdh(point, foreign); }},
    };
    OpenSSL::ERR_clear_error();
    const auto shortPoint = [&] { Ecdh(point.substr(0, 64)); };
    const std::string own = failureOf(shortPoint);
    for (const auto &item : cases)
    {
        failureOf(item.failing);
        EXPECT_EQ(OpenSSL::ERR_get_error(), 0u) << item.what;
        failureOf(item.failing);
        EXPECT_EQ(failureOf(shortPoint), own) << "the next failure after " << item.what << " names its own reason";
    }
}
