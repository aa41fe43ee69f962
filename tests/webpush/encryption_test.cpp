/*
 * The aes128gcm message encryption, step by step, against the worked example
 * of RFC 8291 Appendix A, and the size limits of a single record.
 */
#include "openssl/base64.h"
#include "openssl/publickey.h"
#include "webpush/contentencryptionkey.h"
#include "webpush/ecdhsecret.h"
#include "webpush/encrypted.h"
#include "webpush/hmacsha256.h"
#include "webpush/inputkeyingmaterial.h"
#include "webpush/nonce.h"
#include "webpush/point.h"
#include "webpush/salt.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Norvander;
using namespace Norvander::WebPush;
using OpenSSL::UrlSafeBase64;

namespace
{

// RFC 8291 Appendix A, in base64url as printed there.
namespace Rfc8291
{
// Plain text, unlike the other constants here, which are base64url. It is 41 bytes long, so the
// encrypted body is 41 + 1 + 16 = 58 bytes with the delimiter and the tag.
const char *plaintext = "When I grow up, I want to be a watermelon";
const char *asPublic = "BP4z9KsN6nGRTbVYI_c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocInmYWAmS6TlzAC8wEqKK6PBru3jl7A8";
const char *asPrivate = "yfWPiYE-n46HLnH0KqZOF1fJJU3MYrct3AELtAQ-oRw";
const char *uaPublic = "BCVxsr7N_eNgVRqvHtD0zTZsEc6-VV-JvLexhqUzORcxaOzi6-AYWXvTBHm4bjyPjs7Vd8pZGH6SRpkNtoIAiw4";
const char *salt = "DGv6ra1nlYgDCS1FRnbzlw";
const char *authSecret = "BTBZMqHH6r4Tts7J_aSIgg";
const char *ecdhSecret = "kydD4mZQSNBmr2aP4CEHJLHH37OPDQrcIijpW027lXo";
const char *prkKey = "Snr3JMxaHVDXHWJn5wdC52WjpCtd2EIEGBykDcZW32k";
const char *ikm = "S4lYMb_L0FxCeq0WhDx813KgSYqU26kOyzWUdsXYyrg";
const char *prk = "09_eUZGrsvxChDCGRCdkLiDXrReGOEVeSCdCcPBSJSc";
const char *cek = "oIhVW04MRdy2XN9CiKLxTg";
const char *nonce = "4h_95klXJ5E_qnoN";
const char *header =
    "DGv6ra1nlYgDCS1FRnbzlwAAEABBBP4z9KsN6nGRTbVYI_c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocInmYWAmS6TlzAC8w"
    "EqKK6PBru3jl7A8";
const char *ciphertext = "8pfeW0KbunFT06SuDKoJH9Ql87S1QUrdirN6GcG7sFz1y1sqLgVi1VhjVkHsUoEsbI_0LpXMuGvnzQ";
// The bytes are those of header followed by ciphertext, but the text is not the two strings
// joined: the 86 header bytes are no multiple of 3, so a base64 group straddles the seam and the
// characters differ from there on.
const char *message =
    "DGv6ra1nlYgDCS1FRnbzlwAAEABBBP4z9KsN6nGRTbVYI_c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocInmYWAmS6TlzAC8"
    "wEqKK6PBru3jl7A_yl95bQpu6cVPTpK4Mqgkf1CXztLVBSt2Ks3oZwbuwXPXLWyouBWLVWGNWQexSgSxsj_Qulcy4a-fN";
} // namespace Rfc8291

std::string bytes(const char *base64url)
{
    return UrlSafeBase64::decode(std::string(base64url));
}

std::string text(const std::string &bytes)
{
    return UrlSafeBase64::encode(bytes);
}

} // namespace

