// DKIM key and DMARC policy lookups through the DNS layer, against a scripted server on 127.0.0.75.
#include "dns/context.h"
#include "dns/spfstatus.h"
#include "fixtures/systemfiles.h"
#include "foundation/filter/string.h"
#include "mime/authenticationresults.h"
#include "mime/capabilities.h"
#include "mime/dkimheader.h"
#include "mime/dkimsignatures.h"
#include "mime/dmarcstatus.h"
#include "mime/object.h"
#include "mime/signaturestatus.h"
#include "openssl/publickey.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>

using namespace Norvander;

namespace
{
const char *const server = "127.0.0.75";

class ScriptedServer : public ::testing::Environment
{
public:
    static const OpenSSL::PrivateKey &key()
    {
        // kept to the end of the process: the OpenSSL bindings go before function statics are destroyed
        static const auto *made = new OpenSSL::PrivateKey(2048);
        return *made;
    }

    void SetUp() override
    {
        std::string pem = OpenSSL::PublicKey(key()).pem(), p;
        for (size_t at = 0; at < pem.size();)
        {
            size_t end = pem.find('\n', at);
            std::string line = pem.substr(at, end - at);
            if (line.rfind("-----", 0) != 0) p += line;
            at = end == std::string::npos ? pem.size() : end + 1;
        }
        std::string record = "v=DKIM1; k=rsa; p=" + p;
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        std::string watch = std::to_string(getpid());
        _pid = fork();
        if (_pid == 0)
        {
            dup2(ready[1], 1);
            execl("/usr/bin/python3", "python3", KESTROM_SOURCE_DIR "/tests/fixtures/dkimscripted.py", server,
                  watch.c_str(), record.c_str(), nullptr);
            _exit(127);
        }
        close(ready[1]);
        char line[6] = {};
        ssize_t got = read(ready[0], line, 5);
        close(ready[0]);
        ASSERT_EQ(std::string(line, got > 0 ? static_cast<size_t>(got) : 0), "ready")
            << "the scripted DNS server did not start on " << server << " (python3-dnspython, root?)";
        Fixtures::SystemFiles::install(std::string("nameserver ") + server + "\noptions timeout:1 attempts:1\n",
                                       "127.0.0.1 localhost\n");
    }
    void TearDown() override
    {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }

private:
    pid_t _pid = -1;
};

const auto *environment = ::testing::AddGlobalTestEnvironment(new ScriptedServer);

/// A message of example.org signed with the server's key under each selector in turn, as it is sent.
std::string signedMessage(std::initializer_list<const char *> selectors)
{
    std::string pem = ScriptedServer::key().pem();
    std::string text = "From: a@example.org\r\nSubject: s\r\n\r\nbody\r\n";
    Mime::Object object(text.data(), text.size());
    for (const char *selector : selectors)
    {
        Mime::DkimKey key(Dns::Hostname("example.org"), selector, pem.c_str(), nullptr, false);
        if (!Mime::sign(object, Mime::Capabilities::standard(), key, 0, false, Mime::Canonicalization("")))
            throw std::runtime_error(std::string("cannot sign for ") + selector);
    }
    std::string written;
    Filter::String sink(&written);
    object.encode(Mime::Capabilities::standard(), &sink, false);
    return written;
}

TEST(DkimLookupTest, OutcomesOfTheLookup)
{
    struct Case
    {
        const char *selector, *status, *reason;
    } cases[] = {
        {"ok", Mime::Status::pass, nullptr},
        {"servfail", Mime::Status::temperror, "Temporary exception fetching DNS"},
        {"silent", Mime::Status::temperror, "Temporary exception fetching DNS"},
        {"missing", Mime::Status::permerror, "Permanent error fetching DNS"},
    };
    Dns::Context context;
    for (const Case &c : cases)
    {
        std::string written = signedMessage({c.selector});
        Mime::Object received(written.data(), written.size());
        Mime::DkimSignatures all(received);
        ASSERT_EQ(all.signatures.size(), 1u);
        Mime::DkimStatus status(context, received, *all.signatures.front());
        EXPECT_EQ(status.status, c.status) << c.selector;
        EXPECT_STREQ(status.reason, c.reason) << c.selector;
    }
}
} // namespace

// The DMARC status asks for the policy of the From domain itself, and tells apart what the lookup ended in.
TEST(DmarcLookupTest, OutcomesOfTheLookup)
{
    struct
    {
        const char *from, *result, *reason;
    } cases[] = {
        {"one.example.org", Mime::Status::fail, nullptr},
        {"two.example.org", Mime::Status::permerror, "More than one DMARC record found for domain"},
        {"other.example.org", Mime::Status::permerror, "No DMARC records found for domain"},
        {"empty.example.org", Mime::Status::permerror, "Could not retrieve dmarc record"},
        {"missing.example.org", Mime::Status::permerror, "Could not retrieve dmarc record"},
        // no fallback to the organisational domain's record
        {"sub.one.example.org", Mime::Status::permerror, "Could not retrieve dmarc record"},
        {"servfail.example.org", Mime::Status::temperror, "Temporary exception fetching DNS"},
        {"silent.example.org", Mime::Status::temperror, "Temporary exception fetching DNS"},
    };
    Dns::Context context;
    for (auto &c : cases)
    {
        Mime::DmarcStatus status(context, Dns::Hostname(c.from));
        EXPECT_EQ(status.result(), c.result) << c.from;
        EXPECT_STREQ(status.reason(), c.reason) << c.from;
    }
    Mime::DmarcStatus one(context, Dns::Hostname("ONE.example.org"));
    EXPECT_EQ(one.policy(), Mime::DmarcStatus::Policy::reject);
    EXPECT_EQ(one.subpolicy(), Mime::DmarcStatus::Policy::quarantine);
    EXPECT_EQ(one.adkim(), Dns::DmarcRecord::strict);
    one.add(Dns::SpfStatus("mx.example.net", "bounce@one.example.org"));
    EXPECT_EQ(one.result(), Mime::Status::fail);
}

// Authentication-Results verifies every signature of a message on the spot, with blocking key lookups.
TEST(DkimLookupTest, AuthenticationResultsOfTheSignatures)
{
    std::string written = signedMessage({"servfail", "ok"});
    Mime::Object received(written.data(), written.size());
    Mime::DkimSignatures all(received);
    ASSERT_EQ(all.signatures.size(), 2u);

    Dns::Context context;
    Mime::AuthenticationResults results("mx.example");
    results.add(context, received, all);
    ASSERT_EQ(results.items.size(), 2u);
    // the newest signature (on top) first
    EXPECT_EQ(results.items[0].result, "pass");
    EXPECT_EQ(results.items[0].reason, "");
    EXPECT_EQ(results.items[1].result, "temperror");
    EXPECT_EQ(results.items[1].reason, "Temporary exception fetching DNS");
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(results.items[i]["header.i"], "@example.org");
        EXPECT_EQ(results.items[i]["header.b"], all.signatures[i]->signature().substr(0, 8));
    }
}
