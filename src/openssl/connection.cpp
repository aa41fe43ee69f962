#include "openssl/connection.h"

#include "dns/tlsarecord.h"
#include "openssl/exception.h"
#include "openssl/pattern.h"
#include "openssl/sslcontext.h"

#include <stdexcept>
#include <string>

namespace Norvander::OpenSSL
{

namespace
{

constexpr int controlHostname = 55;             // SSL_CTRL_SET_TLSEXT_HOSTNAME
constexpr long nameTypeHost = 0;                // TLSEXT_NAMETYPE_host_name
constexpr unsigned long noEeNameChecks = 1;     // DANE_FLAG_NO_DANE_EE_NAMECHECKS
constexpr unsigned long noPartialWildcards = 4; // X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS
constexpr int verifyNone = 0;                   // SSL_VERIFY_NONE
constexpr int verifyPeer = 1;                   // SSL_VERIFY_PEER

// The text of a failing DANE call, as SSL_get_error classifies it.
[[noreturn]] void failDane(SSL *ssl, int result)
{
    char text[256]; // what ERR_error_string requires; its own static buffer is shared by all threads
    OpenSSL::ERR_error_string(static_cast<unsigned long>(OpenSSL::SSL_get_error(ssl, result)), text);
    throw std::runtime_error(text);
}

/// Whether a server name may go out as SNI: a host name, never an address literal (RFC 6066, section 3), bracketed
/// as mail domains write them ("[192.0.2.1]", "[IPv6:2001:db8::1]") or bare.
bool nameable(const char *servername)
{
    if (servername == nullptr || *servername == '\0' || *servername == '[') return false;
    return !addressText(servername);
}

} // namespace

void Connection::open(const SslContext &context, int fd, const char *servername)
{
    // the reason of a failure below is the oldest error: nothing older may be there
    OpenSSL::ERR_clear_error();
    _ssl = context.context() == nullptr ? nullptr : OpenSSL::SSL_new(context.context());
    if (_ssl == nullptr) throw Exception(OpenSSL::ERR_get_error());
    if (nameable(servername) && context.client())
        OpenSSL::SSL_ctrl(_ssl, controlHostname, nameTypeHost, const_cast<char *>(servername));
    if (context.client())
        OpenSSL::SSL_set_connect_state(_ssl);
    else
        OpenSSL::SSL_set_accept_state(_ssl);
    if (OpenSSL::SSL_set_fd(_ssl, fd) == 0)
    {
        OpenSSL::SSL_free(_ssl);
        throw Exception(OpenSSL::ERR_get_error());
    }
}

Connection::Connection(const SslContext &context, int fd, const char *servername)
{
    open(context, fd, servername);
}

// Not delegating: a delegated constructor would make a failure below run the destructor as well.
Connection::Connection(const SslContext &context, int fd, const Dns::TlsaRecords &records, const char *hostname,
                       const char *basedomain)
{
    open(context, fd, nullptr);
    try
    {
        // The base domain becomes the primary reference name and, with no name set, the SNI name.
        if (int result = OpenSSL::SSL_dane_enable(_ssl, basedomain); result <= 0) failDane(_ssl, result);
        OpenSSL::SSL_dane_set_flags(_ssl, noEeNameChecks);
        if (OpenSSL::SSL_add1_host(_ssl, hostname) == 0)
            throw std::runtime_error(std::string("unable to add host ") + (hostname == nullptr ? "" : hostname));
        OpenSSL::SSL_set_hostflags(_ssl, noPartialWildcards);
        for (const auto &record : records)
        {
            // PKIX-TA and PKIX-EE records are not used.
            if (record.usage() != 2 && record.usage() != 3) continue;
            const int result = OpenSSL::SSL_dane_tlsa_add(_ssl, record.usage(), record.selector(),
                                                          record.matchingType(), record.data(), record.size());
            if (result < 0) failDane(_ssl, result);
            // 0: a selector or matching type this library cannot use; the record is skipped.
            if (result > 0) _dane = true;
        }
        OpenSSL::SSL_set_verify(_ssl, _dane ? verifyPeer : verifyNone, nullptr);
    }
    catch (...)
    {
        OpenSSL::SSL_free(_ssl);
        throw;
    }
}

Connection::~Connection()
{
    OpenSSL::SSL_free(_ssl);
}

long Connection::verifyResult() const
{
    return OpenSSL::SSL_get_verify_result(_ssl);
}

} // namespace Norvander::OpenSSL
