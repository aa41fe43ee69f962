/*
 * Brings up the servers the storage tests talk to and gives the tests the means to steer them. A
 * global environment starts an nginx and a Python peer before the tests run; if that fails, the
 * reason is stored instead of thrown, and failure() hands it out. The other helpers build peer
 * addresses, turn option strings into a store section, and free a held operation, over HTTP for
 * the scripted peer and through a FIFO for a directory store.
 */
#include "helpers.h"

#include "../fixtures/pythonserver.h"
#include "../fixtures/systemfiles.h"

#include "config/keys.h"
#include "nosql/core.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ev.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace StorageTest
{

namespace
{

std::string directory, problem;
pid_t scriptedPid = -1;

void nginx(const std::string &arguments)
{
    std::string command = "bash " KESTROM_SOURCE_DIR "/tests/fixtures/nginx-servers " + arguments;
    if (system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

class Peers : public ::testing::Environment
{
public:
    void SetUp() override
    {
        try
        {
            // the HTTP engine's resolver reads the system's setup; nothing listens at 127.0.0.97
            Fixtures::SystemFiles::install("nameserver 127.0.0.97\n", "127.0.0.1 localhost\n");
            // A writable array, since mkdtemp replaces the X's in place.
            char pattern[] = "/tmp/kestrom-storage-XXXXXX";
            if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
            // Set before nginx starts, so TearDown stops and removes what a failed start left
            // behind.
            directory = pattern;
            nginx("dav-start " + directory + " " + std::to_string(getpid()));
            scriptedPid = Fixtures::startPython(KESTROM_SOURCE_DIR "/tests/fixtures/storescripted.py",
                                                {"127.0.0.95", "8095", std::to_string(getpid())},
                                                "the scripted store peer did not start");
        }
        catch (const std::exception &error)
        {
            problem = error.what();
        }
    }

    void TearDown() override
    {
        Fixtures::stopPython(scriptedPid);
        if (directory.empty()) return;
        try
        {
            nginx("stop " + directory);
        }
        catch (const std::exception &error)
        {
            // Reported, not rethrown, so the directory is still removed below.
            fprintf(stderr, "%s\n", error.what());
        }
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
};

// Registers during static initialization, ahead of RUN_ALL_TESTS; GoogleTest owns and deletes the
// object.
[[maybe_unused]] auto *peers = ::testing::AddGlobalTestEnvironment(new Peers);

} // namespace

const std::string &failure()
{
    return problem;
}

std::string dav(const std::string &name)
{
    return "http://127.0.0.80:8080/storage-" + name + "/";
}

std::string scripted(const std::string &path)
{
    return "http://127.0.0.95:8095/" + path;
}

void release(const std::string &key)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(8095);
    inet_pton(AF_INET, "127.0.0.95", &address.sin_addr);
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Each later step runs only if the ones before it succeeded, so one check at the end covers
    // them all.
    bool done = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    std::string request = "GET /release/" + key + " HTTP/1.1\r\nHost: peer\r\nConnection: close\r\n\r\n";
    done = done && write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
    char answer[64] = {};
    done = done && read(fd, answer, sizeof answer - 1) > 0 && std::string(answer).find(" 204 ") != std::string::npos;
    close(fd);
    if (!done) ADD_FAILURE() << "the scripted peer did not release " << key;
}

Section::Section(const std::vector<std::string> &options)
    : _options(std::make_unique<Norvander::Toolbox::Options>(Config::variables, Config::booleans))
{
    std::vector<std::string> arguments{"kestrom"};
    for (const auto &option : options)
        arguments.push_back("--" + option);
    // Pointers are taken once arguments is complete: growing that vector could move its strings
    // and leave them dangling.
    std::vector<const char *> argv;
    for (const auto &argument : arguments)
        argv.push_back(argument.c_str());
    // The closing null is not counted: one option gives a count of 2 and three entries.
    argv.push_back(nullptr);
    if (!_options->parse(static_cast<int>(arguments.size()), argv.data()))
        throw std::runtime_error("bad options: " + _options->error());
    _storage = std::make_unique<Config::Storage>(Config::Proxy(*_options));
}

Fifo::Fifo(const std::string &root, const std::string &key)
{
    // A hash starting "abcd" gives root/ab/cd/abcd..., which must match where the directory engine
    // looks for the key.
    std::string hash = Norvander::NoSql::Detail::sha256(key);
    std::filesystem::path place = std::filesystem::path(root) / hash.substr(0, 2) / hash.substr(2, 2);
    std::filesystem::create_directories(place);
    _path = (place / hash).string();
    if (mkfifo(_path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + _path);
}

Fifo::~Fifo()
{
    // Unlinking does not wake a worker blocked in open; release() has to do that first.
    unlink(_path.c_str());
}

void Fifo::release()
{
    // A second call would find no reader, wait out the ten seconds and report a failure.
    if (_released) return;
    _released = true;
    // the writer's open succeeds once the worker waits in its open for reading
    double end = ev_time() + 10;
    int fd;
    // A non-blocking open for writing gives ENXIO while nobody reads; any other error ends the
    // wait at once.
    while ((fd = open(_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO && ev_time() < end)
        std::this_thread::yield();
    if (fd < 0)
        ADD_FAILURE() << "no worker ever opened " << _path;
    else
        close(fd);
}

} // namespace StorageTest
