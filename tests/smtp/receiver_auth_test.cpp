// AUTH of the server sessions over TLS: swaks with LOGIN and PLAIN against a file engine, the replies of every
// malformed or refused form on a raw TLS client, what a failed login costs, and sessions without a login engine.
#include "../foundation/logging/capture.h"
#include "global/log.h"
#include "openssl/base64.h"
#include "smtp/receivertls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace
{

using namespace ReceiverTest;
using namespace std::chrono_literals;

// Keeps NUL bytes inside the text, as long as the caller built the string with an explicit length.
std::string base64(const std::string &text)
{
    return Norvander::OpenSSL::Base64::encode(text);
}

/// A pool with one user, "alice" with the password "secret", in a file engine.
class Logins : public Tls
{
public:
    // The helpers are static because they run to build the base's argument, before this object is
    // constructed.
    explicit Logins(std::vector<std::string> options = {}) : Tls(with(options, users())) {}

private:
    static std::vector<std::string> with(std::vector<std::string> options, const std::string &engine)
    {
        options.push_back("--smtp-auth=file://" + engine);
        return options;
    }
    static std::string users()
    {
        // One directory for the whole process: a plain local would be destroyed on return, while
        // the engine still has to open the path handed out here.
        static TempDir dir;
        // The SHA-512 crypt hash gets a random salt, so the file's text differs from run to run
        // while the password stays the same.
        return dir.write("users", "alice:" + Fixtures::run("openssl passwd -6 secret"));
    }
};

TEST(ReceiverAuth, SwaksLogsInOverTls)
{
    Logins logins;
    struct Row
    {
        const char *mechanism;
        const char *password;
        const char *reply;
    } rows[] = {
        {"PLAIN", "secret", "235 Welcome back"},
        {"LOGIN", "secret", "235 Welcome back"},
        {"PLAIN", "wrong", "535 5.7.1 Sorry, don't know anyone with those credentials"},
        {"LOGIN", "wrong", "535 5.7.1 Sorry, don't know anyone with those credentials"},
    };
    for (const Row &row : rows)
    {
        // The session stops after RCPT, so no message has to be stored. "|| true" keeps a refused
        // login, on which swaks exits with an error, from failing the shell command; the verdict
        // comes from the transcript alone.
        const std::string transcript = Fixtures::run(
            std::string("swaks --server 127.0.58.1 --port 10258 --tls --from a@example.test --to b@elsewhere.test "
                        "--helo c.test --timeout 10 --quit-after RCPT --auth ") +
            row.mechanism + " --auth-user alice --auth-password " + row.password + " 2>&1 || true");
        const std::string lines = replies(transcript);
        // The space after 250 marks the last line of the EHLO reply, and the line feed excludes
        // any further mechanism.
        EXPECT_NE(lines.find("250 AUTH LOGIN PLAIN\n"), std::string::npos) << transcript;
        EXPECT_NE(lines.find(std::string(row.reply) + "\n"), std::string::npos) << row.mechanism << "\n" << transcript;
        // an authenticated client relays
        if (row.reply[0] == '2')
        {
            EXPECT_NE(lines.find("250 2.1.5 Recipient OK\n"), std::string::npos) << transcript;
        }
    }
}

// The TLS rows share one session and depend on their order. After a 334 the next row is the answer
// to it and no command: "*" is refused as credentials, and the row after it is a command again.
TEST(ReceiverAuth, RepliesOfEveryForm)
{
    Logins logins;
    {
        // the plain port: AUTH is neither offered nor taken
        Client plain;
        EXPECT_EQ(plain.read(1), greeting);
        // Both commands go out in one write. AUTH comes before EHLO here, so the missing greeting
        // is reported ahead of the missing TLS.
        plain.send("AUTH PLAIN\r\nEHLO c\r\n");
        EXPECT_EQ(plain.read(1), "503 5.5.1 It's polite to say HELO first\r\n");
        const std::string features = plain.read(8);
        EXPECT_EQ(features.find("AUTH"), std::string::npos) << features;
        // The length is needed because the literal starts with a NUL and would otherwise give an
        // empty string: 1 + 5 + 1 + 6 = 13. The credentials are valid, so only the unsecured
        // connection can cause the refusal.
        plain.send("AUTH PLAIN " + base64(std::string("\0alice\0secret", 13)) + "\r\n");
        EXPECT_EQ(plain.read(1), "503 5.5.1 Authentication is only supported on secured connections\r\n");
    }
    TlsClient client;
    ASSERT_TRUE(client.handshaken);
    EXPECT_EQ(client.read(), greeting);
    client.send("EHLO c\r\n");
    EXPECT_TRUE(client.read(8).ends_with("250 AUTH LOGIN PLAIN\r\n"));
    struct Row
    {
        std::string send;
        std::string reply;
    } rows[] = {
        {"AUTH\r\n", "501 5.5.4 AUTH <mechanism>\r\n"},
        {"AUTH CRAM-MD5\r\n", "502 5.5.4 Sorry, I don't support this authentication mechanism\r\n"},
        {"AUTH PLAI\r\n", "502 5.5.4 Sorry, I don't support this authentication mechanism\r\n"},
        {"AUTH XOAUTH2 abc\r\n", "502 5.5.4 Sorry, I don't support this authentication mechanism\r\n"},
        // only one NUL: no check, nothing counted
        {"auth plain " + base64(std::string("alice\0secret", 12)) + "\r\n",
         "501 5.5.4 Credentials coult not be parsed\r\n"},
        {"AUTH PLAIN\r\n", "334 May I see your credentials, please?\r\n"},
        {"*\r\n", "501 5.5.4 Credentials coult not be parsed\r\n"},
        {"AUTH PLAIN " + base64(std::string("\0\0secret", 8)) + "\r\n",
         "501 5.5.4 Credentials coult not be parsed\r\n"},
        {"AUTH LOGIN\r\n", "334 VXNlcm5hbWU6\r\n"},
        {base64("alice") + "\r\n", "334 UGFzc3dvcmQ6\r\n"},
        {base64("secret") + "\r\n", "235 Welcome back\r\n"},
        // logged in: no later AUTH may change who the client is
        {"AUTH login " + base64("nobody") + "\r\n", "503 5.5.1 Already authenticated\r\n"},
        {"AUTH PLAIN\r\n", "503 5.5.1 Already authenticated\r\n"},
    };
    for (const Row &row : rows)
    {
        client.send(row.send);
        EXPECT_EQ(client.read(), row.reply) << row.send;
    }
    // A second EHLO must not drop the login: the recipient outside example.test is still accepted
    // after it. AUTH has left the feature list, which makes DSN the last of seven lines.
    client.send("EHLO c\r\nMAIL FROM:<a@example.test>\r\nRCPT TO:<b@elsewhere.test>\r\n");
    const std::string features = client.read(7);
    EXPECT_EQ(features.find("AUTH"), std::string::npos) << features;
    EXPECT_TRUE(features.ends_with("250 DSN\r\n")) << features;
    EXPECT_EQ(client.read(2), "250 2.1.0 Sender OK\r\n250 2.1.5 Recipient OK\r\n");
}

// The name before the first NUL, "admin", is not in the users file and does not prevent the login;
// alice's password decides. HELO instead of EHLO is enough for AUTH, and the mechanism's case does
// not matter.
TEST(ReceiverAuth, PlainInitialResponseChecksAtOnce)
{
    Logins logins;
    TlsClient client;
    ASSERT_TRUE(client.handshaken);
    client.read();
    client.send("HELO c\r\nAuth Plain " + base64(std::string("admin\0alice\0secret", 18)) + "\r\n");
    EXPECT_EQ(client.read(2), "250 Pleased to meet you\r\n235 Welcome back\r\n");
}

// Commands pipelined behind AUTH wait for its check: they are answered after its reply, and a refused login's
// delay holds them back too, also those that come during the delay (which ends on time all the same).
TEST(ReceiverAuth, PipelinedCommandsFollowTheLoginsReply)
{
    Logins logins;
    const std::string refused = "535 5.7.1 Sorry, don't know anyone with those credentials\r\n";
    struct Row
    {
        // "behind" travels in the same write as AUTH, "later" in a second write right after it.
        const char *what, *password, *behind, *later;
        std::string expected;
    } rows[] = {
        {"accepted", "secret", "MAIL FROM:<a@example.test>\r\nRCPT TO:<b@elsewhere.test>\r\n", "",
         "235 Welcome back\r\n250 2.1.0 Sender OK\r\n250 2.1.5 Recipient OK\r\n"},
        {"refused", "wrong", "MAIL FROM:<a@example.test>\r\nRCPT TO:<b@elsewhere.test>\r\n", "",
         refused + "250 2.1.0 Sender OK\r\n554 5.7.1 Relay access denied\r\n"},
        {"refused, then more during the delay", "wrong", "", "NOOP\r\nRSET\r\n",
         refused + "250 2.0.0 Ok\r\n250 2.0.0 Ok\r\n"},
    };
    for (const Row &row : rows)
    {
        // A new connection for each row, since a session that has logged in refuses another AUTH.
        TlsClient client;
        ASSERT_TRUE(client.handshaken);
        client.read();
        client.send("HELO c\r\n");
        client.read();
        const auto start = std::chrono::steady_clock::now();
        // The NULs are added as one-character strings, because a literal appended with + would end
        // at its first NUL.
        client.send("AUTH PLAIN " + base64(std::string(1, '\0') + "alice" + std::string(1, '\0') + row.password) +
                    "\r\n" + row.behind);
        if (*row.later != '\0') client.send(row.later);
        // The limit of 2500 leaves room for one delay of a second, but not for a delay that the
        // later commands start again or prolong much.
        EXPECT_EQ(client.read(3, 2500), row.expected) << row.what;
        if (row.expected.starts_with(refused))
        {
            // The clock started before AUTH was sent, so the full second counts; 100 ms are
            // allowed for timer inaccuracy.
            EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms) << row.what;
        }
    }
}

