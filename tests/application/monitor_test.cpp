// The address monitors in a private network namespace, where `ip addr` changes
// only what this test sees (addresses 127.0.51.0/24, see tests/fixtures/README.md).
#include "application/ipmonitor.h"
#include "application/netlinkipmonitor.h"
#include "application/pollingipmonitor.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "helpers.h"
#include "network.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using ApplicationTest::inChild;
using ApplicationTest::ip;
using ApplicationTest::privateNetwork;
using ApplicationTest::Unreadable;

namespace
{

/// A kernel without netlink, as far as this process can tell: socket(AF_NETLINK, ...) fails.
void refuseNetlink()
{
    // A jump's two numbers are the instructions to skip when the test holds and when it fails. A
    // foreign architecture is allowed at once, because system call numbers differ there. Any call
    // but socket skips three, to the last ALLOW, and a socket of another family skips one to reach
    // it. Only socket(AF_NETLINK, ...) falls through to the EAFNOSUPPORT return.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // Without no_new_privs an unprivileged process may not install a filter. The filter cannot be
    // removed again, so call this only inside inChild.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        throw std::runtime_error(std::string("seccomp: ") + strerror(errno));
}

// Joins the addresses with single spaces in the set's own order; an empty set gives an empty
// string.
std::string text(const LocalIps &ips)
{
    std::ostringstream out;
    const char *separator = "";
    for (const auto &address : ips)
    {
        out << separator << address;
        separator = " ";
    }
    return out.str();
}

/// Keeps what the monitor reports.
class Reports : public Net::IpMonitor::Handler
{
public:
    // Every call appends, even a set equal to the last one, so sets.size() counts reports and a
    // repeated report shows up.
    void onIpsChanged(const LocalIps &ips) override { sets.push_back(text(ips)); }
    std::vector<std::string> sets;
};

/// Runs the loop for a while, or until it is told to stop.
class Runner : private Norvander::Event::TimerHandler
{
public:
    explicit Runner(Norvander::Event::Loop *loop) : _loop(loop) {}

    void during(double seconds)
    {
        // libev starts timers from its cached time, which is stale after work done outside the
        // loop, such as an ip command. Without the update the timer would fire early by that much.
        ev_now_update(_loop->loop());
        Norvander::Event::TimerWatcher timer(_loop, seconds, 0, this);
        ev_run(_loop->loop(), 0);
    }

    /// Until there are `count` reports; false after 10 seconds without.
    bool until(const Reports &reports, size_t count)
    {
        ev_now_update(_loop->loop());
        // during() also ends through onExpired and leaves this true; without the reset a later
        // until() would give up at once.
        _expired = false;
        Norvander::Event::TimerWatcher timer(_loop, 10, 0, this);
        while (reports.sets.size() < count && !_expired)
            ev_run(_loop->loop(), EVRUN_ONCE);
        // The count decides, not _expired, so a report that arrives in the same pass as the
        // timeout still counts. If there are enough reports already, the loop is not run at all.
        return reports.sets.size() >= count;
    }

private:
    void onExpired() override
    {
        _expired = true;
        ev_break(_loop->loop(), EVBREAK_ONE);
    }

    Norvander::Event::Loop *_loop;
    bool _expired = false;
};

/// A netlink monitor in a private network whose lo is up, and the loop it runs on.
struct Network
{
    // A base is constructed before the members of the derived struct, so the private network is in
    // place before a monitor opens its socket or reads addresses.
    Network() { privateNetwork(); }
};

// The order of members matters: runner and monitor take the address of loop, and monitor that of
// reports, so they come later and are destroyed first. The tests unpack the four members by
// position, which also requires that Network has no data members.
struct Netlink : Network
{
    Norvander::Event::ThreadLoop loop;
    Reports reports;
    Runner runner{&loop};
    Net::NetlinkIpMonitor monitor{&loop, &reports};
};

/// The same with a polling monitor that looks every 20 ms.
struct Polling : Network
{
    Norvander::Event::ThreadLoop loop;
    Reports reports;
    Runner runner{&loop};
    Net::PollingIpMonitor monitor{&loop, &reports, 0.02};
};

} // namespace

TEST(IpMonitors, NetlinkReportsEveryChangeOnce)
{
    auto result = inChild(
        []
        {
            Netlink netlink;
            auto &[loop, reports, runner, monitor] = netlink;
            std::string out;
            // The last step restores the set of the second one, and must still be reported because
            // it differs from the set just before it.
            std::vector<std::pair<std::string, std::string>> steps = {
                {"add", "127.0.51.1/32"}, {"add", "127.0.51.2/32"}, {"del", "127.0.51.1/32"}, {"add", "127.0.51.1/32"}};
            for (const auto &[change, address] : steps)
            {
                ip({"addr", change, address, "dev", "lo"});
                // The count is taken after the change but before the loop runs, so only a report
                // delivered from here on satisfies the wait.
                if (!runner.until(reports, reports.sets.size() + 1)) return out + change + ": no report";
                // the whole burst was read at once: nothing is left for a second report
                ev_run(loop.loop(), EVRUN_NOWAIT);
                out += change + " " + address + ": " + std::to_string(reports.sets.size()) + " " + reports.sets.back() +
                       "\n";
            }
            return out;
        });
    EXPECT_EQ(result, "add 127.0.51.1/32: 1 127.0.0.1 127.0.51.1 ::1\n"
                      "add 127.0.51.2/32: 2 127.0.0.1 127.0.51.1 127.0.51.2 ::1\n"
                      "del 127.0.51.1/32: 3 127.0.0.1 127.0.51.2 ::1\n"
                      "add 127.0.51.1/32: 4 127.0.0.1 127.0.51.1 127.0.51.2 ::1\n");
}

