#include "rabbitmq.h"
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace AmqpTest
{

namespace
{

constexpr const char *server = "/usr/lib/rabbitmq/bin/rabbitmq-server";

uint16_t freePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
    {
        close(fd);
        throw std::runtime_error(std::string("no free loopback port: ") + strerror(errno));
    }
    close(fd);
    return ntohs(address.sin_port);
}

bool accepts(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool result = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    close(fd);
    return result;
}

/// Runs a program in a process group of its own with the given environment additions and output file.
pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &environment, const std::string &log)
{
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
    if (pid > 0) return pid;
    setsid();
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0)
    {
        dup2(fd, 1);
        dup2(fd, 2);
    }
    for (const auto &setting : environment)
        putenv(const_cast<char *>(setting.c_str()));
    std::vector<char *> args;
    for (const auto &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

void terminate(pid_t pid, bool group)
{
    if (pid <= 0) return;
    kill(group ? -pid : pid, SIGTERM);
    for (int i = 0; i < 300; ++i)
    {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(group ? -pid : pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string tail(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::string all = text.str();
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

} // namespace

RabbitMQ::RabbitMQ()
{
    if (access(server, X_OK) != 0)
        throw std::runtime_error(std::string(server) + " is missing: install rabbitmq-server (scripts/install-deps)");
    char pattern[] = "/tmp/kestrom-rabbitmq-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    _directory = pattern;
    for (const char *sub : {"/mnesia", "/log"})
        std::filesystem::create_directories(_directory + sub);
    _port = freePort();
    uint16_t dist = freePort(), epmd = freePort();
    std::ofstream(_directory + "/rabbitmq.conf") << "listeners.tcp.default = 127.0.0.1:" << _port << "\n";
    std::ofstream(_directory + "/enabled_plugins") << "[].\n";

    std::vector<std::string> environment = {
        "HOME=" + _directory,
        "RABBITMQ_MNESIA_BASE=" + _directory + "/mnesia",
        "RABBITMQ_LOG_BASE=" + _directory + "/log",
        "RABBITMQ_CONFIG_FILE=" + _directory + "/rabbitmq",
        "RABBITMQ_ENABLED_PLUGINS_FILE=" + _directory + "/enabled_plugins",
        "RABBITMQ_NODE_IP_ADDRESS=127.0.0.1",
        "RABBITMQ_NODE_PORT=" + std::to_string(_port),
        "RABBITMQ_DIST_PORT=" + std::to_string(dist),
        "RABBITMQ_NODENAME=kestrom" + std::to_string(getpid()) + "@localhost",
        "ERL_EPMD_ADDRESS=127.0.0.1",
        "ERL_EPMD_PORT=" + std::to_string(epmd),
    };
    std::string log = _directory + "/server.log";
    std::string nodeLog = _directory + "/log/kestrom" + std::to_string(getpid()) + "@localhost.log";
    // our own epmd in the foreground, so that the node does not leave a daemon of its own behind
    _epmd = spawn({"/usr/bin/epmd", "-port", std::to_string(epmd), "-address", "127.0.0.1"}, environment, log);
    // The node gives up at once when its epmd is not listening yet, which happens on a busy machine.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!accepts(epmd))
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            stop();
            throw std::runtime_error("epmd did not listen within 90 s:\n" + tail(log));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    _server = spawn({server}, environment, log);
    while (!accepts(_port))
    {
        if (waitpid(_server, nullptr, WNOHANG) == _server)
        {
            _server = -1;
            stop();
            throw std::runtime_error("rabbitmq-server exited during start-up:\n" + tail(log) + tail(nodeLog));
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            stop();
            throw std::runtime_error("rabbitmq-server did not listen within 90 s:\n" + tail(log));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void RabbitMQ::stop()
{
    terminate(_server, true);
    terminate(_epmd, false);
    _server = _epmd = -1;
    if (!_directory.empty()) std::filesystem::remove_all(_directory);
    _directory.clear();
}

RabbitMQ::~RabbitMQ()
{
    stop();
}

RabbitMQ &RabbitMQ::instance()
{
    // Its three ports are found free before the node binds them, and another test may take one
    // meanwhile: a node that fails to start is tried again on new ports.
    static std::unique_ptr<RabbitMQ> broker = [] {
        for (int attempt = 1;; ++attempt)
        {
            try
            {
                return std::unique_ptr<RabbitMQ>(new RabbitMQ());
            }
            catch (const std::runtime_error &)
            {
                if (attempt == 3) throw;
            }
        }
    }();
    return *broker;
}

} // namespace AmqpTest
