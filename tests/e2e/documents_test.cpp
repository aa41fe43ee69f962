/*
 * Web servers that documents name, through the program: tests/fixtures/hostileweb.py on a documentation address
 * added to the namespace's loopback (the download client refuses loopback and private addresses), one port per
 * behaviour. Each row sends one record whose document names that server, and meets its bounds while the record gets
 * its result: the program's memory growth (VmHWM), its CPU time, the largest temporary file (its temporary
 * directories point into the test's own), the connections at once the server counted, and the program still
 * running. The rows run one after the other, so that each growth is its own; the program frees at once (a small
 * sanitizer quarantine), so that its high-water mark is what it holds, not what it freed lately.
 */
#include "e2e/harness.h"
#include "e2e/programsuite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace
{

using E2e::Harness;
using E2e::Program;
using Norvander::JSON::Value;

/// The web server's documentation address and its first port (a listener per behaviour from there).
const std::string web = "203.0.113.70";
constexpr int firstPort = 8101;

struct Row
{
    const char *mood;
    /// The document's blocks and attachments, in its "content" and beside it.
    std::string blocks;
    std::string attachments;
    /// The queue its record must end on, or null for either; a part of the delivered message, or null.
    const char *queue;
    const char *delivered;
    /// Bounds: memory growth (MB), the largest temporary file (MB), CPU seconds, seconds to the result,
    /// connections at once.
    long memory;
    long temporary;
    double cpu;
    double seconds;
    long connections;
};

std::string url(int mood, const std::string &path)
{
    return "http://" + web + ":" + std::to_string(firstPort + mood) + path;
}

std::string image(int mood, const std::string &path)
{
    return R"({"type":"image","src":")" + url(mood, path) + R"(","alt":"x"})";
}

std::string record(const Row &row)
{
    const std::string recipient = std::string(row.mood) + "@" + E2e::domains[0];
    std::string document = R"({"subject":"document )" + std::string(row.mood) + R"(","from":"s@)" + E2e::domains[0] +
                           R"(","content":{"blocks":[)" + row.blocks + "]}";
    if (!row.attachments.empty()) document += R"(,"attachments":[)" + row.attachments + "]";
    document += "}";
    return R"({"envelope":"s@)" + E2e::domains[0] + R"(","recipient":")" + recipient + R"(","body":)" + document +
           R"(,"maxattempts":1,"ips":[")" + E2e::sources[0] + "\"]}";
}

/// VmHWM of a process in kB, and its user and system CPU time in seconds.
std::pair<long, double> usage(pid_t pid)
{
    return {E2e::statusKb(pid, "VmHWM:"), E2e::cpuSeconds(pid)};
}

/// The largest regular file below `directory`, in bytes.
uintmax_t largest(const std::string &directory)
{
    uintmax_t most = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error)) most = std::max(most, it->file_size(error));
    return most;
}

/// The dumps that reached a sink for the recipient.
size_t deliveries(const std::string &recipient, std::string *message = nullptr)
{
    size_t count = 0;
    for (const auto &[name, dump] : Harness::instance().sink(0).transactions())
    {
        E2e::Transaction transaction = E2e::parse(dump);
        for (const std::string &to : transaction.recipients)
            if (to.find(recipient) != std::string::npos)
            {
                ++count;
                if (message != nullptr) *message = transaction.message;
            }
    }
    return count;
}

/// The temporary directory of the program, inside the harness's directory.
std::string temporary()
{
    return Harness::instance().dir + "/tmp-documents";
}

class Documents : public E2e::ProgramSuite<Documents>
{
protected:
    static void SetUpTestSuite()
    {
        if (!Harness::instance().error.empty()) return;
        // the image library and everything else the program writes aside goes where the rows can measure it
        std::filesystem::create_directories(temporary());
        setenv("TMPDIR", temporary().c_str(), 1);
        setenv("MAGICK_TEMPORARY_PATH", temporary().c_str(), 1);
        const char *sanitizer = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(sanitizer == nullptr ? "" : sanitizer) + ":quarantine_size_mb=8").c_str(),
               1);
        startProgram({}, {});
    }
};

