// The spamd client against Debian's spamd on 127.0.60.3, and the client's host names resolved through the test's
// own resolv.conf and hosts (unbound on 127.0.60.1).
#include "fixtures/smtpcheckservers.h"
#include "fixtures/systemfiles.h"
#include "network/loop.h"
#include "spamassassin/client.h"
#include "spamassassin/recorder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <stdexcept>
#include <string>

using namespace Norvander;

namespace
{

using Fixtures::SmtpCheckServers;

class SpamdTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        signal(SIGPIPE, SIG_IGN);
        SmtpCheckServers::dns("  local-data: 'text.test. 60 IN TXT \"no address here\"'\n");
        SmtpCheckServers::spamassassin();
        Fixtures::SystemFiles::install(
            std::string("nameserver ") + SmtpCheckServers::unbound + "\noptions timeout:1 attempts:1\n",
            std::string("127.0.0.1 localhost\n") + SmtpCheckServers::spamd + " spamd.test\n");
    }

    std::string run(void (SpamAssassin::Client::*operation)(const char *, size_t, SpamAssassin::Handler *),
                    const std::string &text)
    {
        recorder = Recorder();
        SpamAssassin::Client client(&loop, "spamd.test", SmtpCheckServers::spamdPort);
        (client.*operation)(text.data(), text.size(), &recorder);
        return recorder.wait(loop, 1, 60);
    }

    Testing::Loop loop;
    Recorder recorder;
};

const std::string gtube = "From: alice@example.org\r\nTo: bob@example.org\r\nSubject: test\r\n\r\n"
                          "XJS*C4JDBQADN1.NSBN3*2IDNEN*GTUBE-STANDARD-ANTI-UBE-TEST-EMAIL*C.34X\r\n";
const std::string plain = "From: alice@example.org\r\nTo: bob@example.org\r\nSubject: lunch\r\n"
                          "Date: Sun, 27 Dec 2026 10:00:00 +0000\r\nMessage-ID: <lunch@example.org>\r\n\r\n"
                          "Shall we meet at noon?\r\n";

TEST_F(SpamdTest, ChecksAndReports)
{
    std::string verdict = run(&SpamAssassin::Client::check, gtube);
    EXPECT_EQ(verdict.rfind("checked 1 ", 0), 0u) << verdict;
    verdict = run(&SpamAssassin::Client::check, plain);
    EXPECT_EQ(verdict.rfind("checked 0 ", 0), 0u) << verdict;

    verdict = run(&SpamAssassin::Client::report, gtube);
    EXPECT_EQ(verdict.rfind("reported 1 ", 0), 0u) << verdict;
    ASSERT_EQ(recorder.table.count("GTUBE"), 1u) << verdict;
    EXPECT_EQ(recorder.table["GTUBE"], 1000.0f);
    EXPECT_GT(recorder.table.size(), 1u) << verdict;
}

TEST_F(SpamdTest, LearnsAndForgets)
{
    EXPECT_EQ(run(&SpamAssassin::Client::ham, plain), "hammed");
    EXPECT_EQ(run(&SpamAssassin::Client::remove, plain), "removed");
    EXPECT_EQ(run(&SpamAssassin::Client::spam, gtube), "spammed");
    EXPECT_EQ(run(&SpamAssassin::Client::remove, gtube), "removed");
}

TEST_F(SpamdTest, HostsThatCannotBeUsed)
{
    struct Case
    {
        const char *host;
        uint16_t port;
        const char *expected;
    } cases[] = {
        {"nosuch.test", 783,
         "failed to initialize spamassassin: could not resolve nosuch.test: rcode 3 (NXDOMAIN): Non-Existent Domain"},
        {"text.test", 783, "failed to initialize spamassassin: could not resolve text.test: No records of this type"},
        {"spamd.test", 1, "failed to initialize spamassassin: could not connect to spamassassin daemon"},
        {"127.0.60.3", 1, "failed to initialize spamassassin: could not connect to spamassassin daemon"},
    };
    for (const Case &c : cases)
    {
        try
        {
            SpamAssassin::Client client(&loop, c.host, c.port);
            ADD_FAILURE() << "no error for " << c.host;
        }
        catch (const std::runtime_error &failure)
        {
            EXPECT_STREQ(failure.what(), c.expected) << c.host;
        }
    }
    // a literal address needs no lookup
    SpamAssassin::Client client(&loop, SmtpCheckServers::spamd, SmtpCheckServers::spamdPort);
}

} // namespace