TEST(IpMonitors, PollingReportsOnlyChanges)
{
    auto result = inChild(
        []
        {
            Polling polling;
            auto &[loop, reports, runner, monitor] = polling;
            // The starting set is known before the loop has run, and is not itself reported: the
            // first step expects a count of 0.
            std::string out = "start " + text(monitor.ips()) + "\n";
            // ten checks each: the first finds the change, the others must stay quiet
            std::vector<std::vector<std::string>> steps = {
                {}, {"addr", "add", "127.0.51.3/32", "dev", "lo"}, {}, {"addr", "del", "127.0.51.3/32", "dev", "lo"}};
            for (const auto &step : steps)
            {
                if (!step.empty()) ip(step);
                runner.during(0.2);
                out += std::to_string(reports.sets.size()) + (reports.sets.empty() ? "" : " " + reports.sets.back()) +
                       "\n";
            }
            return out;
        });
    // The count goes 0, 1, 1, 2: it rises only in the steps that change an address, and the quiet
    // step repeats the last set.
    EXPECT_EQ(result, "start 127.0.0.1 ::1\n"
                      "0\n"
                      "1 127.0.0.1 127.0.51.3 ::1\n"
                      "1 127.0.0.1 127.0.51.3 ::1\n"
                      "2 127.0.0.1 ::1\n");
}

TEST(IpMonitors, PollingTakesOverWithoutNetlink)
{
    auto result = inChild(
        []
        {
            Norvander::Event::ThreadLoop loop;
            Reports reports;
            Net::IpMonitorWrapper wrapper(Net::IpMonitorWrapper::choose(&loop, &reports));
            std::string out = dynamic_cast<Net::NetlinkIpMonitor *>(wrapper.get()) ? "netlink" : "other";
            // The filter acts on new socket calls only, so the netlink monitor chosen above keeps
            // its open socket, while the next choose() meets the refusal.
            refuseNetlink();
            wrapper = Net::IpMonitorWrapper::choose(&loop, &reports);
            out += dynamic_cast<Net::PollingIpMonitor *>(wrapper.get()) ? " polling" : " other";
            try
            {
                // Constructed directly, the monitor throws rather than falling back; the choice of
                // polling lies in choose().
                Net::NetlinkIpMonitor refused(&loop, &reports);
            }
            catch (const std::runtime_error &error)
            {
                out += std::string(" (") + error.what() + ")";
            }
            // The loop never runs here, so the 0 shows that constructing monitors reports nothing.
            return out + " " + std::to_string(reports.sets.size());
        });
    EXPECT_EQ(result, "netlink polling (failed to create netlink socket) 0");
}

TEST(IpMonitors, NetlinkOverrunIsOneFullReport)
{
    auto result = inChild(
        []
        {
            Netlink netlink;
            auto &[loop, reports, runner, monitor] = netlink;
            // the smallest buffer the kernel allows, overrun by a burst while the loop does not read
            int size = 1;
            setsockopt(monitor.fd(), SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
            for (int i = 10; i < 60; ++i)
                ip({"addr", "add", "127.0.51." + std::to_string(i) + "/32", "dev", "lo"});
            // Messages that did not fit are lost, so the set cannot be pieced together from them;
            // the report has to come from a full read of the addresses.
            if (!runner.until(reports, 1)) return std::string("no report");
            ev_run(loop.loop(), EVRUN_NOWAIT);
            // A default constructed LocalIps holds the current addresses, which gives the reported
            // set something independent to be compared with.
            LocalIps now;
            return std::to_string(reports.sets.size()) + " report, " +
                   (reports.sets.back() == text(now) ? "whole" : "stale") + " set of " + std::to_string(now.size());
        });
    EXPECT_EQ(result, "1 report, whole set of 52");
}

TEST(IpMonitors, AFailedReadIsNoEmptySet)
{
    // the change is heard while the addresses cannot be read; it is reported once they can
    auto heard = inChild(
        []
        {
            Netlink netlink;
            auto &[loop, reports, runner, monitor] = netlink;
            ip({"addr", "add", "127.0.51.4/32", "dev", "lo"});
            {
                Unreadable failing;
                // Time for the monitor to hear of the change and fail to read the addresses while
                // failing is still in scope.
                runner.during(0.1);
            }
            std::string out = std::to_string(reports.sets.size()) + " while failing";
            // No further address change is made before this wait, so the report must come from the
            // change heard earlier.
            if (!runner.until(reports, 1)) return out + ", no report after";
            return out + ", then " + reports.sets.front();
        });
    EXPECT_EQ(heard, "0 while failing, then 127.0.0.1 127.0.51.4 ::1");

    // a failed poll keeps the set it knew
    auto polled = inChild(
        []
        {
            Polling polling;
            auto &[loop, reports, runner, monitor] = polling;
            {
                // Created after the monitor, which has therefore read its starting set already.
                Unreadable failing;
                runner.during(0.2);
            }
            // About ten more polls, now able to read, find the set they knew and must stay quiet.
            runner.during(0.2);
            std::string out;
            for (const auto &set : reports.sets)
                out += "[" + set + "] ";
            return out + std::to_string(reports.sets.size()) + " reports, " + text(monitor.ips());
        });
    // Had a failed poll counted as an empty set, there would be two reports, one of the empty set
    // and one of the addresses coming back.
    EXPECT_EQ(polled, "0 reports, 127.0.0.1 ::1");
}
