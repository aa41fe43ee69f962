#pragma once
/*
 * The broker layer: every connection of the system to its RabbitMQ brokers, the
 * hub through which the main loop meets the broker threads, and what those
 * threads share.
 *
 * Every broker connection runs on one loop over the AMQP library's libev adaptor,
 * and reports to a `RabbitMQ::Verifier` (or a class derived from it), which checks
 * the broker's TLS certificate after the handshake: a certificate that does not
 * verify, or that names another host, is reported in full to the application log
 * and refused, or accepted all the same when the owner's verify setting is off.
 * A verifier lives as a member of the object that owns the connection, on that
 * object's loop; everything it does runs on that loop's thread. It does not own
 * the broker address it checks against, which must outlive its connections.
 */
#include "amqp/libevhandler.h"

#include <ostream>
#include <string>

namespace AMQP
{
class Address;
}

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::OpenSSL
{
class Certificate;
class X509Name;
} // namespace Norvander::OpenSSL

namespace RabbitMQ
{

/// A certificate's subject or issuer as the certificate report writes it: one "  label: value" line per attribute.
class X509Name
{
public:
    /// The name is not owned and must outlive this object.
    explicit X509Name(const Norvander::OpenSSL::X509Name &name) : _name(name) {}
    virtual ~X509Name() = default;

    /// The lines of the attributes the name holds, in a fixed order; nothing for a name without any.
    std::ostream &writeto(std::ostream &stream) const;

private:
    const Norvander::OpenSSL::X509Name &_name;
};

/**
 * A broker address as log lines show it: no password, and the port only where it
 * differs from the scheme's default (5671 for amqps, 5672 for amqp).
 */
std::string printable(const AMQP::Address &address);

class Verifier : public AMQP::LibEvHandler
{
public:
    /// With the owner's loop; `verify` refuses a broker whose certificate cannot be verified.
    Verifier(Norvander::Event::Loop *loop, const AMQP::Address *address, bool verify);

    /**
     * After the TLS handshake of an amqps connection, on the loop's thread: true
     * lets the AMQP handshake go on, false makes the transport fail the connection
     * (the owner hears of it through onError and onDetached).
     */
    bool onSecured(AMQP::TcpConnection *connection, const SSL *ssl) override;

    /// Only while no connection of this handler is open: the next one is checked against `address`.
    void address(const AMQP::Address *address) { _address = address; }
    const AMQP::Address *address() const { return _address; }
    bool verify() const { return _verify; }

private:
    /// The certificate's fields, one log message each, after the headline.
    void report(const Norvander::OpenSSL::Certificate &certificate) const;
    /// The verdict when the report is written.
    bool refuse() const;

    const AMQP::Address *_address;
    bool _verify;
};

} // namespace RabbitMQ
