// Outgoing messages built from typical outbox records of 1 KB and 30 KB (inline
// MIME, a DKIM key, a DSN request, source addresses and two earlier results),
// beside parsing the same JSON alone, which every construction must do first.
#include "config/helpers.h"

#include "email/handler.h"
#include "email/message.h"
#include "foundation/json/value.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

class Handler : public Email::Handler
{
public:
    virtual ~Handler() = default;
    void ack(unsigned long) override {}
    void reject(unsigned long) override {}
    int type() const override { return 0; }
    void onJob(Threads::Worker *) override {}
    void toOutbox(const std::shared_ptr<Email::Message> &, bool, long) override {}
    void toDeliveryStatusNotifications(const char *, const Norvander::JSON::Value &) override {}
    void toFailures(const std::shared_ptr<Email::Message> &) override {}
    void toSuccess(const std::shared_ptr<Email::Message> &) override {}
};

std::string record(size_t size)
{
    std::string head =
        R"({"envelope":"bounces+7781@news.example.org","recipient":"reader@example.net",)"
        R"("ips":["192.0.2.10","192.0.2.11","2001:db8::10"],)"
        R"("dsn":{"notify":"FAILURE,DELAY","ret":"HDRS","envid":"7781-1"},)"
        R"("dkim":{"domain":"news.example.org","selector":"s2024","key":"MIIEvQIBADANBgkqhkiG9w0BAQEFAASC"},)"
        R"("tags":["newsletter","weekly"],"maxdelivertime":"2024-01-03 03:04:05",)"
        R"("results":[{"attempt":1,"time":"2024-01-02 02:00:00","from":"192.0.2.10","to":"198.51.100.25",)"
        R"("state":"rcptto","result":"error","code":451,"status":"4.7.1","description":"try later"},)"
        R"({"attempt":2,"time":"2024-01-02 02:30:00","from":"192.0.2.11","to":"198.51.100.26",)"
        R"("state":"rcptto","result":"error","code":451,"status":"4.7.1","description":"try later"}],)"
        R"("mime":"From: News <news@example.org>\r\nTo: reader@example.net\r\nSubject: This week\r\n\r\n)";
    std::string tail = R"("})";
    std::string body;
    while (head.size() + body.size() + tail.size() < size)
        body += "Lorem ipsum dolor sit amet, consectetur.\\r\\n";
    return head + body + tail;
}

struct Setup
{
    Setup() : config(build()), one(record(1024)), thirty(record(30 * 1024)) {}
    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::string one, thirty;
    Handler handler;
};

Setup &setup()
{
    static Setup made;
    return made;
}

const std::string &text(const benchmark::State &state)
{
    return state.range(0) == 1 ? setup().one : setup().thirty;
}

void BM_Parse(benchmark::State &state)
{
    const auto &source = text(state);
    for (auto _ : state)
    {
        auto value = Norvander::JSON::parse(source.c_str(), source.size());
        benchmark::DoNotOptimize(value.object());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

void BM_ParseAndConstruct(benchmark::State &state)
{
    auto &made = setup();
    const auto &source = text(state);
    double now = 1704164645.0;
    for (auto _ : state)
    {
        auto message = std::make_shared<Email::Message>(&made.handler, made.config->rabbit(), made.config->email(), now,
                                                        Norvander::JSON::parse(source.c_str(), source.size()), 1, 0);
        benchmark::DoNotOptimize(message.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

} // namespace

// the argument: the record's size in KB
BENCHMARK(BM_Parse)->Arg(1)->Arg(30);
BENCHMARK(BM_ParseAndConstruct)->Arg(1)->Arg(30);

BENCHMARK_MAIN();