TEST_F(Documents, EveryWebServerBehaviourEndsWithinItsBounds)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(Fixtures::run("ip addr add " + web + "/32 dev lo 2>&1 && echo added"), "added\n");
    const std::string served = harness.dir + "/web";
    std::filesystem::create_directories(served);

    const std::string log = harness.dir + "/web.jsonl";
    E2e::Child server;
    server.start({"/usr/bin/python3", std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/hostileweb.py", web,
                  std::to_string(firstPort), log, served},
                 harness.dir + "/web.out", SIGTERM);
    ASSERT_TRUE(E2e::waitFor([&] { return Fixtures::readFile(log).find("\"start\"") != std::string::npos; }, 30))
        << Fixtures::readFile(harness.dir + "/web.out");
    // the server made a TIFF of 150 bytes that claims 65,535 x 65,535 pixels, and a real PNG of 10,000 x 10,000
    ASSERT_EQ(std::filesystem::file_size(served + "/huge.tiff"), 150u);

    std::string many, refused;
    for (int index = 0; index < 10000; ++index)
    {
        many += std::string(many.empty() ? "" : ",") + image(2, "/i/" + std::to_string(index) + ".png");
        refused += std::string(refused.empty() ? "" : ",") + R"({"type":"image","src":"http://10.1.1.1/i/)" +
                   std::to_string(index) + R"(.png","alt":"x"})";
    }
    const Row table[] = {
        // a 64 GiB chunk fails its download from its size line
        {"widechunk", image(0, "/wide.png"), "", nullptr, nullptr, 16, 4, 5, 10, 1},
        // chunks with a length and an unasked response behind them: no crash, the attachments as they were sent
        {"bothframings", "",
         R"({"url":")" + url(1, "/bad") + R"(","name":"bad.txt"},{"url":")" + url(1, "/b") +
             R"(","name":"b.txt"},{"url":")" + url(1, "/c") + R"(","name":"c.txt"})",
         "success", "c.txt", 16, 4, 5, 30, 2},
        // the same document with every download refused at once: what the document itself costs, so that the next
        // row's growth is what waiting on its host adds
        {"refused", refused, "", "failure", nullptr, 160, 4, 30, 60, 0},
        // 10,000 images on one host that answers each after a second: never more than the per-host limit
        {"slow", many, "", nullptr, nullptr, 64, 4, 30, 120, 2},
        // images that claim or are huge: measured from their heads, no pixels kept
        {"tiff", image(3, "/huge.tiff"), "", nullptr, nullptr, 64, 4, 1, 30, 1},
        {"png", image(4, "/huge.png"), "", "success", "width=", 64, 4, 1, 30, 1},
    };
    const pid_t pid = program->child().pid();
    for (const Row &row : table)
    {
        SCOPED_TRACE(row.mood);
        const auto before = usage(pid);
        const auto start = std::chrono::steady_clock::now();
        harness.publish("outbox", {record(row)});
        const std::string recipient = std::string(row.mood) + "@" + E2e::domains[0];
        std::string queue;
        uintmax_t mostTemporary = 0;
        const bool ended = E2e::waitFor(
            [&]
            {
                mostTemporary = std::max(mostTemporary, largest(temporary()));
                for (const char *name : {"success", "failure"})
                    for (const Value &result : harness.drain(name))
                        if (result["recipient"].str() == recipient) queue = name;
                return !queue.empty();
            },
            row.seconds * 3);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto after = usage(pid);
        long connections = 0;
        {
            std::istringstream lines(Fixtures::readFile(log));
            for (std::string line; std::getline(lines, line);)
            {
                Value entry = Norvander::JSON::parse(line.c_str());
                if (entry["event"].str() == "accept" && entry["mood"].str() == row.mood)
                    connections = std::max(connections, long(entry["open"].numeric()));
            }
        }
        std::cout << row.mood << ": " << (queue.empty() ? "no result" : queue) << " after " << seconds << " s, VmHWM +"
                  << (after.first - before.first) / 1024 << " MB, CPU " << after.second - before.second
                  << " s, largest temporary file " << mostTemporary / 1024 << " kB, connections at once " << connections
                  << std::endl;
        ASSERT_TRUE(program->child().running()) << Program::output();
        EXPECT_TRUE(ended);
        EXPECT_LT(seconds, row.seconds);
        if (row.queue != nullptr)
        {
            EXPECT_EQ(queue, row.queue);
        }
        if (E2e::memoryMeasured)
        {
            EXPECT_LT(after.first - before.first, row.memory * 1024);
        }
        EXPECT_LT(after.second - before.second, row.cpu);
        EXPECT_LT(mostTemporary, uintmax_t(row.temporary) * 1024 * 1024);
        EXPECT_LE(connections, row.connections);
        if (row.delivered != nullptr)
        {
            std::string message;
            EXPECT_TRUE(E2e::waitFor([&] { return deliveries(recipient, &message) > 0; }, 30));
            EXPECT_NE(message.find(row.delivered), std::string::npos) << message.substr(0, 2000);
        }
    }
    // every record went out at most once, the program still runs
    for (const Row &row : table)
        EXPECT_LE(deliveries(std::string(row.mood) + "@" + E2e::domains[0]), 1u) << row.mood;
    server.stop();
}

} // namespace
