#include "servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace SqlTest
{

namespace
{

Server postgresqlServer, mariadbServer;
std::string root, sqlite;

// A port the kernel just handed out on loopback; the server binds it right after.
int freePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        throw std::runtime_error("no free port on loopback");
    close(fd);
    return ntohs(address.sin_port);
}

/// Runs a fixture script; its output when it fails, empty when it succeeds.
std::string script(const std::string &arguments)
{
    auto command = std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/" + arguments;
    std::string output;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return "cannot run " + command;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    int status = pclose(pipe);
    return status == 0 ? std::string() : "failed (" + std::to_string(status) + "): " + command + "\n" + output;
}

void launch(const std::string &name, const std::string &engine, Server &server)
{
    try
    {
        auto dir = root + "/" + name;
        std::string port;
        // A port found free can be taken by another test before the server binds it: try again
        // with a new port and a fresh directory, and report the server's own log if all fail.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            port = std::to_string(freePort());
            server.error = script(name + " start " + dir + " " + port + " " + std::to_string(getpid()));
            if (server.error.empty()) break;
            std::ifstream log(dir + "/server.log");
            server.error += std::string(std::istreambuf_iterator<char>(log), {});
            script(name + " stop " + dir);
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
        if (!server.error.empty()) return;
        std::ifstream file(dir + "/password");
        std::getline(file, server.password);
        server.address = engine + "://kestrom:" + server.password + "@127.0.0.1:" + port + "/kestrom";
        server.dir = dir;
    }
    catch (const std::exception &error)
    {
        server.error = error.what();
    }
}

} // namespace

void start()
{
    char pattern[] = "/tmp/kestrom-sql-XXXXXX";
    root = mkdtemp(pattern);
    // The servers run as their own users and must reach their directories.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_exec);
    sqlite = root + "/sqlite";
    std::filesystem::create_directory(sqlite);
    // Both at once: start-up waits for the slower one only.
    std::thread other([] { launch("postgresql", "postgresql", postgresqlServer); });
    launch("mariadb", "mysql", mariadbServer);
    other.join();
}

void stop()
{
    for (const char *name : {"postgresql", "mariadb"})
        script(std::string(name) + " stop " + root + "/" + name);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

const Server &postgresql()
{
    return postgresqlServer;
}
const Server &mariadb()
{
    return mariadbServer;
}
const std::string &scratch()
{
    return sqlite;
}

} // namespace SqlTest
