#include "latency.h"

#include "fixtures/command.h"

#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Bench
{

namespace
{

using E2e::Harness;
using E2e::Program;

/// The feeder writes the submission time over the digits (feeder.py).
const std::string placeholder = "X-Bench-Sent: 0000000000000000000\r\n";
/// Seconds at the offered rate before the measured messages: connections, lookups and caches are warm by then.
constexpr double warmUp = 5;
/// Below both systems' capacities (Postfix delivers several hundred a second here).
constexpr double rate = 200;
/// Connections of the feeders: enough that one slow submission does not hold the next ones back.
constexpr size_t amqpWorkers = 4;
constexpr size_t smtpWorkers = 8;

/// Runs bench/delivery/feeder.py with `arguments` on the cores of the rest, `input` as its standard input; its
/// first line. A failure throws.
std::string feed(const std::string &arguments, const std::string &input, const Layout &cores)
{
    std::string file = E2e::Harness::instance().dir + "/feed.in";
    Fixtures::writeFile(file, input);
    std::string output = Fixtures::run("taskset -c " + cores.restList +
                                       " /usr/bin/python3 " KESTROM_SOURCE_DIR "/bench/delivery/feeder.py " +
                                       arguments + " < '" + file + "'");
    std::filesystem::remove(file);
    return output.substr(0, output.find('\n'));
}

/// The sinks dump again, each into a tmpfs: a disk's latency would be the sinks', not the system's.
void dumping(Harness &harness)
{
    for (size_t index = 0; index < E2e::domains.size(); ++index)
    {
        E2e::Sink &sink = harness.sink(index);
        std::filesystem::create_directories(sink.dumps());
        if (mount("tmpfs", sink.dumps().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1g,mode=0755") != 0)
            throw std::runtime_error("latency: no tmpfs on " + sink.dumps() + ": " + strerror(errno));
        sink.start();
        sink.clear();
    }
}

void counting(Harness &harness)
{
    for (size_t index = 0; index < E2e::domains.size(); ++index)
    {
        E2e::Sink &sink = harness.sink(index);
        sink.startCounting();
        umount2(sink.dumps().c_str(), MNT_DETACH);
    }
}

size_t dumped(Harness &harness)
{
    size_t files = 0;
    std::error_code failed;
    for (size_t index = 0; index < E2e::domains.size(); ++index)
        for (auto entry = std::filesystem::directory_iterator(harness.sink(index).dumps(), failed);
             entry != std::filesystem::directory_iterator(); entry.increment(failed))
            ++files;
    return files;
}

/**
 * The wall-clock time at which each dump was closed, taken from inotify as it happens: a file's modification time
 * comes from the kernel's coarse clock, several ms behind, which is more than a fast delivery takes.
 */
class Arrivals
{
public:
    explicit Arrivals(Harness &harness) : _fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (_fd < 0) throw std::runtime_error(std::string("latency: no inotify: ") + strerror(errno));
        for (size_t index = 0; index < E2e::domains.size(); ++index)
            _directories[inotify_add_watch(_fd, harness.sink(index).dumps().c_str(), IN_CLOSE_WRITE)] =
                harness.sink(index).dumps();
        _thread = std::thread([this] { watch(); });
    }
    ~Arrivals()
    {
        _stopping = true;
        _thread.join();
        close(_fd);
    }
    Arrivals(const Arrivals &) = delete;
    Arrivals &operator=(const Arrivals &) = delete;

    /// Nanoseconds since the epoch, forgotten once taken (a later dump may have the same name); 0 when the file was
    /// not seen closed.
    double take(const std::string &path)
    {
        std::lock_guard lock(_mutex);
        auto found = _times.find(path);
        if (found == _times.end()) return 0;
        double at = found->second;
        _times.erase(found);
        return at;
    }

private:
    void watch()
    {
        alignas(inotify_event) char buffer[65536];
        while (!_stopping)
        {
            pollfd ready{_fd, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) continue;
            ssize_t got = read(_fd, buffer, sizeof buffer);
            timespec clock{};
            clock_gettime(CLOCK_REALTIME, &clock);
            double at = double(clock.tv_sec) * 1e9 + double(clock.tv_nsec);
            std::lock_guard lock(_mutex);
            for (ssize_t offset = 0; offset < got;)
            {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                if (event->len > 0) _times[_directories[event->wd] + "/" + event->name] = at;
                offset += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    int _fd;
    std::map<int, std::string> _directories;
    std::mutex _mutex;
    std::map<std::string, double> _times;
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

/// Arrival (the dump's close, seen by inotify) less "X-Bench-Sent", in ms, of every message numbered from `first` on;
/// the dumps are removed.
std::vector<double> latencies(Harness &harness, Arrivals &arrivals, size_t first)
{
    std::vector<double> result;
    const std::string sent = placeholder.substr(0, placeholder.find(' ') + 1);
    const std::string id = "Message-ID: <";
    for (size_t index = 0; index < E2e::domains.size(); ++index)
    {
        E2e::Sink &sink = harness.sink(index);
        std::error_code failed;
        for (const auto &entry : std::filesystem::directory_iterator(sink.dumps(), failed))
        {
            std::string dump = Fixtures::readFile(entry.path());
            size_t stamp = dump.find(sent), number = dump.find(id);
            if (stamp == std::string::npos || number == std::string::npos) continue;
            if (std::stoul(dump.substr(number + id.size())) < first) continue;
            double arrival = arrivals.take(entry.path().string());
            if (arrival == 0) continue;
            result.push_back((arrival - std::stod(dump.substr(stamp + sent.size(), 19))) / 1e6);
        }
        sink.clear();
    }
    std::sort(result.begin(), result.end());
    return result;
}

double percentile(const std::vector<double> &sorted, double fraction)
{
    if (sorted.empty()) return 0;
    size_t rank = size_t(std::ceil(fraction * double(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

struct Figures
{
    std::string feeder;
    std::vector<double> sorted;
};

/// Waits for every message at the sinks and takes the figures; an incomplete run says how far it got.
Figures arrived(Harness &harness, Arrivals &arrivals, const std::string &system, size_t total, size_t first,
                double seconds, std::string feeder)
{
    if (!E2e::waitFor([&] { return dumped(harness) >= total; }, seconds))
        fprintf(stderr, "latency: %s delivered %zu of %zu\n", system.c_str(), dumped(harness), total);
    return {std::move(feeder), latencies(harness, arrivals, first)};
}

std::string line(const std::string &system, const Figures &figures)
{
    char text[256];
    snprintf(text, sizeof text, "latency: %-8s p50 %8.1f ms  p99 %8.1f ms  max %8.1f ms  (%zu messages; feeder: %s)",
             system.c_str(), percentile(figures.sorted, 0.5), percentile(figures.sorted, 0.99),
             figures.sorted.empty() ? 0 : figures.sorted.back(), figures.sorted.size(), figures.feeder.c_str());
    return text;
}

} // namespace

void latency(Context &context)
{
    Harness &harness = context.harness;
    const Layout &cores = context.cores;
    const Mix mix;
    const double seconds = std::max(10.0, 30 * context.options.scale);
    // the stamp stays inside the message's size
    Mix stamped = mix;
    stamped.bytes = mix.bytes > placeholder.size() ? mix.bytes - placeholder.size() : 0;
    const size_t first = size_t(rate * warmUp);
    const size_t total = first + size_t(rate * seconds);
    const std::string rateText = std::to_string(long(rate));
    printf("Latency, intake to arrival: %s msg/s offered for %.0f s after a %.0f s warm-up; %zu bytes, %zu domains, "
           "%zu sending addresses; sent = \"X-Bench-Sent\" stamped by the feeder at submission, arrival = the "
           "close of the sink's dump on tmpfs (inotify, wall clock)\n",
           rateText.c_str(), seconds, warmUp, mix.bytes, mix.domains, mix.ips);
    fflush(stdout);
    dumping(harness);
    auto arrivals = std::make_unique<Arrivals>(harness);

    std::string records;
    for (size_t index = 0; index < total; ++index)
        records += R"({"envelope":"s@)" + domainOf(index, stamped) + R"(","recipient":")" +
                   recipientOf(index, stamped) + R"(","mime":")" + E2e::escaped(placeholder + message(index, stamped)) +
                   "\"}\n";
    context.kestrom.start(mix);
    if (!context.kestrom.program().ready())
        throw std::runtime_error("latency: the program did not start: " + Program::output());
    std::string fed =
        feed("amqp '" + harness.url() + "' outbox " + rateText + " " + std::to_string(amqpWorkers), records, cores);
    Figures kestrom = arrived(harness, *arrivals, "kestrom", total, first, 120, fed);
    context.kestrom.stop();
    printf("%s\n", line("kestrom", kestrom).c_str());
    fflush(stdout);

    if (context.postfix != nullptr)
    {
        context.postfix->listen();
        std::string messages = harness.dir + "/latency";
        std::filesystem::create_directories(messages);
        std::string list;
        for (size_t index = 0; index < total; ++index)
        {
            std::string file = messages + "/" + std::to_string(index);
            Fixtures::writeFile(file, placeholder + message(index, stamped));
            list += "s@" + domainOf(index, stamped) + " " + recipientOf(index, stamped) + " " + file + "\n";
        }
        fed = feed("smtp 127.0.0.1 25 " + rateText + " " + std::to_string(smtpWorkers), list, cores);
        Figures postfix = arrived(harness, *arrivals, "postfix", total, first, 120, fed);
        std::filesystem::remove_all(messages);
        printf("%s\n", line("postfix", postfix).c_str());
    }
    else
        printf("latency: postfix  not run (--no-postfix)\n");
    arrivals.reset();
    counting(harness);
    printf("\n");
    fflush(stdout);
}

} // namespace Bench