// Each refused check waits one second more than the last; three of them delay the address's next greeting by
// eight seconds; the log names the client and the escaped user name.
TEST(ReceiverAuth, FailedLoginsCostTime)
{
    Capture capture(Global::log);
    // The penalty on later greetings needs both this option and the login engine that Logins adds.
    Logins logins({"--smtp-protection=1"});
    {
        // The scope closes this connection before the next one is opened, so the delay measured
        // below belongs to a new session from the same address.
        TlsClient client;
        ASSERT_TRUE(client.handshaken);
        client.read();
        client.send("HELO c\r\n");
        client.read();
        // A name with a line break, a known user with a wrong password and an unknown user: all
        // three must get the same reply.
        const std::string names[] = {std::string("al\r\nice"), "alice", "bob"};
        for (int attempt = 1; attempt <= 3; ++attempt)
        {
            const auto start = std::chrono::steady_clock::now();
            client.send("AUTH PLAIN " +
                        base64(std::string(1, '\0') + names[attempt - 1] + std::string(1, '\0') + "bad") + "\r\n");
            EXPECT_EQ(client.read(1, 6000), "535 5.7.1 Sorry, don't know anyone with those credentials\r\n");
            const auto waited = std::chrono::steady_clock::now() - start;
            // The windows do not overlap, so a delay that fails to grow is noticed: 900 to 1900 ms
            // for the first attempt, 1900 to 2900 for the second, 2900 to 3900 for the third.
            EXPECT_GE(waited, std::chrono::milliseconds(1000 * attempt - 100)) << attempt;
            EXPECT_LT(waited, std::chrono::milliseconds(1000 * attempt + 900)) << attempt;
        }
    }
    // Taken before connecting, so the time of the handshake counts towards the eight seconds.
    const auto start = std::chrono::steady_clock::now();
    TlsClient next;
    ASSERT_TRUE(next.handshaken);
    EXPECT_EQ(next.read(1, 10000), greeting);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 7900ms);
    // Flushed first, so that records still pending reach the capture before it is read.
    Global::log.flush();
    const auto texts = capture.texts();
    // The doubled backslashes stand for single ones: the log holds the visible text \x0D\x0A, and
    // the name cannot break the record into two lines.
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Remote IP 127.0.0.1 attempted to authenticate with username \"al\\x0D\\x0Aice\", but failed"),
              texts.end())
        << ::testing::PrintToString(texts);
}

// AUTH is not offered here, yet a client that sends it anyway gets 235 for credentials no one has
// defined, instead of an error.
TEST(ReceiverAuth, WithoutALoginEngineEveryoneIsWelcome)
{
    Tls tls;
    TlsClient client;
    ASSERT_TRUE(client.handshaken);
    client.read();
    client.send("EHLO c\r\n");
    const std::string features = client.read(7);
    EXPECT_EQ(features.find("AUTH"), std::string::npos) << features;
    client.send("AUTH PLAIN " + base64(std::string("\0anyone\0anything", 16)) + "\r\n");
    EXPECT_EQ(client.read(), "235 Welcome back\r\n");
}

} // namespace
