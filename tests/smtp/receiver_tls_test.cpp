// Server sessions over TLS: swaks with STARTTLS, on the implicit-TLS port and pipelining, and a raw client that
// sends a command in the STARTTLS packet.
#include "../foundation/toolbox/tempdir.h"
#include "fixtures/command.h"
#include "smtp/receiversession.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <fcntl.h>

#include <string>

namespace
{

using namespace ReceiverTest;

/// A self-signed certificate and its key, and a session pool that serves both ports with them.
class Tls
{
public:
    explicit Tls(std::vector<std::string> options = {})
    {
        Fixtures::run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                      "-subj /CN=mx.kestrom.test -keyout " + dir.path("key.pem") + " -out " + dir.path("cert.pem") +
                      " 2>&1");
        options.insert(options.end(), {"--smtp-range=127.0.0.0/8", "--smtp-secure-port=10259",
                                       "--smtp-certificate=" + dir.path("cert.pem"),
                                       "--smtp-privatekey=" + dir.path("key.pem")});
        session = std::make_unique<Session>(options);
    }

    TempDir dir;
    std::unique_ptr<Session> session;
};

/// The server's lines of a swaks transcript ("<-" and "<~" lines), without the markers.
std::string replies(const std::string &transcript)
{
    std::string result;
    size_t at = 0;
    while (at < transcript.size())
    {
        size_t end = transcript.find('\n', at);
        if (end == std::string::npos) end = transcript.size();
        const std::string line = transcript.substr(at, end - at);
        if (line.starts_with("<-  ") || line.starts_with("<~  ")) result += line.substr(4) + "\n";
        at = end + 1;
    }
    return result;
}

const std::string features = "250-PIPELINING\n250-SIZE 104857600\n250-8BITMIME\n250-ENHANCEDSTATUSCODES\n"
                             "250-SMTPUTF8\n250-DSN\n";

TEST(ReceiverTls, SwaksSessions)
{
    Tls tls;
    const std::string base = "swaks --server 127.0.58.1 --from a@example.test --to b@example.test --helo c.test "
                             "--timeout 10 --quit-after RCPT 2>&1";
    // the plain EHLO offers STARTTLS; the one after the handshake offers neither it nor AUTH (no login engine)
    EXPECT_EQ(replies(Fixtures::run(base + " --port 10258 --tls")),
              "220 mx.kestrom.test Kestrom ESMTP\n" + features + "250-STARTTLS\n250 Pleased to meet you\n"
              "220 2.0.0 Ready to start TLS\n" + features + "250 Pleased to meet you\n250 2.1.0 Sender OK\n"
              "250 2.1.5 Recipient OK\n221 2.0.0 Bye\n");
    EXPECT_EQ(replies(Fixtures::run(base + " --port 10259 --tls-on-connect")),
              "220 mx.kestrom.test Kestrom ESMTP\n" + features + "250 Pleased to meet you\n250 2.1.0 Sender OK\n"
              "250 2.1.5 Recipient OK\n221 2.0.0 Bye\n");
    const std::string pipelined = Fixtures::run(
        "swaks --server 127.0.58.1 --port 10258 --from a@example.test --to b@example.test,c@example.test --helo c.test "
        "--timeout 10 --pipeline --quit-after RCPT 2>&1");
    EXPECT_NE(pipelined.find("<-  250 2.1.0 Sender OK\n<-  250 2.1.5 Recipient OK\n<-  250 2.1.5 Recipient OK\n"),
              std::string::npos)
        << pipelined;
}

/// Reads one reply line over TLS; empty when none came within the time.
std::string tlsLine(SSL *ssl, int fd, int milliseconds)
{
    std::string line;
    while (!line.ends_with("\n"))
    {
        char c;
        int got = SSL_read(ssl, &c, 1);
        if (got <= 0)
        {
            if (SSL_get_error(ssl, got) != SSL_ERROR_WANT_READ) return line;
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, milliseconds) != 1) return line;
            continue;
        }
        line.push_back(c);
    }
    return line;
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
