/*
 * VAPID tokens: the DER-to-JWS signature form, the key pair's stored forms,
 * and tokens checked by python3-cryptography (tests/fixtures/webpushreceiver.py
 * check) against the public key, short R and S included.
 */
#include "browse/url.h"
#include "foundation/json/value.h"
#include "openssl/base64.h"
#include "openssl/openssl.h"
#include "webpush/authorization.h"
#include "webpush/jsonwebsignature.h"
#include "webpush/jsonwebtoken.h"
#include "webpush/vapid.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvander;
using namespace Norvander::WebPush;
using OpenSSL::UrlSafeBase64;

namespace
{

std::string integer(const std::string &value)
{
    return std::string("\x02", 1) + static_cast<char>(value.size()) + value;
}

std::string sequence(const std::string &content)
{
    return std::string("\x30", 1) + static_cast<char>(content.size()) + content;
}

/// Each token checked by the python side: one JSON value per token, in order.
std::vector<JSON::Value> pythonCheck(const std::vector<std::string> &tokens, const std::string &publickey,
                                     const std::string &audience)
{
    char pattern[] = "/tmp/kestrom-tokens-XXXXXX";
    int descriptor = mkstemp(pattern);
    if (descriptor < 0) throw std::runtime_error("mkstemp failed");
    close(descriptor);
    {
        std::ofstream out(pattern);
        for (const std::string &token : tokens)
            out << token << "\n";
    }
    std::string command = "/usr/bin/python3 " KESTROM_SOURCE_DIR "/tests/fixtures/webpushreceiver.py check " +
                          publickey + " " + audience + " " + pattern;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen failed");
    std::vector<JSON::Value> results;
    char line[65536];
    while (fgets(line, sizeof(line), pipe) != nullptr)
        results.push_back(JSON::parse(line));
    int status = pclose(pipe);
    unlink(pattern);
    if (status != 0) throw std::runtime_error("the token check failed: " + command);
    return results;
}

/// The "t" and "k" parameters of an Authorization value.
std::pair<std::string, std::string> parameters(const std::string &authorization)
{
    const std::string prefix = "vapid t=";
    size_t comma = authorization.find(", k=");
    if (authorization.compare(0, prefix.size(), prefix) != 0 || comma == std::string::npos) return {};
    return {authorization.substr(prefix.size(), comma - prefix.size()), authorization.substr(comma + 4)};
}

std::vector<std::string> split(const std::string &token)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t dot; (dot = token.find('.', start)) != std::string::npos; start = dot + 1)
        parts.push_back(token.substr(start, dot - start));
    parts.push_back(token.substr(start));
    return parts;
}

} // namespace

TEST(Token, DerSignaturesBecomeTwoFixedHalves)
{
    const std::string r(32, '\x11');
    const std::string s(32, '\x22');
    const std::string high(32, '\x93');
    const std::string zero(1, '\0');
    struct Row
    {
        const char *what;
        std::string der;
        std::string raw;   // empty when refused
        const char *error; // the refusal
    } rows[] = {
        {"both halves of 32 bytes", sequence(integer(r) + integer(s)), r + s, nullptr},
        {"the sign byte of a high R is dropped", sequence(integer(zero + high) + integer(s)), high + s, nullptr},
        {"both halves with sign bytes: the longest DER", sequence(integer(zero + high) + integer(zero + high)),
         high + high, nullptr},
        {"a short R is padded in front", sequence(integer(r.substr(1)) + integer(s)), zero + r.substr(1) + s, nullptr},
        {"a short S is padded in front", sequence(integer(r) + integer(s.substr(2))),
         r + std::string(2, '\0') + s.substr(2), nullptr},
        {"above 72 bytes", sequence(integer(zero + high) + integer(zero + high)) + "x", "",
         "unexpected signature size from openssl library"},
        {"no sequence", "\x31" + sequence(integer(r) + integer(s)).substr(1), "",
         "expected ASN1 sequence in signature"},
        {"empty", "", "", "expected ASN1 sequence in signature"},
        {"an integer of 33 significant bytes", sequence(integer("\x01" + high) + integer(s)), "",
         "malformed signature from openssl library"},
        {"a length beyond the text", sequence(integer(r) + integer(s)).substr(0, 60), "",
         "malformed signature from openssl library"},
        {"S is no integer", sequence(integer(r) + "\x04" + integer(s).substr(1)), "",
         "malformed signature from openssl library"},
        {"an empty integer", sequence(integer(r) + integer("")), "", "malformed signature from openssl library"},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.what);
        try
        {
            JsonWebSignature signature(row.der);
            EXPECT_EQ(signature.str(), row.raw);
            EXPECT_EQ(row.error, nullptr);
        }
        catch (const std::runtime_error &error)
        {
            ASSERT_NE(row.error, nullptr) << error.what();
            EXPECT_STREQ(error.what(), row.error);
        }
    }
}

