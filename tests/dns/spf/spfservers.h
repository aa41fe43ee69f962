#pragma once
/*
 * The name server of the SPF tests (tests/fixtures/spfzones.py) on 127.0.0.71,
 * started once per test binary in a temporary directory and stopped by pid at
 * the end. It serves the zone data of one scenario at a time: those of the
 * RFC 7208 test suite (from Debian's python3-spf), of tests/dns/spf/cases.yml
 * and of generated random policies. The process gets a private resolv.conf
 * that names only this server, for the blocking checks and for pyspf.
 */
#include "dns/aaaarecords.h"
#include "dns/arecords.h"
#include "dns/context.h"
#include "dns/txtrecords.h"
#include "fixtures/systemfiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Fixtures
{

/// One line of a case list.
struct SpfCase
{
    std::string scenario, name, client, sender, helo, expected;
};

class SpfServers : public ::testing::Environment
{
public:
    static constexpr const char *address = "127.0.0.71";
    static constexpr const char *suite = "/usr/share/doc/python3-spf/rfc7208-tests.yml.gz";

    /// The directory of the case lists; starts the server first when needed.
    static const std::string &ensure()
    {
        SpfServers &servers = instance();
        if (servers._pid > 0) return servers._directory;
        SystemFiles::install(std::string("nameserver ") + address + "\n", "127.0.0.1 localhost\n");
        char directory[] = "/tmp/kestrom-spf-XXXXXX";
        if (mkdtemp(directory) == nullptr) throw std::runtime_error("mkdtemp failed");
        servers._directory = directory;
        std::string prepare = "/usr/bin/python3 " + script() + " prepare " + servers._directory + " " + suite + " " +
                              KESTROM_SOURCE_DIR "/tests/dns/spf/cases.yml";
        if (system(prepare.c_str()) != 0)
            throw std::runtime_error("cannot prepare the SPF zones (python3-spf, python3-yaml, python3-dnspython "
                                     "from scripts/install-deps): " +
                                     prepare);
        std::string watch = std::to_string(getpid()), zones = servers._directory + "/zones.json", path = script();
        pid_t pid = fork();
        if (pid == 0)
        {
            execl("/usr/bin/python3", "python3", path.c_str(), "serve", watch.c_str(), address, zones.c_str(), nullptr);
            _exit(127);
        }
        servers._pid = pid;
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            try
            {
                select("0");
                return servers._directory;
            }
            catch (...)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        throw std::runtime_error("the SPF test server does not answer on 127.0.0.71");
    }

    /// Makes the server answer from scenario n.
    static void select(const std::string &scenario)
    {
        Norvander::Dns::Context context;
        Norvander::Dns::ARecords answer(context, (scenario + ".scenario.control.").c_str());
    }

    /// The queries the server saw since the last selection.
    static int count()
    {
        Norvander::Dns::Context context;
        Norvander::Dns::TxtRecords answer(context, "count.control.");
        return std::stoi(answer[0].text());
    }

    static std::vector<SpfCase> cases(const std::string &list)
    {
        std::ifstream stream(ensure() + "/" + list);
        std::vector<SpfCase> result;
        for (std::string line; std::getline(stream, line);)
        {
            std::istringstream fields(line);
            SpfCase c;
            std::getline(fields, c.scenario, '\t');
            std::getline(fields, c.name, '\t');
            std::getline(fields, c.client, '\t');
            std::getline(fields, c.sender, '\t');
            std::getline(fields, c.helo, '\t');
            std::getline(fields, c.expected, '\t');
            result.push_back(c);
        }
        return result;
    }

    static std::string script() { return KESTROM_SOURCE_DIR "/tests/fixtures/spfzones.py"; }

    void TearDown() override
    {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
        _pid = 0;
        std::string remove = "rm -rf " + _directory;
        if (system(remove.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", _directory.c_str());
    }

private:
    static SpfServers &instance();

    std::string _directory;
    pid_t _pid = 0;
};

inline SpfServers *registeredSpfServers =
    static_cast<SpfServers *>(::testing::AddGlobalTestEnvironment(new SpfServers));

inline SpfServers &SpfServers::instance()
{
    return *registeredSpfServers;
}

} // namespace Fixtures
