// Certificates read from files made at test time, and the host-name patterns.
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "openssl/certificate.h"
#include "openssl/pattern.h"
#include "openssl/publickey.h"
#include "tlspeers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace OpenSSL = Norvander::OpenSSL;
namespace Dns = Norvander::Dns;
using OpenSSL::Certificate;
using OpenSSL::Pattern;
using TlsPeers::file;

namespace
{

// Keeps an absent string apart from an empty one, and avoids building a std::string from a null
// pointer. Passing the size keeps any NUL byte inside the value.
std::string text(const OpenSSL::Asn1String &string)
{
    return string.data() == nullptr ? "<null>" : std::string(string.data(), string.size());
}

// The temporary path string lives until the constructor has returned, so the pointer taken from it
// stays valid while the file is read.
Certificate load(const std::string &name)
{
    return Certificate(file(name).c_str());
}

} // namespace

TEST(Certificate, SubjectIssuerVersionAndKeyUsage)
{
    const Certificate server = load("server.pem");
    EXPECT_EQ(server.version(), 3);
    // 0 is X509_V_OK. This certificate came from a file and not from a handshake, so no chain has
    // been checked against it.
    EXPECT_EQ(server.verifyResult(), 0);
    EXPECT_EQ(text(server.subject().common()), "mail.example.com");
    EXPECT_EQ(text(server.subject().country()), "DE");
    EXPECT_EQ(text(server.subject().state()), "Berlin");
    EXPECT_EQ(text(server.subject().locality()), "Berlin");
    EXPECT_EQ(text(server.subject().organization()), "Kestrom Test");
    EXPECT_EQ(text(server.subject().unit()), "Mail");
    // The subject has no surname. A missing field shows as a null pointer with size 0, which
    // callers must check before they treat it as text.
    EXPECT_EQ(server.subject().surname().data(), nullptr);
    EXPECT_EQ(server.subject().surname().size(), 0u);
    EXPECT_EQ(text(server.issuer().common()), "Kestrom Test CA");
    EXPECT_FALSE(server.selfSigned());
    EXPECT_TRUE(load("ca.pem").selfSigned());
    EXPECT_EQ(server.keyUsage(), 0xa0u); // digitalSignature, keyEncipherment
    // The argument is a mask of key usage bits the certificate must have. 0xa0 is 0x80 plus 0x20,
    // so 0x80 is granted and 0x04 is not.
    EXPECT_TRUE(server.secure(0x80));
    EXPECT_FALSE(server.secure(0x04));
    EXPECT_FALSE(server == load("alternative.pem"));

    // No keyUsage extension reports encipherOnly; secure(0) then rests on the verification alone.
    const Certificate plain = load("commonname.pem");
    EXPECT_EQ(plain.keyUsage(), 1u);
    EXPECT_TRUE(plain.secure(0));
}

TEST(Certificate, AlternativeNamesLastToFirst)
{
    const Certificate server = load("server.pem");
    const auto &names = server.subjectAltnames();
    // Stops the test here when the count is off, because the lines below index up to names[3].
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0].type(), 7); // IP:192.0.2.1, which has no text form
    EXPECT_EQ(names[0].value().data(), nullptr);
    const std::vector<std::string> dns = {"other.example.net", "*.example.com", "mail.example.com"};
    for (size_t i = 0; i < dns.size(); ++i)
    {
        // Type 2 is a DNS name and type 7 above an IP address, the numbers OpenSSL gives its
        // general names. The offset of one steps over the address, which comes first as the list
        // runs backwards.
        EXPECT_EQ(names[i + 1].type(), 2);
        EXPECT_EQ(text(names[i + 1].value()), dns[i]);
    }
    // A second call must hand out the same list and not a rebuilt one, so a reference taken
    // earlier stays usable while the certificate lives.
    EXPECT_EQ(&server.subjectAltnames(), &names);
    EXPECT_TRUE(load("commonname.pem").subjectAltnames().empty());
}

