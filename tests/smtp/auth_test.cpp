// The outgoing SMTP client's STARTTLS and AUTH against aiosmtpd, in the binary's own network namespace: there
// 127.0.56.2 stands for a server on this machine and 192.0.2.56 (added to lo) for one elsewhere, so a password
// in the clear may go to the first only.
#include "fixtures/pythonserver.h"
#include "smtp/clientharness.h"

#include <sched.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{

using SmtpTest::SmtpClient;

// Runs one aiosmtpd process per row of a table of peers and lets the client harness deliver to
// them. Each case then compares the calls the harness recorded, the mechanism and TLS state it
// noted, and the lines the peer added to its log. The global environment has to prepare the
// namespace, the certificate and the servers before the first test, and the tests reach the logs
// through it. A peer can serve several runs, so a log is judged by what the run appended.
struct Peer
{
    const char *address;
    uint16_t port;
    const char *mechanisms;
    bool tls;
};

// The cases pick rows by index, so a new row belongs at the end. Address and port together must be
// unique because they name the log file; port 2624 occurs twice, told apart by its address.
const Peer peers[] = {
    {"127.0.56.2", 2621, "LOGIN,PLAIN", true},
    {"127.0.56.2", 2622, "PLAIN", true},
    {"127.0.56.2", 2623, "CRAM-MD5,LOGIN,PLAIN", true},
    {"127.0.56.2", 2624, "PLAIN", false},
    {"192.0.2.56", 2624, "PLAIN", false},
    {"192.0.2.56", 2625, "CRAM-MD5,PLAIN", false},
};

class AuthPeers : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Must come before the peers start, since child processes inherit the namespace they are
        // started in.
        ASSERT_EQ(unshare(CLONE_NEWNET), 0) << "a private network namespace needs root: " << strerror(errno);
        ASSERT_EQ(system("ip link set lo up && ip addr add 192.0.2.56/32 dev lo"), 0);
        char directory[] = "/tmp/kestrom-smtp-auth-XXXXXX";
        ASSERT_NE(mkdtemp(directory), nullptr);
        // Set only once the directory exists; an empty name tells TearDown that there is nothing
        // to remove.
        _directory = directory;
        std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=mx.example.org -days 2 -keyout " +
                           _directory + "/key.pem -out " + _directory + "/cert.pem 2>/dev/null";
        ASSERT_EQ(system(make.c_str()), 0);
        for (const auto &peer : peers)
        {
            std::vector<std::string> arguments = {peer.address, std::to_string(peer.port), log(peer), peer.mechanisms};
            if (peer.tls)
            {
                arguments.push_back(_directory + "/cert.pem");
                arguments.push_back(_directory + "/key.pem");
            }
            _pids.push_back(Fixtures::startPython(KESTROM_SOURCE_DIR "/tests/fixtures/smtpauthpeer.py", arguments,
                                                  "aiosmtpd did not start on " + std::string(peer.address)));
        }
    }

    void TearDown() override
    {
        // Stopped first, so that no server still writes a log while its directory is removed.
        for (auto &pid : _pids)
            Fixtures::stopPython(pid);
        if (!_directory.empty()) std::filesystem::remove_all(_directory);
    }

    std::string log(const Peer &peer) const
    {
        return _directory + "/" + peer.address + "-" + std::to_string(peer.port) + ".log";
    }

    /// What the peer logged so far; it logs before it answers, so a finished session's lines are all there.
    std::string logged(const Peer &peer) const
    {
        // A log that does not exist yet reads as an empty string, the right start for a peer that
        // has not been used.
        std::ifstream file(log(peer));
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

private:
    std::string _directory;
    std::vector<pid_t> _pids;
};

auto *const auth = static_cast<AuthPeers *>(::testing::AddGlobalTestEnvironment(new AuthPeers));

std::vector<std::string> to(const Peer &peer, const char *password = "secret")
{
    return {"--smtp-sink-ip=" + std::string(peer.address), "--smtp-sink-port=" + std::to_string(peer.port),
            "--smtp-sink-username=user", "--smtp-sink-password=" + std::string(password)};
}

struct AuthCase
{
    const char *what;
    const Peer &peer;
    const char *password;
    const char *calls;
    const char *mechanism;
    bool secure;
    // How the added log text must begin; the empty string demands that nothing was added at all.
    const char *logged;
};

TEST_F(SmtpClient, StartTlsAndOneAuthMechanism)
{
    const char *delivered = "secured | connected | delivered 250 | reusable | closed";
    const char *plainDelivered = "connected | delivered 250 | reusable | closed";
    const AuthCase cases[] = {
        {"LOGIN before PLAIN, after TLS", peers[0], "secret", delivered, "login", true,
         "AUTH LOGIN ok\nMAIL s@example.org authenticated\nDATA"},
        {"PLAIN after TLS", peers[1], "secret", delivered, "plain", true,
         "AUTH PLAIN ok\nMAIL s@example.org authenticated\nDATA"},
        {"CRAM-MD5 first of three", peers[2], "secret", delivered, "cram-md5", true,
         "AUTH CRAM-MD5 ok\nMAIL s@example.org authenticated\nDATA"},
        {"a refused CRAM-MD5 is not followed by another mechanism", peers[2], "wrong",
         "secured | patterns | error authresponse 3 535 5.7.8 Authentication credentials invalid | lost", "cram-md5",
         true, "AUTH CRAM-MD5 failed\n"},
        {"PLAIN without TLS to this machine", peers[3], "secret", plainDelivered, "plain", false,
         "AUTH PLAIN ok\nMAIL s@example.org authenticated\nDATA"},
        {"no password in the clear to another machine", peers[4], "secret",
         "error ehlo 4 Authentication refused without TLS | lost", "", false, ""},
        {"CRAM-MD5 without TLS to another machine", peers[5], "secret", plainDelivered, "cram-md5", false,
         "AUTH CRAM-MD5 ok\nMAIL s@example.org authenticated\nDATA"},
    };
    for (const auto &c : cases)
    {
        // peers[2] serves two of the cases, so its log already holds a session when the second
        // begins. With 80 bytes logged before, substr(80) below is what this run added.
        std::string before = auth->logged(c.peer);
        EXPECT_EQ(run(to(c.peer, c.password)), c.calls) << c.what;
        EXPECT_EQ(authentication, c.mechanism) << c.what;
        EXPECT_EQ(secure, c.secure) << c.what;
        std::string added = auth->logged(c.peer).substr(before.size());
        EXPECT_EQ(added.substr(0, strlen(c.logged)), c.logged) << c.what << ": " << added;
        // Every text begins with the empty string, so the prefix check above proves nothing for
        // such a case.
        if (*c.logged == '\0')
        {
            EXPECT_EQ(added, "") << c.what << ": nothing reaches the server, not even MAIL";
        }
    }
}

TEST_F(SmtpClient, StartTlsSkipped)
{
    // The server offers AUTH only after TLS, so without it the session goes on without AUTH.
    connection.security = Capacity::Security(Capacity::Security::never);
    EXPECT_EQ(run(to(peers[1])), "connected | delivered 250 | reusable | closed") << "security never";
    EXPECT_EQ(authentication, "");
    EXPECT_FALSE(secure);

    connection.security = Capacity::Security(Capacity::Security::opportunistic);
    // The mode set above would allow TLS; this flag is what keeps the session in the clear.
    nostarttls = true;
    EXPECT_EQ(run(to(peers[1])), "connected | delivered 250 | reusable | closed") << "a recent TLS failure";
    EXPECT_FALSE(secure);
}

} // namespace
