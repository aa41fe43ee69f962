// DKIM key lookups through the DNS layer, against a scripted server on 127.0.0.75.
#include "dns/context.h"
#include "fixtures/systemfiles.h"
#include "foundation/filter/string.h"
#include "mime/capabilities.h"
#include "mime/dkimheader.h"
#include "mime/dkimsignatures.h"
#include "mime/object.h"
#include "mime/signaturestatus.h"
#include "openssl/publickey.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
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

TEST(DkimLookupTest, OutcomesOfTheLookup)
{
    std::string pem = ScriptedServer::key().pem();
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
        std::string text = "From: a@example.org\r\nSubject: s\r\n\r\nbody\r\n";
        Mime::Object object(text.data(), text.size());
        Mime::DkimKey key(Dns::Hostname("example.org"), c.selector, pem.c_str(), nullptr, false);
        ASSERT_TRUE(Mime::sign(object, Mime::Capabilities::standard(), key, 0, false, Mime::Canonicalization("")));
        std::string written;
        Filter::String sink(&written);
        object.encode(Mime::Capabilities::standard(), &sink, false);
        Mime::Object received(written.data(), written.size());
        Mime::DkimSignatures all(received);
        ASSERT_EQ(all.signatures.size(), 1u);
        Mime::DkimStatus status(context, received, *all.signatures.front());
        EXPECT_EQ(status.status, c.status) << c.selector;
        EXPECT_STREQ(status.reason, c.reason) << c.selector;
    }
}
} // namespace