TEST(Certificate, ValidForHostNames)
{
    const struct
    {
        const char *certificate;
        const char *host;
        bool valid;
    } cases[] = {
        {"server.pem", "mail.example.com", true},  // common name and alternative name
        {"server.pem", "MAIL.Example.COM", true},  // letter case
        {"server.pem", "www.example.com", true},   // wildcard alternative name
        {"server.pem", "example.com", false},      // the wildcard's own domain
        {"server.pem", "a.b.example.com", false},  // two labels below it
        {"server.pem", "other.example.net", true}, // a later alternative name
        {"server.pem", "192.0.2.1", false},        // IP alternative names are never consulted as host names
        {"server.pem", "", false},                 //
        {"alternative.pem", "mail.example.com", false},
        {"commonname.pem", "cnonly.example.com", true}, // common name only
        {"idn.pem", "müller.de", true},                 // A-label in the certificate, U-label host
        {"idn.pem", "xn--mller-kva.de", true},          // A-label host
        {"idn.pem", "www.bücher.de", true},             // IDN wildcard
        {"idn.pem", "www.xn--bcher-kva.de", true},
        {"idn.pem", "mueller.de", false},
        // An address in the common name names no host.
        {"address.pem", "192.0.2.7", false},
        {"address.pem", "192.0.2.8", false},
    };
    // The certificate is loaded anew for each row, so no row can profit from a list or result that
    // an earlier one left in the object.
    for (const auto &row : cases)
        EXPECT_EQ(load(row.certificate).isValidFor(Dns::Hostname(row.host)), row.valid)
            << row.certificate << " for " << row.host;
}

TEST(Certificate, ValidForAddresses)
{
    const struct
    {
        const char *certificate;
        const char *address;
        bool valid;
    } cases[] = {
        {"server.pem", "192.0.2.1", true},      // an IP alternative name
        {"server.pem", "192.0.2.2", false},     //
        {"server.pem", "2001:db8::1", false},   //
        {"address.pem", "192.0.2.8", true},     //
        {"address.pem", "192.0.2.7", false},    // an address in the common name does not count
        {"commonname.pem", "192.0.2.1", false}, // no alternative names at all
    };
    for (const auto &row : cases)
        EXPECT_EQ(load(row.certificate).isValidFor(Dns::IpAddress(row.address)), row.valid)
            << row.certificate << " for " << row.address;
}

TEST(Certificate, CommonNameOnlyWithoutDnsNames)
{
    // RFC 6125: the DNS names when there are any, the common name only without them; addresses are no DNS names
    const struct
    {
        // The value of the subjectAltName extension in openssl's own notation; an empty string
        // leaves the extension out altogether.
        const char *alternative;
        const char *host;
        bool valid;
    } cases[] = {
        {"DNS:other.example.net", "cn.example.net", false},
        {"DNS:other.example.net", "other.example.net", true},
        {"DNS:*.mail.internal", "mx49.mail.internal", true},
        {"DNS:*.mail.internal", "cn.example.net", false},
        {"IP:192.0.2.9", "cn.example.net", true},
        {"IP:192.0.2.9,DNS:f*.example.net", "cn.example.net", false}, // a DNS name, if one that names nothing
        {"", "cn.example.net", true},
    };
    Peers::TempDir dir;
    int index = 0;
    for (const auto &row : cases)
    {
        // Each row gets its own certificate file, c0.pem, c1.pem and so on. The key file is
        // overwritten every time, as nothing reads it back.
        const std::string name = "c" + std::to_string(index++) + ".pem";
        const std::string extension =
            *row.alternative == '\0' ? "" : std::string(" -addext subjectAltName=") + row.alternative;
        // Makes a self-signed certificate with the common name cn.example.net for every row, so
        // the rows differ in their alternative names alone. -nodes leaves the key unencrypted,
        // without which openssl would ask for a passphrase.
        Peers::run("cd " + dir.path.string() +
                   " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem -out " +
                   name + " -days 1 -subj /CN=cn.example.net" + extension + " 2>/dev/null");
        EXPECT_EQ(Certificate((dir / name).c_str()).isValidFor(Dns::Hostname(row.host)), row.valid)
            << row.alternative << " for " << row.host;
    }
}

namespace
{

// A self-signed certificate whose common name and DNS alternative name hide a NUL byte after a name.
const char *nulNamesScript = R"(
import datetime, sys
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
key = ec.generate_private_key(ec.SECP256R1())
name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, 'mail.example.com\x00.attacker.org')])
now = datetime.datetime.utcnow()
alternative = x509.SubjectAlternativeName([x509.DNSName('www.example.com\x00.attacker.org')])
certificate = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
               .serial_number(1).not_valid_before(now).not_valid_after(now + datetime.timedelta(days=1))
               .add_extension(alternative, False).sign(key, hashes.SHA256()))
