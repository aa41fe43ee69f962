/*
 * Decides after the TLS handshake whether a broker connection may go on, and logs why a
 * certificate was not accepted. The handshake callback takes the certificate from the connection
 * and wants both a clean verification result and a match with the configured host. When either is
 * lacking, it warns, writes the certificate's details line by line, and lets the verify setting
 * decide. With that setting off, the connection goes on, but the warnings are logged all the same.
 */
#include "rabbitmq/verifier.h"

#include "amqp/address.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "foundation/event/loop.h"
#include "foundation/logging/log.h"
#include "foundation/toolbox/datetime.h"
#include "global/log.h"
#include "openssl/certificate.h"
#include "openssl/pattern.h"

#include <optional>
#include <sstream>
#include <stdexcept>

namespace RabbitMQ
{

namespace
{

using Norvander::Logging::Proxy;

constexpr int generalDns = 2; // GEN_DNS

/// A numeric host, IPv6 with or without brackets.
std::optional<Norvander::Dns::IpAddress> numeric(std::string host)
{
    // The brackets belong to the address notation and must go before parsing: "[::1]" becomes
    // "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // Text that is no address ends here, so the caller goes on to treat it as a hostname.
    if (!Norvander::OpenSSL::addressText(host.c_str())) return std::nullopt;
    return Norvander::Dns::IpAddress(host.c_str(), false);
}

/// Whether the certificate names the host: an address only through its IP alternative names.
bool names(const Norvander::OpenSSL::Certificate &certificate, const std::string &host)
{
    try
    {
        if (auto address = numeric(host)) return certificate.isValidFor(*address);
        return certificate.isValidFor(Norvander::Dns::Hostname(host.c_str(), false));
    }
    catch (const std::runtime_error &)
    {
        // a host that makes no name is named by no certificate
        return false;
    }
}

std::string when(time_t seconds)
{
    Norvander::Toolbox::DateTime time(static_cast<double>(seconds));
    return time.sql(false);
}

} // namespace

std::ostream &X509Name::writeto(std::ostream &stream) const
{
    const auto line = [&stream](const char *label, const Norvander::OpenSSL::Asn1String &value)
    {
        // A field the name lacks has null data and yields no line at all, rather than an empty
        // label.
        if (value.data() != nullptr) stream << label << std::string(value.data(), value.size()) << '\n';
    };
    line("  common: ", _name.common());
    line("  surname: ", _name.surname());
    line("  country: ", _name.country());
    line("  locality: ", _name.locality());
    line("  state: ", _name.state());
    line("  organization: ", _name.organization());
    line("  unit: ", _name.unit());
    return stream;
}

std::string printable(const AMQP::Address &address)
{
    // the address's own text form keeps every port but 5672, whatever the scheme
    std::string text = address.secure() ? "amqps://" : "amqp://";
    text.append(address.login().user()).append("@").append(address.hostname());
    // The default depends on the scheme: 5671 is left out for amqps but shown for amqp, and 5672
    // the other way round.
    if (address.port() != (address.secure() ? 5671 : 5672)) text.append(":").append(std::to_string(address.port()));
    text.append("/");
    if (address.vhost() != "/") text.append(address.vhost());
    bool first = true;
    for (const auto &[name, value] : address.options())
    {
        // Two options come out as "?a=1&b=2".
        text.append(first ? "?" : "&").append(name).append("=").append(value);
        first = false;
    }
    return text;
}

// The address is dereferenced at each handshake, so it must stay valid as long as one may still
// complete.
Verifier::Verifier(Norvander::Event::Loop *loop, const AMQP::Address *address, bool verify)
    : AMQP::LibEvHandler(loop->loop()), _address(address), _verify(verify)
{
}

bool Verifier::onSecured(AMQP::TcpConnection *, const SSL *ssl)
{
    // Stays empty when the constructor throws, which fails the test below and skips the report.
    std::optional<Norvander::OpenSSL::Certificate> certificate;
    try
    {
        certificate.emplace(ssl);
    }
    catch (const std::logic_error &)
    {
        // no certificate, or one without the fields every certificate has: nothing to verify
    }
    // The order matters: the result is read only when there is a certificate. The host must match
    // too, since a valid chain alone only shows that the certificate was issued properly, not that
    // it belongs to this broker.
    if (certificate && certificate->verifyResult() == 0 && names(*certificate, _address->hostname())) return true;

    Proxy(Global::log, Norvander::Logging::warning)
        << "The SSL certificate of " << printable(*_address) << " cannot be verified" << std::endl
        << std::endl;
    if (certificate)
    {
        try
        {
            report(*certificate);
        }
        catch (const std::runtime_error &error)
        {
            Proxy(Global::log, Norvander::Logging::warning)
                << "Error checking certificate for " << printable(*_address) << ": " << error.what();
            // Gives the same answer as the last line, without the notice that refuse() logs; a
            // failed report doesn't change the decision.
            return !_verify;
        }
    }
    // The meanings are opposite: refuse() returns true to drop the connection, this method returns
    // true to keep it.
    return !refuse();
}

void Verifier::report(const Norvander::OpenSSL::Certificate &certificate) const
{
    // Makes a new proxy per call, so that each line becomes its own entry.
    const auto warn = [] { return Proxy(Global::log, Norvander::Logging::warning); };
    // one entry per line of the name: a log entry is one line
    const auto block = [&warn](const Norvander::OpenSSL::X509Name &name)
    {
        std::ostringstream stream;
        X509Name(name).writeto(stream);
        std::istringstream lines(stream.str());
        for (std::string line; std::getline(lines, line);)
            warn() << line;
    };
    warn() << " Certificate subject: ";
    block(certificate.subject());
    warn() << " Certificate issuer: ";
    block(certificate.issuer());
    warn() << " Not before: " << when(certificate.notBefore().epoch());
    warn() << " Not after: " << when(certificate.notAfter().epoch());
    warn() << " Version: " << certificate.version();
    warn() << " Key usage: " << static_cast<unsigned long long>(certificate.keyUsage());
    // the list comes out last to first; the report keeps the certificate's order
    const auto &names = certificate.subjectAltnames();
    // Only DNS names are listed; a certificate that names its host by IP address shows none of
    // that here.
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        if (name->type() == generalDns && name->value().data() != nullptr)
            warn() << "Alt name: " << std::string(name->value().data(), name->value().size());
}

bool Verifier::refuse() const
{
    if (_verify) return true;
    Proxy(Global::log, Norvander::Logging::info)
        << "However, Kestrom has been configured to accept this unverified connection anyway";
    return false;
}

} // namespace RabbitMQ
