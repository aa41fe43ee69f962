// The destination domains against real name servers: one resolution of a domain (MX, then the addresses of every
// mail host; a smarthost by its own addresses; failures and their kept code), the count of lookups, the delay until
// the next resolution, the waiting list and the queued references.
#include "dns/resolver/ip.h"
#include "email/handler.h"
#include "email/message.h"
#include "fixtures/domaindnsservers.h"
#include "rabbitmq/hub.h"
#include "status/base/deliverable.h"
#include "status/clock.h"
#include "status/counters/counteddns.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/doubles/journal.h"
#include "status/outcomes.h"
#include "status/recorder.h"
#include "status/root/root.h"
#include "status/settings.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Strings = std::vector<std::string>;
using Tests::Outcomes;
using Tests::Settings;

/// What one job reported: "resolved" with the ranked addresses, or the errors.
class Reports : public Status::DomainJob::Handler
{
public:
    void onResolved(Identifier::MX &&mx, Identifier::Ips &&ips) override
    {
        std::string text = "resolved";
        for (const Identifier::MxServer &server : mx.mxs().servers())
            text += std::string(" ") + server.host().ascii() + "/" + std::to_string(server.rank());
        text += " :";
        for (const Identifier::ExpirableIp &ip : ips)
            text += " " + std::string(DNS::Printable(ip.address)) + "@" + ip.host.ascii() + "/" +
                    std::to_string(ip.rank) + "/" + std::to_string(ip.preference) + "/" + std::to_string(ip.ttl);
        reports.push_back(text);
    }
    // Takes the failures of the address lookups, one entry for each failed host. A failed MX
    // lookup arrives through the other overload and reads "mx failed", so the text also tells at
    // which step the job ended.
    void onError(std::vector<Status::DomainJob::Error> &&errors) override
    {
        std::string text = "errors";
        for (const Status::DomainJob::Error &error : errors)
            text += " " + error.name + "=" + std::to_string(static_cast<int>(error.code));
        reports.push_back(text);
    }
    void onError(const char *name, Norvander::Dns::Error error, const char *) override
    {
        reports.push_back(std::string("mx failed ") + name + "=" + std::to_string(static_cast<int>(error)));
    }
    void onRefused(Status::Destination::Refusal refusal) override
    {
        reports.push_back(refusal == Status::Destination::Refusal::nullmx ? "null mx" : "itself");
    }

    // The number of mail hosts whose addresses the job may look up. Zero sets no bound:
    // two.dom.test gets the addresses of all three of its hosts with the default.
    size_t exchangers() const override { return bound; }

    // A list rather than a single string, so that resolve() can notice a job that reports twice.
    Strings reports;
    size_t bound = 0;
};

