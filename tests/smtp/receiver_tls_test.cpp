// Server sessions over TLS: swaks with STARTTLS, on the implicit-TLS port and pipelining, and a raw client that
// sends a command in the STARTTLS packet.
#include "smtp/receivertls.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <fcntl.h>

#include <string>

namespace
{

using namespace ReceiverTest;

const std::string features = "250-mx.kestrom.test\n250-PIPELINING\n250-SIZE 104857600\n250-8BITMIME\n"
                             "250-ENHANCEDSTATUSCODES\n250-SMTPUTF8\n";

TEST(ReceiverTls, SwaksSessions)
{
    Tls tls;
    const std::string base = "swaks --server 127.0.58.1 --from a@example.test --to b@example.test --helo c.test "
                             "--timeout 10 --quit-after RCPT 2>&1";
    // the plain EHLO offers STARTTLS; the one after the handshake offers neither it nor AUTH (no login engine)
    EXPECT_EQ(replies(Fixtures::run(base + " --port 10258 --tls")), "220 mx.kestrom.test Kestrom ESMTP\n" + features +
                                                                        "250-DSN\n250 STARTTLS\n"
                                                                        "220 2.0.0 Ready to start TLS\n" +
                                                                        features +
                                                                        "250 DSN\n250 2.1.0 Sender OK\n"
                                                                        "250 2.1.5 Recipient OK\n221 2.0.0 Bye\n");
    EXPECT_EQ(replies(Fixtures::run(base + " --port 10259 --tls-on-connect")),
              "220 mx.kestrom.test Kestrom ESMTP\n" + features +
                  "250 DSN\n250 2.1.0 Sender OK\n"
                  "250 2.1.5 Recipient OK\n221 2.0.0 Bye\n");
    const std::string pipelined = Fixtures::run(
        "swaks --server 127.0.58.1 --port 10258 --from a@example.test --to b@example.test,c@example.test --helo c.test "
        "--timeout 10 --pipeline --quit-after RCPT 2>&1");
    EXPECT_NE(pipelined.find("<-  250 2.1.0 Sender OK\n<-  250 2.1.5 Recipient OK\n<-  250 2.1.5 Recipient OK\n"),
              std::string::npos)
        << pipelined;
}

TEST(ReceiverTls, CommandsInTheStartTlsPacketAreNeverAnswered)
{
    Tls tls;
    Client client;
    EXPECT_EQ(client.read(1), greeting);
    client.send("EHLO c\r\n");
    client.read(8);
    client.send("STARTTLS\r\nNOOP\r\n");
    EXPECT_EQ(client.read(1), "220 2.0.0 Ready to start TLS\r\n");
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    SSL *ssl = SSL_new(context);
    SSL_set_fd(ssl, client.fd());
    ASSERT_EQ(SSL_connect(ssl), 1);
    // session tickets come after the handshake: reads must not block on a record that holds no reply
    fcntl(client.fd(), F_SETFL, fcntl(client.fd(), F_GETFL) | O_NONBLOCK);
    EXPECT_EQ(tlsLine(ssl, client.fd(), 300), "") << "the plain NOOP is not answered";
    struct Row
    {
        const char *send;
        const char *reply;
    } rows[] = {
        {"NOOP\r\n", "250 2.0.0 Ok\r\n"},
        {"MAIL FROM:<a@example.test>\r\n", "503 5.5.1 It's polite to say HELO first\r\n"},
        {"STARTTLS\r\n", "503 5.5.1 STARTTLS: Inception not supported\r\n"},
    };
    for (const Row &row : rows)
    {
        SSL_write(ssl, row.send, static_cast<int>(std::strlen(row.send)));
        EXPECT_EQ(tlsLine(ssl, client.fd(), 5000), row.reply) << row.send;
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    SSL_CTX_free(context);
}

} // namespace
