// Relayed mail that carries an ARC chain: object() checks the chain over DNS and seals with its verdict, and dkimpy
// checks the whole chain. The key server answers on 127.0.0.1:53 of the binary's own network namespace, which no other
// test can see, and the process reads a resolv.conf that names only that server.
#include "dns/context.h"
#include "mail/probe.h"
#include "mime/arcsigndata.h"
#include "mime/dkimserver.h"
#include "mime/object.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Norvander;
using MailTest::peer;
using MailTest::Probe;
using MailTest::published;
using MailTest::testKey;
using MailTest::written;

namespace
{

// upstream hops seal as relay.example; we seal as example.com
const std::vector<std::string> &keys()
{
    static const std::vector<std::string> made = published(
        {{"relay.example", "test"}, {"relay.example", "test2"}, {"example.com", "test"}, {"example.com", "test2"}});
    return made;
}

/// The scripted key server, started on 127.0.0.1 once the binary has its own network namespace.
class KeyServer : public DkimServer
{
public:
    KeyServer() : DkimServer("127.0.0.1", keys()) {}

    void SetUp() override
    {
        ASSERT_EQ(unshare(CLONE_NEWNET), 0) << "a private network namespace needs root: " << strerror(errno);
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        struct ifreq request = {};
        strcpy(request.ifr_name, "lo");
        ASSERT_EQ(ioctl(fd, SIOCGIFFLAGS, &request), 0);
        request.ifr_flags |= IFF_UP;
        ASSERT_EQ(ioctl(fd, SIOCSIFFLAGS, &request), 0);
        close(fd);
        DkimServer::SetUp();
    }
};

const auto *environment = ::testing::AddGlobalTestEnvironment(new KeyServer);

const char *const original = "From: Alice <alice@example.org>\r\nTo: bob@example.com\r\nSubject: relayed\r\n"
                             "Content-Type: text/plain\r\n\r\nHello through the list.\r\n";

/// The message after two upstream hops, each stamping and sealing with dkimpy.
std::string relayed()
{
    std::string text = original;
    for (const char *selector : {"test", "test2"})
    {
        std::vector<std::string> arguments = {"arcseal", KESTROM_VECTORS_DIR "/dkimpy-testdata/test.private",
                                              "relay.example", selector, std::string("hop-") + selector + ".example"};
        arguments.insert(arguments.end(), keys().begin(), keys().end());
        text = peer(arguments, text);
    }
    return text;
}

std::vector<std::string> verifyArguments()
{
    std::vector<std::string> arguments = {"arcverify"};
    arguments.insert(arguments.end(), keys().begin(), keys().end());
    return arguments;
}

/// Our own hop: we stamp our results and seal after the content changed.
std::string sealed(const std::string &received,
                   const std::string &stamps = "Authentication-Results: mx.example.com; arc=pass\r\n")
{
    std::string text = stamps + received;
    Mime::Object tree(text.data(), text.size());
    Probe message(&tree);
    message.addArcKey(Mail::ArcKey(testKey("example.com", "test"), "mx.example.com", 0, false));
    message.markChanged();
    message.object();
    return written(tree);
}

TEST(RelayedSealing, AValidChainIsSealedWithPass)
{
    std::string received = relayed();
    ASSERT_EQ(peer(verifyArguments(), received), "pass success\ni=2 ams=True as=True\n");
    std::string out = sealed(received);
    Mime::Object tree(out.data(), out.size());
    std::string seal = tree.header.get("arc-seal").string();
    EXPECT_NE(seal.find("i=3"), std::string::npos) << seal;
    EXPECT_NE(seal.find("cv=pass"), std::string::npos) << seal;
    EXPECT_EQ(peer(verifyArguments(), out), "pass success\ni=3 ams=True as=True\n") << out;
}

TEST(RelayedSealing, ABrokenChainIsSealedWithFail)
{
    std::string received = relayed();
    // a hop after the last seal changed the body
    size_t at = received.find("Hello");
    ASSERT_NE(at, std::string::npos);
    received.replace(at, 5, "HELLO");
    std::string out = sealed(received);
    Mime::Object tree(out.data(), out.size());
    std::string seal = tree.header.get("arc-seal").string();
    EXPECT_NE(seal.find("i=3"), std::string::npos) << seal;
    EXPECT_NE(seal.find("cv=fail"), std::string::npos) << seal;
    // a chain that failed ends with our set; our signature and seal still hold
    EXPECT_EQ(peer(verifyArguments(), out),
              "ended ARC-Seal[3] reported failure, the chain is terminated\ni=3 ams=True as=True\n")
        << out;
}

TEST(RelayedSealing, EveryResultsFieldOfOursGoesIntoTheSet)
{
    const std::string stamps =
        "Authentication-Results: mx.example.com; arc=pass\r\n"
        "Authentication-Results: relay.example; dkim=fail\r\n"
        "Authentication-Results: mx.example.com;\r\n\tdkim=pass header.d=example.org (good key)\r\n";
    std::string out = sealed(relayed(), stamps);
    Mime::Object tree(out.data(), out.size());
    EXPECT_EQ(tree.header.get("arc-authentication-results").string(),
              "i=3; mx.example.com; arc=pass;\r\n dkim=pass header.d=example.org (good key)");
    EXPECT_NE(tree.header.get("arc-seal").string().find("cv=pass"), std::string::npos);
    EXPECT_EQ(peer(verifyArguments(), out), "pass success\ni=3 ams=True as=True\n") << out;
}

TEST(RelayedSealing, AChainThatFailedGetsNoFurtherSet)
{
    // a hop under another service of ours found the chain broken and said so
    std::string received =
        "Authentication-Results: other.example; arc=fail\r\nMessage-ID: <1@example.org>\r\n" + relayed();
    received.replace(received.find("Hello"), 5, "HELLO");
    Mime::Object hop(received.data(), received.size());
    Dns::Context context;
    ASSERT_TRUE(Mime::resign(hop, context, Mime::Capabilities::standard(), testKey("example.com", "test2"),
                             "other.example", 0, false));
    std::string failed = written(hop);
    ASSERT_NE(hop.header.get("arc-seal").string().find("cv=fail"), std::string::npos);
    // the next hop finds the chain ended: it adds nothing, and dkimpy's verdict stays
    std::string again = sealed(failed);
    Mime::Object tree(again.data(), again.size());
    EXPECT_EQ(tree.header.all("arc-seal").size(), 3u);
    EXPECT_EQ(again, "Authentication-Results: mx.example.com; arc=pass\r\n" + failed);
    EXPECT_EQ(peer(verifyArguments(), again),
              "ended ARC-Seal[3] reported failure, the chain is terminated\ni=3 ams=True as=True\n");
}

TEST(RelayedSealing, EachKeySealsOnceAboveTheSetsBeforeIt)
{
    // an earlier hop of ours sealed with the second key under another service
    std::string first =
        std::string("Authentication-Results: other.example; spf=pass smtp.mailfrom=alice@example.org\r\n") + original;
    Mime::Object earlier(first.data(), first.size());
    ASSERT_TRUE(Mime::resign(earlier, Mime::Capabilities::standard(), testKey("example.com", "test2"), "other.example",
                             0, false));
    std::string text = "Authentication-Results: mx.example.com; arc=pass\r\n" + written(earlier);
    Mime::Object tree(text.data(), text.size());
    Probe message(&tree);
    message.addArcKey(Mail::ArcKey(testKey("example.com", "test"), "mx.example.com", 0, false));
    message.addArcKey(Mail::ArcKey(testKey("example.com", "test2"), "mx.example.com", 0, false));
    message.markChanged();
    message.object();
    // the first key's seal moved every line; the second key still finds its own set and adds none
    EXPECT_EQ(tree.header.all("arc-seal").size(), 2u);
    std::string out = written(tree);
    EXPECT_EQ(peer(verifyArguments(), out), "pass success\ni=2 ams=True as=True\n") << out;
}

} // namespace