// The fixture owns the whole chain of loop, settings, hub and root. There is no root until a test
// calls build(), so that call comes first in every test.
class DomainsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Fixtures::DomainDnsServers::ensure();
        Doubles::journal().clear();
    }

    // The root goes before the hub, because it was constructed with a plain pointer to it.
    void TearDown() override
    {
        root.reset();
        hub.reset();
    }

    // Starts a root that asks the given name server; the extra arguments go behind the common
    // ones. A test that builds twice has to reset root and hub in between: the assignments below
    // replace the settings first and the hub second, while an old root would still be using both.
    void build(const char *server, const std::vector<std::string> &extra = {})
    {
        // One attempt of 0.3 seconds lets a silent server turn into a timeout well inside the five
        // seconds that until() allows.
        std::vector<std::string> arguments = {std::string("--dns-nameserver=") + server, "--dns-timeout=0.3",
                                              "--dns-attempts=1", "--dns-interval=0.3"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        settings = std::make_unique<Settings>(arguments);
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *settings->config);
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *settings->config, settings->snapshot(),
                                              nullptr, nullptr);
        Tests::unmachined(*root, loop);
    }

    /// Runs the loop until the condition holds, at most five seconds.
    void until(const std::function<bool()> &condition)
    {
        // The deadline follows the real time of ev_time(), not the loop's clock, which the tests
        // set to Settings::now and move themselves. It is looked at between passes of the loop
        // only.
        double deadline = ev_time() + 5;
        while (!condition() && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
        // A failed ASSERT leaves only this function, not the test that called it. Callers go on
        // after a timeout and must cope with a condition that does not hold.
        ASSERT_TRUE(condition());
    }

    // Runs one job outside any domain and returns its single report, or an empty string if none
    // came. The raw answer of the job shows here, before a domain drops addresses that are the
    // host's own.
    std::string resolve(const char *name, bool smarthost, size_t bound = 0)
    {
        // The handler lives on the stack and the job holds its address, so this function must not
        // return before the job has reported.
        Reports reports;
        reports.bound = bound;
        new Status::DomainJob(&loop, root->dns(), name, smarthost, &reports);
        until([&] { return !reports.reports.empty(); });
        EXPECT_EQ(reports.reports.size(), 1u);
        // Waits for the lookups still running too, so that they do not blur the counts which a
        // test reads before and after the next resolution.
        until([&] { return root->dns()->active() == 0; });
        return reports.reports.empty() ? "" : reports.reports.front();
    }

    // The recipient is the same for every message; the domain under test is chosen by the caller,
    // who adds the message to it directly. Only the tag matters, for the counts and releases by
    // tag.
    std::shared_ptr<Email::Message> message(const char *tag = "a")
    {
        std::string record = std::string(R"({"recipient": "a@two.dom.test", "tags": [")") + tag + "\"]}";
        return std::make_shared<Email::Message>(&outcomes, settings->config->rabbit(), settings->config->email(),
                                                double(Settings::now), Norvander::JSON::parse(record.c_str()), ++tags,
                                                0);
    }

    // Declared first and so destroyed last, because hub and root are built with its address. It
    // starts at Settings::now, the same time at which the tests read the lookup counters.
    Tests::Clock loop{double(Settings::now)};
    std::unique_ptr<Settings> settings;
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    // Every message is given a pointer to this object. It is declared before the root so that it
    // outlives messages that still wait in the root's domains.
    Outcomes outcomes;
    unsigned long tags = 0;
    std::unique_ptr<Status::Root> root;
};

TEST_F(DomainsTest, ResolutionsAgainstUnbound)
{
    build(Fixtures::DomainDnsServers::unbound);
    // two preferences; 192.0.2.1 is shared by mx1 (rank 0) and mx2 (rank 1) and keeps mx1's data
    EXPECT_EQ(resolve("two.dom.test", false),
              "resolved mx1.dom.test/0 mx2.dom.test/1 mx3.dom.test/1 : 192.0.2.1@mx1.dom.test/0/10/300 "
              "2001:db8::1@mx1.dom.test/0/10/300 192.0.2.2@mx2.dom.test/1/20/100 192.0.2.3@mx3.dom.test/1/20/30");
    // no MX records: the name's own addresses, rank 0, preference 0, an empty MX identity
    EXPECT_EQ(resolve("own.dom.test", false), "resolved : 192.0.2.9@own.dom.test/0/0/200");
    // a smarthost is resolved by its own addresses only, even with MX records
    EXPECT_EQ(resolve("smart.dom.test", true), "resolved : 192.0.2.8@smart.dom.test/0/0/300");
    EXPECT_EQ(resolve("smart.dom.test", false), "resolved mx1.dom.test/0 : 192.0.2.1@mx1.dom.test/0/10/300 "
                                                "2001:db8::1@mx1.dom.test/0/10/300");
    // a name without MX and without addresses
    EXPECT_EQ(resolve("nomail.dom.test", false), "errors nomail.dom.test=5");
    // A name that does not exist already fails at the MX lookup with 4 (NxDomain). The name above
    // exists, so its job went on to the addresses and ended there with 5 (NoData).
    EXPECT_EQ(resolve("missing.dom.test", false), "mx failed missing.dom.test=4");
    // Failed lookups count as completed as well, so the two counters meet once nothing is running.
    EXPECT_EQ(root->dns()->started().read(Settings::now), root->dns()->completed().read(Settings::now));
}

