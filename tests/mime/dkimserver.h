#pragma once
// The scripted DNS server of the key lookup tests (tests/fixtures/dkimscripted.py), as a GoogleTest environment:
// "ok._domainkey.example.org" publishes the public half of key(), "servfail" gets SERVFAIL, "silent" no answer, every
// other name NXDOMAIN. Further records are "NAME=TEXT", or a bare NAME that publishes key() too. The test process reads
// a resolv.conf that names only this server.
#include "fixtures/systemfiles.h"
#include "openssl/publickey.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

class DkimServer : public ::testing::Environment
{
public:
    explicit DkimServer(const char *address, std::vector<std::string> records = {})
        : _address(address), _records(std::move(records))
    {
    }

    static const Norvander::OpenSSL::PrivateKey &key()
    {
        // kept to the end of the process: the OpenSSL bindings go before function statics are destroyed
        static const auto *made = new Norvander::OpenSSL::PrivateKey(2048);
        return *made;
    }

    /// The key record that publishes key(), for further NAME=TEXT records.
    static std::string record()
    {
        std::string pem = Norvander::OpenSSL::PublicKey(key()).pem(), p;
        for (size_t at = 0; at < pem.size();)
        {
            size_t end = pem.find('\n', at);
            std::string line = pem.substr(at, end - at);
            if (line.rfind("-----", 0) != 0) p += line;
            at = end == std::string::npos ? pem.size() : end + 1;
        }
        return "v=DKIM1; k=rsa; p=" + p;
    }

    void SetUp() override
    {
        std::string record = DkimServer::record();
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        std::string watch = std::to_string(getpid());
        std::vector<std::string> arguments = {"python3", KESTROM_SOURCE_DIR "/tests/fixtures/dkimscripted.py", _address,
                                              watch, record};
        for (const std::string &extra : _records)
            arguments.push_back(extra.find('=') == std::string::npos ? extra + "=" + record : extra);
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        _pid = fork();
        if (_pid == 0)
        {
            dup2(ready[1], 1);
            execv("/usr/bin/python3", argv.data());
            _exit(127);
        }
        close(ready[1]);
        char line[6] = {};
        ssize_t got = read(ready[0], line, 5);
        close(ready[0]);
        ASSERT_EQ(std::string(line, got > 0 ? static_cast<size_t>(got) : 0), "ready")
            << "the scripted DNS server did not start on " << _address << " (python3-dnspython, root?)";
        Fixtures::SystemFiles::install(std::string("nameserver ") + _address + "\noptions timeout:1 attempts:1\n",
                                       "127.0.0.1 localhost\n");
    }
    void TearDown() override
    {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }

private:
    const char *_address;
    std::vector<std::string> _records;
    pid_t _pid = -1;
};