TEST(Encryption, ReproducesTheWorkedExampleStepByStep)
{
    // Deriving the secret takes the server's private half, while of the user agent only the public
    // point is needed.
    OpenSSL::Ecdh server(bytes(Rfc8291::asPublic), bytes(Rfc8291::asPrivate));
    OpenSSL::Ecdh userAgent(bytes(Rfc8291::uaPublic));
    OpenSSL::EcPoint peer(userAgent);
    const std::string salt = bytes(Rfc8291::salt);
    const std::string auth = bytes(Rfc8291::authSecret);

    EXPECT_EQ(text(Point(server)), Rfc8291::asPublic);
    EXPECT_EQ(text(Point(peer)), Rfc8291::uaPublic);
    // Each step from here on is fed the objects made by earlier steps and is compared on its own,
    // so the first mismatch reported shows which step broke.
    EcdhSecret secret(server, peer);
    EXPECT_EQ(text(secret), Rfc8291::ecdhSecret);
    // The first argument is the HMAC key: auth keys the secret here, and salt keys ikm below.
    // Swapping the two gives a different digest.
    HmacSha256 prkKey(auth, secret);
    EXPECT_EQ(text(prkKey), Rfc8291::prkKey);
    // The receiver's point comes before the sender's. The order is part of what is hashed, so both
    // ends must keep to it to reach the same key.
    InputKeyingMaterial ikm(prkKey, Point(peer), Point(server));
    EXPECT_EQ(text(ikm), Rfc8291::ikm);
    HmacSha256 prk(salt, ikm);
    EXPECT_EQ(text(prk), Rfc8291::prk);
    ContentEncryptionKey cek(prk);
    EXPECT_EQ(text(cek), Rfc8291::cek);
    Nonce nonce(prk);
    EXPECT_EQ(text(nonce), Rfc8291::nonce);
    EXPECT_EQ(text(Encrypted::Header(salt, Point(server))), Rfc8291::header);
    EXPECT_EQ(text(Encrypted::Body(cek, nonce, Rfc8291::plaintext)), Rfc8291::ciphertext);

    // The salt is handed in because a random one would make the message differ on each run.
    Encrypted whole(server, peer, auth, Rfc8291::plaintext, salt);
    EXPECT_EQ(text(whole), Rfc8291::message);
}

TEST(Encryption, OneRecordHoldsAtMost3993Bytes)
{
    OpenSSL::Ecdh server;
    OpenSSL::Ecdh userAgent;
    OpenSSL::EcPoint peer(userAgent);
    const std::string auth(16, 'a');
    Salt salt;
    ASSERT_EQ(salt.size(), 16u);
    EXPECT_NE(salt.str(), Salt().str());

    struct Row
    {
        const char *what;
        size_t payload;
        // Size of the whole message, header included: 86 + 3993 + 1 + 16 = 4096 for the largest
        // payload. Zero can stand for a refusal because even an empty payload gives 103.
        size_t body; // 0: refused
    } rows[] = {
        {"an empty payload is the header, the delimiter and the tag", 0, 86 + 1 + 16},
        {"one byte more", 1, 104},
        {"the largest payload fills the record", 3993, 4096},
        {"one byte over is refused", 3994, 0},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string payload(row.payload, 'x');
        if (row.body == 0)
        {
            try
            {
                Encrypted refused(server, peer, auth, payload, salt);
                ADD_FAILURE() << "no error";
            }
            catch (const std::runtime_error &error)
            {
                EXPECT_STREQ(error.what(), "payload too large, maximum is 3993");
            }
            continue;
        }
        Encrypted encrypted(server, peer, auth, payload, salt);
        EXPECT_EQ(encrypted.size(), row.body);
        EXPECT_EQ(encrypted.str().substr(0, 16), salt.str());
        // The length is spelled out because the bytes begin with NULs, where a C string would end.
        // They hold the record size, 0x1000 = 4096 with the high byte first and the same for short
        // payloads, then the key length, 0x41 = 65.
        EXPECT_EQ(encrypted.str().substr(16, 5), std::string("\x00\x00\x10\x00\x41", 5));
        // The point starts at 16 + 5 = 21, and its 65 bytes end the header at 86.
        EXPECT_EQ(encrypted.str().substr(21, 65), Point(server).str());
    }

    for (size_t size : {0, 15, 17})
    {
        try
        {
            Encrypted::Header header(std::string(size, 's'), Point(server));
            ADD_FAILURE() << "a salt of " << size << " bytes passed";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), "incorrect salt size, should be 16 bytes");
        }
    }
}