open(sys.argv[1], 'wb').write(certificate.public_bytes(serialization.Encoding.PEM))
)";

} // namespace

TEST(Certificate, NamesWithANulByteNeverMatch)
{
    // What stands before the NUL is not the name: a C-string view of it would match the victim's host.
    Peers::TempDir dir;
    // The script writes the PEM file to the path it gets as its first argument.
    Peers::python(dir, nulNamesScript, dir / "nul.pem");
    const Certificate certificate((dir / "nul.pem").c_str());
    // 16 characters, the NUL and 13 more make 30. This proves that the NUL and what follows it
    // reached the certificate and survived the reading; with a shortened name the checks below
    // would test something else.
    ASSERT_EQ(certificate.subject().common().size(), 30u);
    // The hosts are the part of the common name before the NUL, the same part of the alternative
    // name, and the common name with the NUL left out.
    for (const char *host : {"mail.example.com", "www.example.com", "mail.example.com.attacker.org"})
        EXPECT_FALSE(certificate.isValidFor(Dns::Hostname(host))) << host;
}

TEST(Certificate, ValidityTimes)
{
    // The epoch seconds must not depend on the local zone.
    setenv("TZ", "America/New_York", 1);
    // tzset makes the C library take up the new TZ. A conversion that went through local time
    // would now be off by four or five hours.
    tzset();
    const struct
    {
        const char *certificate;
        bool before;
        // The year is written in full, but the month counts from 0 as in struct tm, so 11 is
        // December and 5 is June.
        int year, month, day, hour, minute, second;
        // Needs a time_t of more than 32 bits, as three of the values lie beyond 2147483647. For
        // example, 1970 to 2070 is 36525 days or 3155760000 seconds, and one second less is the
        // end of 2069.
        time_t epoch;
    } cases[] = {
        {"late.pem", true, 2069, 11, 31, 23, 59, 59, 3155759999},   // UTCTime 69 is 2069
        {"late.pem", false, 2051, 5, 15, 12, 34, 56, 2570445296},   // GeneralizedTime after 2049
        {"early.pem", true, 1970, 0, 1, 0, 0, 0, 0},                // UTCTime 70 is 1970
        {"early.pem", false, 2099, 11, 31, 23, 59, 59, 4102444799}, // GeneralizedTime
    };
    for (const auto &row : cases)
    {
        // Held in a local so that it outlives the time bound to it on the next line.
        const Certificate certificate = load(row.certificate);
        const OpenSSL::Asn1Time &time = row.before ? certificate.notBefore() : certificate.notAfter();
        // Names the row in every failure below, since the bare field comparisons would not tell
        // which certificate or which end of its validity was wrong.
        SCOPED_TRACE(std::string(row.certificate) + (row.before ? " not before" : " not after"));
        EXPECT_EQ(time.time().tm_year + 1900, row.year);
        EXPECT_EQ(time.time().tm_mon, row.month);
        EXPECT_EQ(time.time().tm_mday, row.day);
        EXPECT_EQ(time.time().tm_hour, row.hour);
        EXPECT_EQ(time.time().tm_min, row.minute);
        EXPECT_EQ(time.time().tm_sec, row.second);
        EXPECT_EQ(time.epoch(), row.epoch);
    }
    // The zone belongs to the whole process, so it is taken back before other tests run. The
    // checks above are EXPECTs because a failed ASSERT would return early and leave New York in
    // force.
    unsetenv("TZ");
    tzset();
}

TEST(Certificate, MatchesItsOwnKeyOnly)
{
    const Certificate server = load("server.pem");
    // The certificate's public key is held against a private key read from PEM text. The second
    // key is a well-formed one that belongs elsewhere, so the refusal comes from the comparison
    // and not from a parse error.
    EXPECT_TRUE(server.matches(OpenSSL::PrivateKey(Peers::read(file("server.key")))));
    EXPECT_FALSE(server.matches(OpenSSL::PrivateKey(Peers::read(file("other.key")))));
}

TEST(Certificate, FileFailures)
{
    // A plain try block is used where the message matters too, as EXPECT_THROW would check the
    // type alone. ADD_FAILURE catches the case where nothing is thrown.
    try
    {
        Certificate certificate("/nonexistent/certificate.pem");
        ADD_FAILURE();
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "failed to load certificate");
    }
    // A file without a certificate in it: the key alone.
    try
    {
        // This file opens, so the failure comes later and has another type: reading finds no
        // certificate, and the null result is refused. std::invalid_argument does not derive from
        // std::runtime_error, so callers must catch both or their common base.
        Certificate certificate(file("server.key").c_str());
        ADD_FAILURE();
    }
    catch (const std::invalid_argument &error)
    {
        EXPECT_STREQ(error.what(), "nullptr is not allowed");
    }
}

