// The address lists: TTLs, answers with unreadable records, the merging of
// exchanger addresses by preference, and host names that survive copies.
#include "dns/ipaddresses.h"
#include "dns/localaddress.h"
#include "dns/mxipaddresses.h"
#include "dns/ptrjob.h"
#include "wire.h"

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

using namespace Norvander::Dns;
using Wire::Bytes;
using Wire::operator+;

namespace
{

/// Whether the kernel's IPv4 routing table has a default route.
bool defaultRoute()
{
    std::ifstream routes("/proc/net/route");
    std::string line;
    // The first line holds the column titles and is dropped. If the file cannot be opened, the
    // reads fail and the answer is false.
    std::getline(routes, line);
    while (std::getline(routes, line))
    {
        std::istringstream fields(line);
        std::string interface, destination;
        // The second column is the destination in hexadecimal, so eight zeros stand for 0.0.0.0.
        if (fields >> interface >> destination && destination == "00000000") return true;
    }
    return false;
}

std::string text(const DNS::Ip &ip)
{
    return std::string(DNS::Printable(ip));
}

std::string describe(const MxIpAddresses &list)
{
    std::ostringstream out;
    for (const MxIpAddress &entry : list)
        out << entry.preference() << " " << (entry.hostname() ? entry.hostname() : "-") << " " << text(entry) << ";";
    return out.str();
}

/// An MX list as the asynchronous job builds it: records from an answer, then address answers.
MxIpAddresses exchangers()
{
    // MX data is a two-octet preference, high octet first, then the name, so {0, 20} reads as 20.
    // The worse exchanger comes first, which gives the sort something to do.
    Wire::Response mx(
        "d.test", ns_t_mx,
        {{ns_t_mx, Bytes{0, 20} + Wire::name("b.d.test")}, {ns_t_mx, Bytes{0, 10} + Wire::name("a.d.test")}});
    MxRecords records;
    records.fill(mx);
    records.sort();
    MxIpAddresses list("d.test");
    // The records go in before the address answers, because an answer gets its preference and host
    // by matching its question name against them.
    list.records(std::move(records));
    list.append(Wire::Response("b.d.test", ns_t_a, {{ns_t_a, {192, 0, 2, 20}}, {ns_t_a, {192, 0, 2, 10}}}));
    list.append(Wire::Response("A.D.TEST.", ns_t_a, {{ns_t_a, {192, 0, 2, 10}}}));
    list.sort();
    return list;
}

// The count includes ".", ".." and the descriptor that opendir itself holds. Only the difference
// between two calls means anything, not a single result.
size_t descriptors()
{
    size_t count = 0;
    DIR *dir = opendir("/proc/self/fd");
    while (readdir(dir) != nullptr)
        ++count;
    closedir(dir);
    return count;
}

} // namespace

