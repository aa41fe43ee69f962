// Key selection of the settings on one worker: a cached From domain's keys attached and signed in object(), per
// second, 2 KB message, one RSA-2048 key, beside the RSA-2048 sign rate of `openssl speed -seconds 3 rsa2048`; and
// the first search of a domain over 1,000 patterns.
#include "dkim/cache.h"
#include "dkim/settings.h"
#include "mail/message.h"
#include "mime/object.h"
#include "openssl/publickey.h"
#include "speed.h"
#include "sql/connection.h"
#include "sql/dsn.h"
#include "sql/statement.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace Norvander;

namespace
{

/// A settings database in a temporary SQLite file with one enforced RSA-2048 key of example.org and `patterns`
/// further patterns of that key, none of which matches "nomatch.example.net".
std::unique_ptr<Sql::Connection> database(int patterns)
{
    static const std::string dir = []
    {
        char name[] = "/tmp/kestrom-dkimbench-XXXXXX";
        return std::string(mkdtemp(name));
    }();
    std::string file = dir + "/settings" + std::to_string(patterns) + ".sqlite";
    unlink(file.c_str());
    auto db = std::make_unique<Sql::Connection>(Sql::Dsn("sqlite://" + file));
    auto exec = [&db](const std::string &text)
    {
        if (!Sql::Statement(db.get(), text).execute()) throw std::runtime_error(text);
    };
    exec("create table dkim_keys (id integer, domain text, selector text, privatekey text, headers text, expire "
         "integer, enforce integer, dkim integer, arc integer, oversign integer, priority integer, report integer, "
         "algorithm text, canonicalization text, enabled integer)");
    exec("create table dkim_patterns (id integer, key_id integer, sign text, type text)");
    OpenSSL::PrivateKey key(2048);
    Sql::Statement insert(db.get(), "insert into dkim_keys values (1, 'example.org', 'sel', ?, '', 0, 1, 1, 0, 0, "
                                    "0, 0, 'rsa-sha256', 'relaxed/relaxed', 1)");
    insert << key.pem();
    if (!insert.execute()) throw std::runtime_error("insert key");
    exec("begin");
    const char *kinds[] = {"exact", "regex", "fnmatch", "substr"};
    for (int i = 0; i < patterns; ++i)
    {
        std::string n = std::to_string(i), kind = kinds[i % 4];
        std::string sign = kind == "regex"     ? "^mail" + n + "\\.(example|sample)\\.com$"
                           : kind == "fnmatch" ? "*.host" + n + ".example.com"
                                               : "domain" + n + ".example.com";
        exec("insert into dkim_patterns values (" + n + ", 1, '" + sign + "', '" + kind + "')");
    }
    exec("commit");
    return db;
}

std::string message()
{
    std::string text = "From: Alice <alice@example.org>\r\nTo: bob@example.net\r\nSubject: a 2 KB message\r\n"
                       "Message-ID: <bench@example.org>\r\nContent-Type: text/plain\r\n\r\n";
    while (text.size() < 2048)
        text += "The quick brown fox jumps over the lazy dog, again and again and again.\r\n";
    return text;
}

/// Attaches the cached domain's key to a fresh 2 KB message per iteration; with `sign`, object() signs it too.
void attach(benchmark::State &state, bool sign)
{
    auto db = database(0);
    auto settings = std::make_shared<const DKIM::Settings>(*db, nullptr);
    DKIM::Cache cache;
    cache = settings.get();
    const std::string original = message();
    for (auto _ : state)
    {
        std::string text = original;
        Mime::Object tree(text.data(), text.size());
        Mail::Message mail(&tree);
        if (!cache.applyto(&mail, "mta.example.org")) state.SkipWithError("no key applied");
        if (sign) benchmark::DoNotOptimize(mail.object());
    }
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void ApplyAndSign(benchmark::State &state)
{
    attach(state, true);
}

/// The attaching alone, to tell its share from the signing's.
void Apply(benchmark::State &state)
{
    attach(state, false);
}

void FirstSearch(benchmark::State &state)
{
    auto db = database(static_cast<int>(state.range(0)));
    auto settings = std::make_shared<const DKIM::Settings>(*db, nullptr);
    Dns::Hostname domain("nomatch.example.net", false);
    for (auto _ : state)
    {
        bool found = settings->search(
            domain, [](const DKIM::Key &) {}, true);
        benchmark::DoNotOptimize(found);
    }
}

/// The RSA-2048 private-key operations alone, as `openssl speed` measures them on this machine.
void OpensslSpeed(benchmark::State &state)
{
    double signs = 0;
    for (auto _ : state)
        signs = DkimBench::opensslRsa2048(3).first;
    if (signs == 0) state.SkipWithError("openssl speed did not run");
    state.counters["signs/s"] = signs;
}

} // namespace

BENCHMARK(ApplyAndSign)->Unit(benchmark::kMicrosecond);
BENCHMARK(Apply)->Unit(benchmark::kMicrosecond);
BENCHMARK(FirstSearch)->Arg(1000)->ArgName("patterns")->Unit(benchmark::kMicrosecond);
BENCHMARK(OpensslSpeed)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
