#pragma once
// One sending MTA towards one remote IP on a fake clock, with the root over a small settings database, connections
// of the pipe double, and a destination domain group of one.test whose lookups fail at once.
#include "email/message.h"
#include "email/smarthost.h"
#include "identifier/expirabledomain.h"
#include "rabbitmq/hub.h"
#include "status/base/deliverable.h"
#include "status/base/tags.h"
#include "status/clock.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/doubles/journal.h"
#include "status/doubles/pipe.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtaip.h"
#include "status/outcomes.h"
#include "status/pools/pool.h"
#include "status/quiet.h"
#include "status/root/root.h"
#include "status/settings.h"
#include "threads/connections.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tests
{

constexpr double now = double(Settings::now);
inline const Norvander::Dns::IpAddress local("192.0.2.10", false);
inline const Norvander::Dns::IpAddress remote("198.51.100.25", false);

inline Status::Tags tags(const char *tag)
{
    return Status::Tags(Norvander::JSON::parse((std::string("[\"") + tag + "\"]").c_str()));
}

class MtaIpTest : public testing::Test
{
protected:
    void SetUp() override { build({}); }

    void TearDown() override { teardown(); }

    /// The lookups in flight end (the destination's fails: nothing listens where it asks).
    void settle()
    {
        double deadline = ev_time() + 5;
        while (root != nullptr && root->dns()->active() > 0 && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
        loop.at(now);
    }

    void release()
    {
        Doubles::destroyPipes();
        pair.reset();
        if (mta != nullptr && destination != nullptr) mta->pool()->domaingroups().map().erase(destination.get());
        // the paused test of the pair makes the pool's pair with the remote IP, which must go before the IP
        if (mta != nullptr && ip != nullptr) mta->pool()->ips().map().erase(ip.get());
        ip.reset();
        mta.reset();
        settle();
        // the messages still queued for the group point to the domain
        if (destination != nullptr) destination->queue().release(false);
        domain.reset();
        destination.reset();
    }

    void teardown()
    {
        release();
        root.reset();
        connections.reset();
        hub.reset();
    }

    void build(const std::vector<std::string> &extra, Norvander::Dns::Error state = Norvander::Dns::Error(0))
    {
        release();
        // The rows of a table with the same options share one root and its settings.
        if (root == nullptr || extra != options)
        {
            teardown();
            options = extra;
            auto &made = databases[extra];
            // Destinations resolve against an address where nothing listens, and give up soon.
            std::vector<std::string> arguments = {"--dns-nameserver=127.0.57.4", "--dns-timeout=0.05"};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            if (made == nullptr) made = std::make_unique<Settings>(arguments);
            settings = made.get();
            hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *settings->config);
            connections = std::make_unique<Smtp::Connections>(&loop, settings->config->smtp(), &quiet);
            root = std::make_unique<Status::Root>(&loop, hub.get(), connections.get(), *settings->config,
                                                  settings->snapshot(), nullptr, nullptr);
            Tests::unmachined(*root, loop);
        }
        Doubles::journal().clear();
        loop.at(now);
        std::shared_ptr<Status::MtaInfo> info;
        if (static_cast<int>(state) == 0)
            info = std::make_shared<Status::MtaInfo>(local, Norvander::Dns::Hostname("mta.one.test", false), false);
        else
            info = std::make_shared<Status::MtaInfo>(local, state);
        mta = std::make_unique<Status::Mta>(root.get(), local, info, nullptr);
        ip = std::make_unique<Status::Ip>(root.get(), remote);
        pair = std::make_unique<Status::MtaIp>(root.get(), mta.get(), ip.get());
    }

    Email::Smarthost smarthost(const char *json = "null")
    {
        return Email::Smarthost(Norvander::JSON::parse(json), settings->config->email());
    }

    /// A message to one.test, which is not resolved: the pair's connections are opened for that name.
    Email::Deliverable deliverable(const char *security = "opportunistic", const char *tag = "a")
    {
        if (domain == nullptr)
            domain = std::make_unique<Status::Domain>(root.get(), Norvander::Dns::Hostname("one.test", false), false);
        std::string record =
            std::string(R"({"recipient": "a@one.test", "tags": [")") + tag + R"("], "security": ")" + security + "\"}";
        auto message =
            std::make_shared<Email::Message>(&outcomes, settings->config->rabbit(), settings->config->email(), now,
                                             Norvander::JSON::parse(record.c_str()), ++serial, 0);
        return Email::Deliverable(message, domain.get());
    }

    /// The MTA's pair towards the domain group of one.test, joined to the pair with the remote IP.
    Status::MtaDomainGroup *group()
    {
        if (destination == nullptr)
            destination = std::make_unique<Status::DomainGroup>(root.get(), Norvander::Dns::Hostname("one.test"),
                                                                Identifier::ExpirableDomain(), nullptr);
        Status::MtaDomainGroup *made = mta->domaingroup(destination.get(), true);
        if (pair->groups().empty()) pair->add(made);
        return made;
    }

    /// The destination domain joins the domain group, once its own lookup failed (a failure later would move it
    /// to the failure group, which the doubles do not make).
    void join()
    {
        settle();
        domain->install(destination.get());
    }

    static Capacity::Setting &setting(Status::MtaDomainGroup *group)
    {
        return const_cast<Capacity::Setting &>(group->capacity());
    }

    /// A connection of the pair in that state and at that time.
    Status::Pipe *pipe(Status::Pipe::Status state, double time, const char *tag = "a")
    {
        auto *made = new Status::Pipe(root.get(), mta->info(), pair.get(), time,
                                      Norvander::Dns::Hostname("mx.one.test", false), smarthost(), nullptr, tags(tag));
        Doubles::facts(made).state = state;
        pair->pipes().add(made);
        return made;
    }

    Tests::Clock loop{now};
    Tests::QuietConnections quiet;
    RabbitMQTest::Application application;
    std::map<std::vector<std::string>, std::unique_ptr<Settings>> databases;
    Settings *settings = nullptr;
    std::vector<std::string> options;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    std::unique_ptr<Smtp::Connections> connections;
    std::unique_ptr<Status::Root> root;
    std::unique_ptr<Status::Mta> mta;
    std::unique_ptr<Status::Ip> ip;
    std::unique_ptr<Status::MtaIp> pair;
    Tests::Outcomes outcomes;
    unsigned long serial = 0;
    std::unique_ptr<Status::Domain> domain;
    std::unique_ptr<Status::DomainGroup> destination;
};

} // namespace Tests