TEST(Pattern, Matching)
{
    // A star stands for exactly one label, neither none nor two. Letter case is ignored, and
    // A-labels and U-labels count as the same name whichever side they stand on.
    const struct
    {
        const char *pattern;
        const char *host;
        bool match;
    } cases[] = {
        {"*.example.com", "www.example.com", true},
        {"*.example.com", "WWW.EXAMPLE.COM", true},
        {"*.Example.Com", "mx.example.com", true},
        {"*.example.com", "example.com", false},
        {"*.example.com", "a.b.example.com", false},
        {"*.example.co.uk", "www.example.co.uk", true},  // under a two-label public suffix
        {"*.mail.internal", "mx49.mail.internal", true}, // under a suffix no list knows
        {"mx49.mail.internal", "mx49.mail.internal", true},
        {"host.nosuchtld", "host.nosuchtld", true},
        {"*.mail.internal", "mail.internal", false},
        {"mail.example.com", "mail.example.com", true},
        {"mail.example.com", "MAIL.example.COM", true},
        {"mail.example.com", "x.mail.example.com", false},
        {"localhost", "localhost", true}, // a single label is an exact name
        {"localhost", "LocalHost", true},
        {"localhost", "otherhost", false},
        {"xn--mller-kva.de", "müller.de", true},
        {"müller.de", "xn--mller-kva.de", true},
        {"*.xn--85x722f.xn--55qx5d.cn", "www.食狮.公司.cn", true}, // under an international public suffix
        {"*.食狮.公司.cn", "mx.xn--85x722f.xn--55qx5d.cn", true},
        {"", "example.com", false},
    };
    for (const auto &row : cases)
        EXPECT_EQ(Pattern(row.pattern).match(Dns::Hostname(row.host)), row.match) << row.pattern << " ~ " << row.host;
    // An empty host name must not satisfy a wildcard.
    EXPECT_FALSE(Pattern("*.example.com").match(Dns::Hostname()));
    // str() keeps the letter case of the pattern as given, though matching ignores it, and turns
    // A-labels into readable U-labels.
    EXPECT_EQ(Pattern("*.Example.com").str(), "*.Example.com");
    EXPECT_EQ(Pattern("xn--mller-kva.de").str(), "müller.de");
}

TEST(Pattern, RefusedNamesNeverMatch)
{
    // The exception type a refused pattern must raise. The message does not settle it: "invalid
    // pattern" comes with Runtime for f*.example.com and with Argument for a lone star.
    enum Kind
    {
        Runtime,
        Argument
    };
    const struct
    {
        const char *pattern;
        Kind kind;
        const char *message;
    } cases[] = {
        {"*.com", Runtime, "wildcard over a top-level domain"}, // over a single label
        {"*.internal", Runtime, "wildcard over a top-level domain"},
        {"*.xn--fiqs8s", Runtime, "wildcard over a top-level domain"},
        {"*", Argument, "invalid pattern"},
        {"192.0.2.7", Runtime, "an address is no host name"},
        {"2001:db8::7", Runtime, "an address is no host name"},
        {"f*.example.com", Runtime, "invalid pattern"}, // partial label
        {"*f.example.com", Runtime, "invalid pattern"},
        {"*.*.example.com", Argument, "invalid pattern"},   // two stars
        {"www.*.example.com", Argument, "invalid pattern"}, // a star past the first label
    };
    for (const auto &row : cases)
    {
        try
        {
            // The refusal happens in the constructor, so a refused pattern leaves no object behind
            // that could be asked to match.
            Pattern pattern(row.pattern);
            ADD_FAILURE() << row.pattern << " accepted as " << pattern.str();
        }
        catch (const std::invalid_argument &error)
        {
            // Both handlers compare the expected kind, so the right message in the wrong exception
            // type still fails.
            EXPECT_EQ(row.kind, Argument) << row.pattern;
            EXPECT_STREQ(error.what(), row.message) << row.pattern;
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_EQ(row.kind, Runtime) << row.pattern;
            EXPECT_STREQ(error.what(), row.message) << row.pattern;
        }
    }
}
