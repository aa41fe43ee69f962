/*
 * Drives the client's loop until its callbacks record readiness or an error, and loads the trust
 * file before the TLS handshake.
 */
#include "amqp/transport/client.h"
#include "amqp/function.h"
#include "amqp/openssl.h"
#include "fixtures/rununtil.h"
#include "openssl/openssl.h"

namespace AmqpTransportTest
{

void enableTls()
{
    AMQP::openssl(Norvander::OpenSSL::handle());
}

bool runUntil(struct ev_loop *loop, const std::function<bool()> &done, double seconds)
{
    return Fixtures::runUntil(loop, done, seconds);
}

Client::~Client()
{
    // the handler must outlive the connection's last report
    connection.reset();
}

bool Client::open(const std::string &url)
{
    connect(url);
    // An error also ends the wait, so a refused connection returns false without using up the ten
    // seconds.
    return run([this] { return ready > 0 || !errors.empty(); }) && ready > 0;
}

bool Client::onSecuring(AMQP::TcpConnection *, SSL *ssl)
{
    if (!trust.empty())
    {
        static const AMQP::Function<SSL_CTX *(const SSL *)> context(Norvander::OpenSSL::handle(), "SSL_get_SSL_CTX");
        // The issuers go into the context behind `ssl`, not into `ssl` alone.
        Norvander::OpenSSL::SSL_CTX_load_verify_locations(context(ssl), trust.c_str(), nullptr);
    }
    return securing;
}

} // namespace AmqpTransportTest