TEST_F(DomainsTest, WhereNoMailMayGo)
{
    using Refusal = Status::Destination::Refusal;
    // without the loopback switch, listening on one address and sending from 192.0.2.2
    build(Fixtures::DomainDnsServers::unbound,
          {"--smtp-ip=192.0.2.77", "--smtp-default-ips=192.0.2.2", "--max-destinations=2"});
    struct Case
    {
        // The expected addresses are joined by single spaces in ranked order, as the loop below
        // builds them; an empty string means that none is left.
        const char *name;
        Refusal refusal;
        const char *addresses;
    } cases[] = {
        {"null.dom.test", Refusal::nullmx, ""},
        // a null MX among other records is no null MX: the others are used
        {"nullmix.dom.test", Refusal::none, "192.0.2.3"},
        // 127.0.0.1, a mapped 127.0.0.9 and 0.0.0.0
        {"self.dom.test", Refusal::itself, ""},
        {"mixed.dom.test", Refusal::none, "192.0.2.3"},
        // mx2's 192.0.2.2 is a sending address; the bound leaves mx3 to mx5 unasked
        {"many.dom.test", Refusal::none, "192.0.2.1 2001:db8::1"},
    };
    for (const Case &c : cases)
    {
        Status::Domain &domain = root->domains().get(Norvander::Dns::Hostname(c.name), false);
        // Asking for a new domain starts its job at once, and the refusal and the addresses are
        // final only when that job is gone.
        until([&] { return domain.job() == nullptr; });
        EXPECT_EQ(domain.refusal(), c.refusal) << c.name;
        std::string addresses;
        for (const Identifier::ExpirableIp &ip : domain.ips())
            addresses += (addresses.empty() ? "" : " ") + std::string(DNS::Printable(ip.address));
        EXPECT_EQ(addresses, c.addresses) << c.name;
        ASSERT_NE(domain.group(), nullptr);
        // A refused domain still joins a group, but one without addresses; a domain that is not
        // refused has at least one here.
        EXPECT_EQ(domain.group()->ips().empty(), c.refusal != Refusal::none) << c.name;
    }
    // one MX lookup and the two preferred hosts' addresses
    uint64_t before = root->dns()->started().read(Settings::now);
    EXPECT_EQ(resolve("many.dom.test", false, 2), "resolved mx1.dom.test/0 mx2.dom.test/1 mx3.dom.test/2 "
                                                  "mx4.dom.test/3 mx5.dom.test/4 : 192.0.2.1@mx1.dom.test/0/10/300 "
                                                  "2001:db8::1@mx1.dom.test/0/10/300 192.0.2.2@mx2.dom.test/1/20/100");
    // The two addresses of mx1, one IPv4 and one IPv6, come from what counts as a single lookup: 1
    // for the MX records, 1 for mx1 and 1 for mx2.
    EXPECT_EQ(root->dns()->started().read(Settings::now) - before, 3u);
    // the settings' own choice of a loopback address stands; the host's own addresses do not
    EXPECT_FALSE(root->itself(Norvander::Dns::IpAddress("127.0.0.1"), true));
    // With the flag set, only loopback is excused. Still refused are the unspecified addresses,
    // the rest of the 0 network, their mapped form, the sending address and the listening address.
    for (const char *address : {"0.0.0.0", "0.9.9.9", "::", "::ffff:0.0.0.0", "192.0.2.2", "192.0.2.77"})
        EXPECT_TRUE(root->itself(Norvander::Dns::IpAddress(address), true)) << address;
    // Without the flag the whole 127 network counts as this host, as do ::1 and an IPv4 loopback
    // address in its mapped IPv6 form.
    for (const char *address : {"127.0.0.1", "127.200.0.1", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(root->itself(Norvander::Dns::IpAddress(address), false)) << address;
    EXPECT_FALSE(root->itself(Norvander::Dns::IpAddress("192.0.2.1"), false));
    root.reset();
    hub.reset();

    // the loopback switch opens loopback addresses, not the unspecified ones; listening everywhere means on every
    // address of the machine
    build(Fixtures::DomainDnsServers::unbound, {"--loopback"});
    // Gives the root a machine with the one address 192.0.2.6. No --smtp-ip is set in this build,
    // so that address must be recognised as the host's own through the machine's list alone.
    LocalIps machine = Tests::none();
    machine.insert(Norvander::Dns::IpAddress("192.0.2.6"));
    root->install(machine);
    root->mtas().refresh(Tests::none());
    EXPECT_FALSE(root->itself(Norvander::Dns::IpAddress("127.0.0.9"), false));
    EXPECT_TRUE(root->itself(Norvander::Dns::IpAddress("192.0.2.6"), false));
    EXPECT_TRUE(root->itself(Norvander::Dns::IpAddress("0.0.0.0"), false));
    Status::Domain &self = root->domains().get(Norvander::Dns::Hostname("self.dom.test"), false);
    until([&] { return self.job() == nullptr; });
    EXPECT_EQ(self.refusal(), Refusal::none) << "127.0.0.1 and 127.0.0.9 stay";
    EXPECT_EQ(self.ips().size(), 2u);
}

TEST_F(DomainsTest, FailuresOfTheScriptedServer)
{
    build(Fixtures::DomainDnsServers::scripted);
    EXPECT_EQ(resolve("servfail.fail", false), "mx failed servfail.fail=1");
    // No answer comes at all, so 2 (Timeout) is reported after the single attempt of 0.3 seconds
    // has passed.
    EXPECT_EQ(resolve("silent.fail", false), "mx failed silent.fail=2");
    EXPECT_EQ(resolve("nxdomain.fail", false), "mx failed nxdomain.fail=4");
    EXPECT_EQ(resolve("refused.fail", false), "mx failed refused.fail=7");
    // the mail hosts fail as their names say, in arrival order of the failures
    std::string both = resolve("mx-silent-nodata.fail", false);
    EXPECT_TRUE(both == "errors nodata.fail=5 silent.fail=2" || both == "errors silent.fail=2 nodata.fail=5") << both;
    EXPECT_EQ(resolve("mx-nxdomain.fail", false), "errors nxdomain.fail=4");
    EXPECT_EQ(resolve("mx-refused.fail", false), "errors refused.fail=7");
}

TEST_F(DomainsTest, TheKeptErrorAndTheRetryDelay)
{
    build(Fixtures::DomainDnsServers::scripted);
    using E = Norvander::Dns::Error;
    // The errors of one failed resolution and the seconds until the next attempt. Timeout and
    // TemporaryFailure lead to a retry after 30 seconds, the other combinations to one after 120.
    struct Case
    {
        std::vector<E> errors;
        double delay;
    } cases[] = {
        {{E::Timeout, E::NoData}, 30}, {{E::NxDomain, E::NoData}, 120},
        {{E::NxDomain}, 120},          {{E::SystemError, E::ServerFailure}, 120},
        {{E::Unknown}, 120},           {{E::TemporaryFailure}, 30},
    };
    Status::Domain &domain = root->domains().get(Norvander::Dns::Hostname("silent-x.fail"), false);
    until([&] { return domain.job() == nullptr; }); // the MX lookup times out: the domain failed with 2
    ASSERT_NE(domain.group(), nullptr);
    // The string gathers one digit for each failure. The real timeout gives the first "2" and the
    // six cases add 2, 5, 5, 6, 5 and 3, which makes "2255653".
    std::string kept = std::to_string(static_cast<int>(domain.group()->error()));
    // each failure below meets no error group of the name: the domain waits elsewhere while the old one is cleaned
    Status::DomainGroup *elsewhere = root->domaingroups().get(Norvander::Dns::Hostname("elsewhere.fail"), E::Unknown);
    for (const Case &c : cases)
    {
        domain.install(elsewhere);
        root->domaingroups().cleanup(100);
        std::vector<Status::DomainJob::Error> errors;
        for (E error : c.errors)
            errors.emplace_back("h", error, "");
        // Calls the handler directly, as a job would, so that any mix of errors can be tried
        // without a name server that produces it.
        domain.onError(std::move(errors));
        // Allows one second of difference, as the remaining time depends on the moment at which it
        // is read.
        EXPECT_NEAR(domain.timer().remaining(), c.delay, 1);
        kept += std::to_string(static_cast<int>(domain.group()->error()));
    }
    EXPECT_EQ(kept, "2255653") << "after the first failure: [2,5]→2, [4,5]→5, [4]→5, [6,1]→6, [7]→5, [3]→3";
}

TEST_F(DomainsTest, TheDelayUntilTheNextResolution)
{
    // The ttl is the time left until the given expiry, held between a floor and 3600 seconds. The
    // floor is 60 with a minimum of 0, and 300 with a minimum of 300.
    for (const char *minimum : {"0", "300"})
    {
        build(Fixtures::DomainDnsServers::unbound, {std::string("--dns-min-ttl=") + minimum});
        Status::Domain &domain = root->domains().get(Norvander::Dns::Hostname("own.dom.test"), false);
        double now = Settings::now;
        if (std::string(minimum) == "0")
        {
            EXPECT_EQ(domain.ttl(now + 10), 60);
            EXPECT_EQ(domain.ttl(now + 5000), 3600);
            // An expiry that has already passed gives the floor too, never zero or a negative
            // delay.
            EXPECT_EQ(domain.ttl(now - 10), 60);
            EXPECT_EQ(domain.ttl(now + 600), 600);
        }
        else
            EXPECT_EQ(domain.ttl(now + 100), 300);
        // The domain began a real resolution when it was requested; it has to end before the root
        // is taken down for the next round.
        until([&] { return root->dns()->active() == 0; });
        root.reset();
        hub.reset();
    }
}

TEST_F(DomainsTest, NamesAndFlagsMakeTheKeys)
{
    build(Fixtures::DomainDnsServers::unbound);
    Status::Domains &domains = root->domains();
    Status::Domain &first = domains.get(Norvander::Dns::Hostname("Two.Dom.Test"), false);
    // Compares addresses: the same object must come back, because the case of a name does not
    // count in the key. The smarthost flag does, which is why the same name gives a second domain
    // further down.
    EXPECT_EQ(&domains.get(Norvander::Dns::Hostname("two.dom.test"), false), &first);
    EXPECT_STREQ(first.name().utf8(), "Two.Dom.Test") << "the spelling of the first request";
    Status::Domain &smarthost = domains.get(Norvander::Dns::Hostname("two.dom.test"), true);
    EXPECT_NE(&smarthost, &first);
    EXPECT_EQ(domains.size(), 2u);
    until([&] { return first.job() == nullptr && smarthost.job() == nullptr; });
}

TEST_F(DomainsTest, TheRootFilesMessagesUnderTheirDestination)
{
    build(Fixtures::DomainDnsServers::scripted);
    // Takes the whole record, unlike message(), since the destination follows from the recipient
    // and smarthost fields together.
    auto make = [this](const char *record)
    {
        return std::make_shared<Email::Message>(&outcomes, settings->config->rabbit(), settings->config->email(),
                                                double(Settings::now), Norvander::JSON::parse(record), ++tags, 0);
    };
    EXPECT_TRUE(root->add(make(R"({"recipient": "a@silent-r.fail"})")));
    // The smarthost decides the destination. Its name equals the recipient's domain here, yet the
    // message must land in a separate domain that carries the flag.
    EXPECT_TRUE(root->add(make(R"({"recipient": "b@Silent-R.fail", "smarthost": {"hostname": "silent-r.fail"}})")));
    // An empty host name counts as no smarthost, so the message goes to the recipient's domain.
    EXPECT_TRUE(root->add(make(R"({"recipient": "c@silent-e.fail", "smarthost": {"hostname": ""}})")));
    Strings seen;
    root->domains()(
        [&seen](const Status::Domain &domain)
        {
            seen.push_back(std::string(domain.name().ascii()) + (domain.smarthost() ? " smarthost " : " ") +
                           std::to_string(domain.waiting().size()));
        });
    // The visit runs in the order of the keys and not of the additions: silent-e.fail was added
    // last but comes first, and the plain domain stands before the smarthost of the same name.
    EXPECT_EQ(seen, (Strings{"silent-e.fail 1", "silent-r.fail 1", "silent-r.fail smarthost 1"}));
    until([&] { return root->dns()->active() == 0; });
}

TEST_F(DomainsTest, EarlyMessagesWaitAndTheirReferencesCount)
{
    build(Fixtures::DomainDnsServers::scripted);
    // the answer never comes within the test: every message waits
    Status::Domain &domain = root->domains().get(Norvander::Dns::Hostname("silent-wait.fail"), false);
    EXPECT_EQ(domain.limit(), 50u);
    // Every fifth message gets the tag "b": i = 0, 5, ... 45 makes 10 of them and leaves 40 with
    // "a". The later counts of 10 and 40 rest on this split.
    for (int i = 0; i < 50; ++i)
        domain.add(message(i % 5 == 0 ? "b" : "a"), Status::Intake::Route);
    EXPECT_EQ(domain.waiting().size(), 50u);
    EXPECT_EQ(domain.deliverables(), 50u);
    {
        // A reference held outside the waiting list counts as well, so the domain stands at 50 + 1
        // while the list keeps its 50.
        Email::Deliverable copy = domain.waiting().front();
        EXPECT_EQ(domain.deliverables(), 51u);
        // Each of the four threads makes and destroys at least 1000 copies of the same reference.
        // Every copy raises the domain's count and every destruction lowers it, so one lost update
        // between the threads would leave a number other than 51 at the end.
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t)
            workers.emplace_back(
                [&copy]
                {
                    std::vector<Email::Deliverable> held(1000, copy);
                    held.clear();
                });
        // All threads must have ended before the count is read and before the reference they copy
        // from goes out of scope.
        for (std::thread &worker : workers)
            worker.join();
        EXPECT_EQ(domain.deliverables(), 51u);
    }
    EXPECT_TRUE(domain.used());
    unsigned long counted = 0;
    // The callback gets the numbers tag by tag and the return value is the total. Both are 50
    // because each message carries exactly one tag.
    EXPECT_EQ(domain.queue([&counted](const Status::Tag &, unsigned long count) { counted += count; }), 50u);
    EXPECT_EQ(counted, 50u);
    EXPECT_EQ(domain.queue(Tests::tag("b")), 10u);
    // the root's releases reach the domains: by tag the others keep their order, then all of them
    root->release(Tests::tag("b"));
    // Releasing "b" took its 10 messages off the list, and their references went with them: 50 -
    // 10 = 40 in both counts.
    EXPECT_EQ(domain.waiting().size(), 40u);
    EXPECT_EQ(domain.deliverables(), 40u);
    EXPECT_EQ(domain.queue(Tests::tag("b")), 0u);
    root->release(false);
    EXPECT_EQ(domain.deliverables(), 0u);
    until([&] { return domain.job() == nullptr; });
}

TEST_F(DomainsTest, CopiesRaiseAndDestructionLowersTheCount)
{
    build(Fixtures::DomainDnsServers::scripted);
    Status::Domain &domain = root->domains().get(Norvander::Dns::Hostname("silent-a.fail"), false);
    Status::Domain &other = root->domains().get(Norvander::Dns::Hostname("silent-b.fail"), false);
    {
        // There is no message behind this reference: the count follows the domain pointer alone.
        Email::Deliverable first(nullptr, &domain);
        EXPECT_EQ(domain.deliverables(), 1u);
        Email::Deliverable copy(first);
        EXPECT_EQ(domain.deliverables(), 2u);
        Email::Deliverable moved(std::move(copy));
        EXPECT_EQ(domain.deliverables(), 2u) << "a move hands its count over";
        EXPECT_EQ(copy.domain(), nullptr);

        Email::Deliverable elsewhere(nullptr, &other);
        // Assignment lets go of the old domain and counts on the new one: "other" falls to 0,
        // while first, moved and elsewhere make 3.
        elsewhere = first;
        EXPECT_EQ(other.deliverables(), 0u);
        EXPECT_EQ(domain.deliverables(), 3u);
        Email::Deliverable &same = elsewhere;
        // Goes through a second name for the same object, so source and target are one and the
        // count must come out unchanged.
        elsewhere = same;
        EXPECT_EQ(domain.deliverables(), 3u) << "self-assignment changes nothing";
        Email::Deliverable last(nullptr, &other);
        // The count of moved passes to last, so the total stays at 3 with first, elsewhere and
        // last, and "other" loses its only reference.
        last = std::move(moved);
        EXPECT_EQ(other.deliverables(), 0u);
        EXPECT_EQ(domain.deliverables(), 3u);
        Email::Deliverable none;
        none = last;
        EXPECT_EQ(domain.deliverables(), 4u);
        // Assigning an empty reference gives the count back: 4 - 1 = 3.
        none = Email::Deliverable();
        EXPECT_EQ(domain.deliverables(), 3u);
    }
    EXPECT_EQ(domain.deliverables(), 0u);
    until([&] { return root->dns()->active() == 0; });
}

TEST_F(DomainsTest, ADomainGoesWhileItsLookupsRun)
{
    build(Fixtures::DomainDnsServers::unbound);
    root->domains().get(Norvander::Dns::Hostname("two.dom.test"), false);
    EXPECT_EQ(root->dns()->active(), 1u);
    EXPECT_EQ(root->domains().cleanup(10), 0u) << "a running job keeps the domain, whatever else uses it";

    // a domain that goes mid-lookup: its answers are counted when they come and dropped
    auto gone = std::make_unique<Status::Domain>(root.get(), Norvander::Dns::Hostname("two.dom.test"), false);
    EXPECT_EQ(root->dns()->active(), 2u);
    gone.reset();
    until([&] { return root->dns()->active() == 0; });
    EXPECT_EQ(root->dns()->started().read(Settings::now), root->dns()->completed().read(Settings::now));
    EXPECT_EQ(root->domains().get(Norvander::Dns::Hostname("two.dom.test"), false).ips().size(), 4u);
}

// An address literal names its mail server itself: the domain joins a group of that one address at once, and the
// name server is never asked, neither now nor when the domain would resolve again.
TEST_F(DomainsTest, AnAddressLiteralIsItsOwnDestination)
{
    build(Fixtures::DomainDnsServers::scripted);
    struct Case
    {
        const char *name;
        const char *address; // null: no address of the family the literal says
    };
    const Case cases[] = {
        {"[192.0.2.9]", "192.0.2.9"},
        {"[IPv6:2001:db8::9]", "2001:db8::9"},
        {"[ipv6:0:0:0:0:0:0:0:2]", "::2"},
        {"[IPv6:127.0.0.9]", nullptr},
        {"[::1]", nullptr},
        // this host without the loopback switch: refused
        {"[127.0.0.9]", nullptr},
        {"[IPv6:::1]", nullptr},
    };
    // the root's own lookups (the names of its sending addresses) are not the domains'; a remote IP asks for its
    // reverse name, as every one does
    const auto before = root->dns()->started().read(Settings::now);
    for (const Case &c : cases)
    {
        Status::Domain &domain = root->domains().get(Norvander::Dns::Hostname(c.name), false);
        EXPECT_TRUE(domain.literal()) << c.name;
        EXPECT_FALSE(domain.overridden()) << c.name;
        // The loop has not run since the domain was requested: the group is in place at once and
        // no job was ever started.
        EXPECT_EQ(domain.job(), nullptr) << c.name;
        ASSERT_NE(domain.group(), nullptr) << c.name;
        const auto &ips = domain.group()->identity().ips;
        if (c.address == nullptr)
        {
            // no address of the family it says: no destination, and no name to look up either
            EXPECT_EQ(ips.size(), 0u) << c.name;
            EXPECT_EQ(domain.group()->error(), Norvander::Dns::Error::NoData) << c.name;
            bool loopback = std::string(c.name).find("127") == 1 || std::string(c.name) == "[IPv6:::1]";
            EXPECT_EQ(domain.refusal(),
                      loopback ? Status::Destination::Refusal::itself : Status::Destination::Refusal::none)
                << c.name;
        }
        else
        {
            ASSERT_EQ(ips.size(), 1u) << c.name;
            EXPECT_EQ(std::string(DNS::Printable(ips.begin()->address).data()), c.address) << c.name;
        }
        // Plays the end of the waiting time, at which an ordinary domain would resolve again.
        domain.onExpired();
        EXPECT_EQ(domain.job(), nullptr) << c.name << ": never resolved again";
    }
    EXPECT_LE(root->dns()->started().read(Settings::now) - before, 3u) << "no more than the three reverse names";
    until([&] { return root->dns()->active() == 0; });
}

TEST_F(DomainsTest, UnusedDomainsGoAfterNinetySeconds)
{
    build(Fixtures::DomainDnsServers::unbound);
    root->domains().get(Norvander::Dns::Hostname("own.dom.test"), false);
    root->domains().get(Norvander::Dns::Hostname("smart.dom.test"), false).markNamed();
    root->domains().get(Norvander::Dns::Hostname("two.dom.test"), false);
    // A running job keeps a domain, so all lookups must be over before the cleanups below can show
    // the effect of age alone.
    until([&] { return root->dns()->active() == 0; });
    EXPECT_EQ(root->dns()->started().read(Settings::now), root->dns()->completed().read(Settings::now));
    EXPECT_EQ(root->domains().cleanup(10), 0u) << "added just now";
    // Moves the loop's clock just past the ninety seconds instead of waiting for them.
    loop.at(double(Settings::now) + 91);
    // Two of the three domains are now due. This step takes one and the next the other, which
    // leaves smart.dom.test, the one marked as named.
    EXPECT_EQ(root->domains().cleanup(1), 1u) << "a step visits at most its maximum";
    EXPECT_EQ(root->domains().cleanup(10), 1u);
    EXPECT_EQ(root->domains().size(), 1u) << "named by a setting";
}

} // namespace
