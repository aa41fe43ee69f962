#include "environment.h"

#include "../fixtures/systemfiles.h"
#include "../sql/servers.h"

#include "nosql/threadcore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace NoSqlTest
{

namespace
{

std::string directory, problem;

void script(const std::string &arguments)
{
    std::string command = "bash " KESTROM_SOURCE_DIR "/tests/fixtures/" + arguments + " 2>&1";
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + output);
}

class Peers : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // the purge runs often enough for a test to see it
        Norvander::NoSql::Detail::ThreadCore::purgeInterval = 0.3;
        if (hiddenLibraries()) return;
        SqlTest::start();
        char pattern[] = "/tmp/kestrom-nosql-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        directory = pattern;
        try
        {
            std::string watch = " " + std::to_string(getpid());
            script("nginx-servers dav-start " + directory + watch);
            script("s3-server start " + directory + watch);
            // each name has an IPv6 address too, so that no AAAA lookup waits for the
            // name server, where nothing listens; nothing listens on those ports of ::1
            // either, so a client that tries it first goes on to the IPv4 address
            std::string hosts = "127.0.0.1 localhost\n";
            for (const char *entry : {"127.0.0.81 dav", "127.0.0.82 self", "127.0.0.74 s3"})
            {
                std::string line = entry;
                std::string ip = line.substr(0, line.find(' '));
                std::string name = line.substr(line.find(' ') + 1) + ".example.net";
                hosts += ip + " " + name + "\n::1 " + name + "\n";
            }
            Fixtures::SystemFiles::install("nameserver 127.0.0.80\n", hosts);
            setenv("SSL_CERT_FILE", (directory + "/ca.pem").c_str(), 1);
        }
        catch (const std::exception &error)
        {
            problem = error.what();
        }
    }

    void TearDown() override
    {
        if (hiddenLibraries()) return;
        SqlTest::stop();
        if (directory.empty()) return;
        try
        {
            script("s3-server stop " + directory);
            script("nginx-servers stop " + directory);
        }
        catch (const std::exception &error)
        {
            fprintf(stderr, "%s\n", error.what());
        }
        std::string remove = "rm -rf " + directory;
        if (system(remove.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", directory.c_str());
    }
};

[[maybe_unused]] auto *peers = ::testing::AddGlobalTestEnvironment(new Peers);

} // namespace

const std::string &peers()
{
    return directory;
}

const std::string &failure()
{
    return problem;
}

bool hiddenLibraries()
{
    return getenv("KESTROM_NOSQL_HIDDEN") != nullptr;
}

} // namespace NoSqlTest