TEST(IpAddresses, TtlAndAnswers)
{
    IpAddresses list;
    EXPECT_EQ(list.ttl(), 0u);
    list.append(DNS::Ip("192.0.2.1"), 300);
    list.append(DNS::Ip("2001:db8::1"), 60);
    // The list's TTL is the smallest among its entries, min(300, 60) = 60, and 0 while it is
    // empty.
    EXPECT_EQ(list.ttl(), 60u);

    // the CNAME is passed over; a short AAAA record ends the list
    IpAddresses answers;
    answers.append(Wire::Response("h.test", ns_t_a,
                                  {{ns_t_cname, Wire::name("x.test")},
                                   {ns_t_a, {192, 0, 2, 7}, 30},
                                   {ns_t_aaaa, Bytes(8, 1)},
                                   {ns_t_a, {192, 0, 2, 8}}}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(text(answers[0]), "192.0.2.7");
    EXPECT_EQ(answers.ttl(0), 30u);
}

TEST(MxIpAddresses, OneEntryPerAddressAtItsBestPreference)
{
    MxIpAddresses list = exchangers();
    EXPECT_EQ(describe(list), "10 a.d.test 192.0.2.10;20 b.d.test 192.0.2.20;");
    ASSERT_NE(list.record("A.D.TEST."), nullptr) << "host names compare without case and trailing dot";

    // among equal preferences the host added last wins; a worse one changes nothing
    list.append("c.d.test", 10, DNS::Ip("192.0.2.10"), 5);
    list.append("e.d.test", 50, DNS::Ip("192.0.2.10"), 5);
    // Entry 0 had a.d.test at 10; c.d.test at the same 10 replaces both host and TTL, while
    // e.d.test at 50 is worse and is ignored.
    EXPECT_STREQ(list[0].hostname(), "c.d.test");
    EXPECT_EQ(list[0].ttl(), 5u);

    // without MX records the domain is the host; with records, an unknown question gets none
    MxIpAddresses implicit("d.test");
    implicit.append(Wire::Response("d.test", ns_t_a, {{ns_t_a, {192, 0, 2, 30}}}));
    EXPECT_EQ(describe(implicit), "0 d.test 192.0.2.30;");
    MxIpAddresses stray = exchangers();
    stray.append(Wire::Response("other.test", ns_t_a, {{ns_t_a, {192, 0, 2, 99}}}));
    // The stray entry stays last despite its preference of 0, since nothing sorts the list after
    // the append.
    EXPECT_EQ(describe(stray), "10 a.d.test 192.0.2.10;20 b.d.test 192.0.2.20;0 - 192.0.2.99;");
}

TEST(MxIpAddresses, HostNamesPointIntoCopiesAndMoves)
{
    // Held by pointer so that the source can be destroyed before the checks; a host name still
    // pointing into it would then dangle.
    auto source = std::make_unique<MxIpAddresses>(exchangers());
    MxIpAddresses implicit("d.test");
    implicit.append(Wire::Response("d.test", ns_t_a, {{ns_t_a, {192, 0, 2, 30}}}));

    MxIpAddresses copy(*source);
    // Starts with another domain and no records, so the assignment has to replace both.
    MxIpAddresses assigned("x.test");
    assigned = *source;
    MxIpAddresses moved(std::move(*source));
    source.reset();
    MxIpAddresses implicitmoved(std::move(implicit));
    for (const MxIpAddresses *list : {&copy, &assigned, &moved})
    {
        EXPECT_EQ(describe(*list), "10 a.d.test 192.0.2.10;20 b.d.test 192.0.2.20;");
        // EXPECT_EQ on two char pointers compares addresses, not text, which is what shows whose
        // records the entry points into.
        EXPECT_EQ((*list)[0].hostname(), list->records()[0].hostname()) << "points into its own records";
    }
    // Without MX records the host name points at the domain string. The characters of a short
    // string can lie inside the string object, so a move may change their address and the entry
    // must follow.
    EXPECT_EQ(implicitmoved[0].hostname(), implicitmoved.domain().c_str());
}

TEST(PtrJob, AddressOfReverseName)
{
    // IPv4 names list the octets backwards and IPv6 names the 32 hexadecimal digits, so "F.E.0..."
    // ends as "...ef". Letter case does not matter; another suffix or too few digits is an error.
    struct Case
    {
        const char *name;
        const char *address; // null: an error
    } cases[] = {
        {"1.2.0.192.in-addr.arpa", "192.0.2.1"},
        {"1.2.0.192.IN-ADDR.ARPA", "192.0.2.1"},
        {"1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa", "2001:db8::1"},
        {"F.E.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa", "2001:db8::ef"},
        {"1.2.0.192.example.test", nullptr},
        {"1.2.0.ip6.arpa", nullptr},
    };
    for (const Case &c : cases)
    {
        if (c.address == nullptr)
            EXPECT_THROW(PtrJob::address(c.name), std::runtime_error) << c.name;
        else
            EXPECT_EQ(text(PtrJob::address(c.name)), c.address) << c.name;
    }
    // A label of 130 digits is longer than the 63 octets DNS allows and must end in the same
    // exception.
    EXPECT_THROW(PtrJob::address((std::string(130, '1') + ".in-addr.arpa").c_str()), std::runtime_error);
}

TEST(LocalAddress, SourceAddressOfTheDefaultRoute)
{
    // a machine (or a network namespace) without one answers as FailsCleanlyWithoutNetwork shows
    if (!defaultRoute()) GTEST_SKIP() << "no IPv4 default route here";
    size_t before = descriptors();
    LocalAddress address(4);
    EXPECT_EQ(address.version(), 4u);
    // The object is still alive here, so the socket must already be closed when the constructor
    // returns.
    EXPECT_EQ(descriptors(), before) << "the socket is closed";

    // the address is one of this machine's own
    bool found = false;
    ifaddrs *interfaces = nullptr;
    ASSERT_EQ(getifaddrs(&interfaces), 0);
    // An interface may have no address, so ifa_addr is tested for null before its family is read.
    for (ifaddrs *i = interfaces; i != nullptr; i = i->ifa_next)
    {
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET && IpAddress(i->ifa_addr) == address)
            found = true;
    }
    freeifaddrs(interfaces);
    EXPECT_TRUE(found) << text(address);
}

TEST(LocalAddress, FailsCleanlyWithoutNetwork)
{
    // a child in a network namespace of its own, where nothing is routed
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child avoids gtest assertions, whose failures would stay in its own copy of the process.
    // It sends its first problem as text through the pipe; an empty report means success.
    if (child == 0)
    {
        std::string report;
        if (unshare(CLONE_NEWNET) != 0) report = "unshare refused (tests need root)";
        for (int version : {4, 6})
        {
            if (!report.empty()) break;
            size_t before = descriptors();
            try
            {
                LocalAddress address(version);
                report = "an address without a network";
            }
            catch (const std::runtime_error &error)
            {
                // no route at all, or (IPv6) not even an address to send from
                std::string what = error.what();
                if (what != strerror(ENETUNREACH) && what != strerror(EADDRNOTAVAIL)) report = what;
            }
            // A constructor that throws gets no destructor call, so it has to close its socket
            // itself before the exception leaves it.
            if (report.empty() && descriptors() != before) report = "a descriptor was left open";
        }
        if (write(pipefd[1], report.data(), report.size()) < 0) _exit(2);
        // _exit skips the exit handlers and the buffered output inherited from the parent, which
        // would otherwise run or appear twice.
        _exit(0);
    }
    // While the parent kept its own write end open, read would never see the end of the pipe and
    // would hang after an empty report.
    close(pipefd[1]);
    char buffer[256] = {};
    // One byte less than the buffer, so that the text stays zero-terminated for the message below.
    ssize_t size = read(pipefd[0], buffer, sizeof buffer - 1);
    close(pipefd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(size, 0) << buffer;
    // A crashed child also leaves the pipe empty, so its exit status has to be checked as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
