#include "servers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace SqlTest
{

namespace
{

// A port the kernel just handed out on loopback; the server binds it right after.
int freePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

std::string run(const std::string &command)
{
    std::string output;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return "cannot run " + command;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    int status = pclose(pipe);
    return status == 0 ? std::string() : "failed (" + std::to_string(status) + "): " + command + "\n" + output;
}

class Servers : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/kestrom-sql-XXXXXX";
        _root = mkdtemp(pattern);
        std::filesystem::permissions(_root, std::filesystem::perms::all);
        std::filesystem::create_directory(_root + "/sqlite");
        _scratch = _root + "/sqlite";
        // Both start at once: the binary waits for the slower one only.
        std::thread other([this] { start("postgresql", "postgresql", _postgresql); });
        start("mariadb", "mysql", _mariadb);
        other.join();
    }

    void TearDown() override
    {
        for (const char *name : {"postgresql", "mariadb"})
            run(std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/" + name + " stop " + _root + "/" + name);
        std::error_code ignored;
        std::filesystem::remove_all(_root, ignored);
    }

    Server _postgresql, _mariadb;
    std::string _scratch;

private:
    void start(const std::string &script, const std::string &engine, Server &server)
    {
        auto dir = _root + "/" + script;
        auto port = std::to_string(freePort());
        server.error = run(std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/" + script + " start " + dir + " " +
                           port + " " + std::to_string(getpid()));
        if (!server.error.empty()) return;
        std::ifstream file(dir + "/password");
        std::getline(file, server.password);
        server.address = engine + "://kestrom:" + server.password + "@127.0.0.1:" + port + "/kestrom";
    }

    std::string _root;
};

Servers *servers = static_cast<Servers *>(::testing::AddGlobalTestEnvironment(new Servers));

} // namespace

const Server &postgresql()
{
    return servers->_postgresql;
}
const Server &mariadb()
{
    return servers->_mariadb;
}
const std::string &scratch()
{
    return servers->_scratch;
}

} // namespace SqlTest
