// The suppression check of one message against 100,000 suppressions: the walk in
// row order that stops at the first match, against the group's index by domain.
// Both answer every recipient with the same row (checked before measuring).
#include "dns/hostname.h"
#include "local/suppressions.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

constexpr int suppressions = 100000;
constexpr int recipients = 4096;

struct Recipient
{
    Norvander::Dns::Hostname domain;
    std::string local;
};

struct Data
{
    // Held by pointer because it can only be built once the table is filled, inside the
    // connection's scope, and has to outlive that scope.
    std::unique_ptr<Local::Suppressions> group;
    std::vector<Recipient> recipients;
};

void run(Norvander::Sql::Connection &db, const std::string &text)
{
    Norvander::Sql::Rows rows(&db, text);
}

// Half whole domains, half addresses spread over 1,000 domains; the recipients hit
// domains, addresses and nothing in equal parts, in random order.
Data &data()
{
    // Built on the first call and then shared, so the check and both benchmarks work on the same
    // rows and recipients.
    static Data data = []
    {
        char path[] = "/tmp/kestrom-local-bench-XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        // Only the unique name is needed; SQLite opens the empty file as a new database.
        close(fd);
        Data made;
        {
            Norvander::Sql::Connection db{Norvander::Sql::Dsn(std::string("sqlite://") + path)};
            run(db, "create table suppressions (id integer primary key, value varchar(255), code integer, "
                    "extended varchar(10), description varchar(255), enabled integer)");
            // One transaction around all inserts, as SQLite would otherwise commit each of the
            // 100,000 rows on its own.
            run(db, "begin");
            for (int i = 0; i < suppressions; ++i)
            {
                std::string value = i % 2 ? "user" + std::to_string(i) + "@Mail" + std::to_string(i % 1000) + ".example"
                                          : "domain" + std::to_string(i) + ".example";
                Norvander::Sql::Statement insert(&db, "insert into suppressions (value, code, extended, description, "
                                                      "enabled) values (?, 550, '5.7.1', 'suppressed', 1)");
                insert << value;
                if (!insert.execute()) throw std::runtime_error("insert failed");
            }
            run(db, "commit");
            made.group = std::make_unique<Local::Suppressions>(&db);
        }
        // The inner scope has closed the connection by now, so the file can go; the group is used
        // without it from here on.
        unlink(path);
        // A fixed seed, so every run measures the same recipients.
        std::mt19937 random(7);
        for (int i = 0; i < recipients; ++i)
        {
            int n = static_cast<int>(random() % suppressions);
            switch (i % 3)
            {
            case 0:
                // Clearing the lowest bit gives an even number, which has a domain row: n = 12345
                // asks for DOMAIN12344.example. The case differs from the row's on purpose of the
                // lookup, which has to ignore it to hit.
                made.recipients.push_back(
                    {Norvander::Dns::Hostname(("DOMAIN" + std::to_string(n & ~1) + ".example").c_str()), "anyone"});
                break;
            case 1:
                // Setting the lowest bit gives an odd number, which has an address row: n = 12344
                // becomes user12345 at mail345.example. The result stays below 100,000 because
                // that count is even.
                made.recipients.push_back(
                    {Norvander::Dns::Hostname(("mail" + std::to_string((n | 1) % 1000) + ".example").c_str()),
                     "user" + std::to_string(n | 1)});
                break;
            default:
                // No row has such a domain, so the walk passes every row before it gives up.
                made.recipients.push_back(
                    {Norvander::Dns::Hostname(("other" + std::to_string(n) + ".example").c_str()), "user"});
                break;
            }
        }
        return made;
    }();
    return data;
}

const Local::Suppression *walk(const Local::Suppressions &group, const Recipient &recipient)
{
    for (const auto &suppression : group.suppressions())
        if (suppression.match(recipient.domain, recipient.local.data(), recipient.local.size())) return &suppression;
    return nullptr;
}

// Compares addresses, so both ways must return the very same element, or both null. The step of 8
// shares no factor with the 3 kinds of recipient, so the sample takes in all of them: i = 0, 8, 16
// are kinds 0, 2, 1.
void check()
{
    auto &d = data();
    // a sample: each walk takes milliseconds
    for (size_t i = 0; i < d.recipients.size(); i += 8)
        if (const auto &recipient = d.recipients[i];
            walk(*d.group, recipient) !=
            d.group->find(recipient.domain, recipient.local.data(), recipient.local.size()))
            throw std::runtime_error("the index and the walk disagree");
}

void BM_SuppressionWalk(benchmark::State &state)
{
    // Fetched before the loop to keep any building of the data out of the timing.
    auto &d = data();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(walk(*d.group, d.recipients[i++ % d.recipients.size()]));
}

void BM_SuppressionIndex(benchmark::State &state)
{
    auto &d = data();
    size_t i = 0;
    for (auto _ : state)
    {
        const auto &recipient = d.recipients[i++ % d.recipients.size()];
        benchmark::DoNotOptimize(d.group->find(recipient.domain, recipient.local.data(), recipient.local.size()));
    }
}

BENCHMARK(BM_SuppressionWalk);
BENCHMARK(BM_SuppressionIndex);

} // namespace

int main(int argc, char **argv)
{
    // Runs first, so a disagreement ends the program before anything is measured.
    check();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