TEST(Token, KeyPairKeepsItsStoredFormsAndItsSecret)
{
    // a private number with a leading zero byte must still be written as 32 bytes
    std::unique_ptr<Vapid> shortKey;
    for (int attempt = 0; attempt < 5000 && !shortKey; ++attempt)
    {
        auto vapid = std::make_unique<Vapid>(Subject());
        if (OpenSSL::BN_num_bits(OpenSSL::EC_KEY_get0_private_key(vapid->key().key())) <= 248)
            shortKey = std::move(vapid);
    }
    ASSERT_TRUE(shortKey) << "no private key with a leading zero byte was made";
    Vapid fresh{Subject()};
    for (const Vapid *vapid : std::vector<const Vapid *>{shortKey.get(), &fresh})
    {
        EXPECT_EQ(vapid->publickey().size(), 87u);
        EXPECT_EQ(vapid->privatekey().size(), 43u);
        EXPECT_EQ(UrlSafeBase64::decode(vapid->privatekey()).size(), 32u);
        Vapid stored(vapid->publickey(), vapid->privatekey(), Subject("mailto:push@example.com"));
        EXPECT_EQ(stored.publickey(), vapid->publickey());
        EXPECT_EQ(stored.privatekey(), vapid->privatekey());
    }

    Vapid one{Subject()};
    Vapid other{Subject()};
    for (const auto &[publickey, privatekey] :
         {std::pair{one.publickey(), other.privatekey()}, std::pair{one.publickey(), std::string("not a key")},
          std::pair{std::string("AAAA"), one.privatekey()}})
    {
        try
        {
            Vapid mismatched(publickey, privatekey, Subject());
            ADD_FAILURE() << "a bad pair was taken";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), "invalid VAPID key pair");
        }
    }
}

TEST(Token, PythonVerifiesHeaderClaimsAndSignature)
{
    Vapid vapid(Subject("mailto:push@example.com"));
    const unsigned long expiry = static_cast<unsigned long>(std::time(nullptr)) + 86400;
    struct Row
    {
        const char *endpoint;
        const char *audience;
        const char *subject;
    } rows[] = {
        {"https://push.example.com:9443/wpush/v2/abc?x=1", "https://push.example.com:9443", "mailto:push@example.com"},
        {"https://user:secret@push.example.com/send", "https://push.example.com", "mailto:push@example.com"},
        {"https://push.example.com", "https://push.example.com", "mailto:push@example.com"},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.endpoint);
        Authorization authorization(vapid, Browse::Url(row.endpoint), expiry);
        auto [token, key] = parameters(authorization);
        EXPECT_EQ(key, vapid.publickey());
        std::vector<std::string> parts = split(token);
        ASSERT_EQ(parts.size(), 3u);
        EXPECT_EQ(UrlSafeBase64::decode(parts[0]), R"({"typ":"JWT","alg":"ES256"})");
        EXPECT_EQ(UrlSafeBase64::decode(parts[2]).size(), 64u);
        std::vector<JSON::Value> checked = pythonCheck({token}, key, row.audience);
        ASSERT_EQ(checked.size(), 1u);
        EXPECT_TRUE(checked[0].get("valid").boolean()) << checked[0].str();
        EXPECT_EQ(checked[0].get("problems").size(), 0u) << checked[0].str();
        EXPECT_EQ(checked[0].get("claims").get("aud").str(), row.audience);
        EXPECT_EQ(checked[0].get("claims").get("exp").numeric(), static_cast<int64_t>(expiry));
        EXPECT_EQ(checked[0].get("claims").get("sub").str(), row.subject);
    }

    Vapid anonymous{Subject()};
    JSON::Value claims =
        JSON::parse(Authorization::claims(anonymous, Browse::Url("https://push.example.com/x"), expiry).c_str());
    EXPECT_FALSE(claims.contains("sub"));
    EXPECT_TRUE(claims.contains("aud"));
}

TEST(Token, ShortHalvesOfTheSignatureStillVerify)
{
    // about one signature in 256 has an R (or an S) below 2^248, which DER writes shorter
    Vapid vapid{Subject()};
    const std::string claims = Authorization::claims(vapid, Browse::Url("https://push.example.com/"),
                                                     static_cast<unsigned long>(std::time(nullptr)) + 3600);
    std::vector<std::string> tokens;
    bool shortR = false;
    bool shortS = false;
    for (int attempt = 0; attempt < 20000 && !(shortR && shortS); ++attempt)
    {
        JsonWebToken token(claims.c_str(), vapid.key());
        std::string signature = UrlSafeBase64::decode(split(token.str())[2]);
        ASSERT_EQ(signature.size(), 64u);
        bool r = signature[0] == '\0';
        bool s = signature[32] == '\0';
        if ((r && !shortR) || (s && !shortS)) tokens.push_back(token.str());
        shortR = shortR || r;
        shortS = shortS || s;
    }
    ASSERT_TRUE(shortR && shortS) << "no short R or S among the signatures";
    for (const JSON::Value &result : pythonCheck(tokens, vapid.publickey(), "https://push.example.com"))
        EXPECT_TRUE(result.get("valid").boolean()) << result.str();
}
