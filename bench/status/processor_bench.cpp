// The routing decision of one message over the default pool's 100 sending MTAs, a third of them paused, towards a
// domain group of 4 remote IPs of one priority, each MTA x remote IP with 2 busy connections and no room for a new
// one: the decision visits every candidate and the message stays, so it can be asked again and again. Beside it a
// loop that visits the same 400 candidates once, reading their connections (the floor). Allocations are counted per
// decision.
#include "common/allocations.h"
#include "config/localips.h"
#include "email/message.h"
#include "identifier/expirabledomain.h"
#include "rabbitmq/hub.h"
#include "status/base/deliverable.h"
#include "status/clock.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/domains/ip.h"
#include "status/domains/ips.h"
#include "status/doubles/pipe.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/mtas.h"
#include "status/outcomes.h"
#include "status/root/processor.h"
#include "status/root/root.h"
#include "status/root/score.h"
#include "status/settings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;
using State = Status::Pipe::Status;

std::string local(int n)
{
    return "192.0.2." + std::to_string(n);
}

/// The tree once per run: every pair of an unpaused MTA with a remote IP holds two delivering connections, and
/// "ip_maxconnections" 2 lets none open another.
class Tree
{
public:
    Tree()
    {
        settings.capacity(1, 0, {{"ip_maxconnections", "2"}});
        settings.exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values "
                      "(1, -1, '', 'bench.test', 1)");
        settings.exec("insert into dns (id, hostname, ip) values (1, 'bench.test', '198.51.100.250')");
        for (int n = 1; n <= 100; ++n)
        {
            settings.name(local(n), "mta.bench.test");
            if (n % 3 == 0) settings.pause(n, 7, "", local(n));
        }
        root = std::make_unique<Status::Root>(&loop, &hub, nullptr, *settings.config, settings.snapshot(), nullptr,
                                              nullptr);
        Tests::unmachined(*root, loop);
        LocalIps ips = Tests::none();
        for (int n = 1; n <= 100; ++n)
            ips.insert(IpAddress(local(n).c_str()));
        root->mtas().refresh(ips);
        Identifier::Ips remotes;
        for (int n = 1; n <= 4; ++n)
            remotes.update(Hostname("mx.bench.test"), IpAddress(("198.51.100." + std::to_string(n)).c_str()), 10, 0,
                           3600, loop.now());
        domain = &root->domains().get(Hostname("bench.test"), false);
        group = root->domaingroups().get(Hostname("bench.test"), Identifier::MX(), remotes);
        domain->install(group);
        for (int n = 1; n <= 100; ++n)
        {
            Status::Mta *mta = root->mtas().get(IpAddress(local(n).c_str()));
            if (mta == nullptr) throw std::runtime_error("no MTA " + local(n));
            Status::MtaDomainGroup *pair = mta->domaingroup(group, true);
            for (const auto &[priority, mtaip] : pair->ips())
            {
                candidates.push_back(mtaip);
                for (int i = 0; i < 2; ++i)
                {
                    auto *pipe = new Status::Pipe(root.get(), mta->info(), mtaip, loop.now(), Hostname("mx.bench.test"),
                                                  Email::Smarthost(Norvander::JSON::Value(), settings.config->email()),
                                                  pair, Status::Tags());
                    auto &facts = Doubles::facts(pipe);
                    facts.state = State::delivering;
                    facts.handed = 1;
                    mtaip->pipes().add(pipe);
                }
            }
        }
        auto message =
            std::make_shared<Email::Message>(&outcomes, settings.config->rabbit(), settings.config->email(), loop.now(),
                                             Norvander::JSON::parse(R"({"recipient":"a@bench.test"})"), 1, 0);
        deliverable = Email::Deliverable(message, domain);
    }

    ~Tree()
    {
        for (Status::MtaIp *mtaip : candidates)
            mtaip->pipes().close([](const Status::Pipe *) { return true; });
        Doubles::destroyPipes();
        deliverable = Email::Deliverable();
        root.reset();
    }

    Tests::Clock loop{double(Tests::Settings::now)};
    Tests::Settings settings;
    RabbitMQTest::Application application;
    RabbitMQTest::Hub hub{&loop, &application, nullptr, *settings.config};
    Tests::Outcomes outcomes;
    std::unique_ptr<Status::Root> root;
    Status::Domain *domain = nullptr;
    Status::DomainGroup *group = nullptr;
    std::vector<Status::MtaIp *> candidates;
    Email::Deliverable deliverable;
};

void Decision(benchmark::State &state)
{
    Tree tree;
    {
        Status::Processor probe(tree.root.get(), tree.deliverable, Status::Greylisted());
        if (probe.successful()) state.SkipWithError("the message did not stay");
    }
    size_t before = Bench::allocations.load();
    for (auto _ : state)
    {
        Status::Processor processor(tree.root.get(), tree.deliverable, Status::Greylisted());
        benchmark::DoNotOptimize(processor.successful());
    }
    state.counters["allocations/decision"] =
        double(Bench::allocations.load() - before) / double(std::max<int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

/// The floor: the 400 candidates once, each with its paused test and the state, the messages handed over and the
/// queue of its two connections.
void Candidates(benchmark::State &state)
{
    Tree tree;
    std::vector<char> paused;
    for (Status::MtaIp *mtaip : tree.candidates)
        paused.push_back(tree.root->mtas().get(mtaip->from())->parking(Status::Tags()) != nullptr);
    for (auto _ : state)
    {
        uint64_t free = 0;
        for (size_t i = 0; i < tree.candidates.size(); ++i)
        {
            if (paused[i]) continue;
            for (const Status::Pipe *pipe : tree.candidates[i]->pipes().pipes())
                if (pipe->state() != State::idle) free += 1 - std::min<uint64_t>(1, pipe->handed()) + pipe->queue();
        }
        benchmark::DoNotOptimize(free);
    }
    state.SetItemsProcessed(state.iterations());
}

/// What of the decision is the frozen figures of the pairs: one `CachedSender` per pair of an unpaused MTA.
void Figures(benchmark::State &state)
{
    Tree tree;
    std::vector<const Status::MtaDomainGroup *> pairs;
    for (size_t i = 0; i < tree.candidates.size(); i += 4)
    {
        Status::Mta *mta = tree.candidates[i]->mta();
        if (mta->parking(Status::Tags()) == nullptr) pairs.push_back(mta->domaingroup(tree.group, true));
    }
    for (auto _ : state)
        for (const Status::MtaDomainGroup *pair : pairs)
        {
            Status::CachedSender sender(*pair);
            benchmark::DoNotOptimize(sender.mayConnect());
        }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Decision)->Unit(benchmark::kMicrosecond);
BENCHMARK(Figures)->Unit(benchmark::kMicrosecond);
BENCHMARK(Candidates)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
