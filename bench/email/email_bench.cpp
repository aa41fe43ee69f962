// Outgoing messages built from typical outbox records of 1 KB and 30 KB (inline
// MIME, a DKIM key, a DSN request, source addresses and two earlier results),
// beside parsing the same JSON alone, which every construction must do first.
// Personalising a message with six templates (From, Subject, To,
// List-Unsubscribe, HTML, text), beside compiling and rendering the six texts
// with the template language alone and beside parsing the MIME text alone.
#include "config/helpers.h"

#include "email/message.h"
#include "email/personalized.h"
#include "email/quiethandler.h"
#include "email/variables.h"
#include "foundation/json/value.h"
#include "mime/object.h"
#include "tessarin/buffer.h"
#include "tessarin/template.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

using Handler = EmailTest::QuietHandler;

// Pads the mail body with whole 44-byte lines until the record has at least `size` bytes, so it
// can end up to 43 bytes above that. The doubled backslashes put the JSON escapes \r\n into the
// text, since a JSON string can't hold a raw line break.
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
    // Closes the mime string and the object that the head opened; its length is part of the loop's
    // sum.
    std::string tail = R"("})";
    std::string body;
    while (head.size() + body.size() + tail.size() < size)
        body += "Lorem ipsum dolor sit amet, consectetur.\\r\\n";
    return head + body + tail;
}

struct Setup
{
    // Members are initialised in the order they are declared, not in the order of this list:
    // `build` must stay declared before `config`, which is made by calling it.
    Setup() : config(build()), one(record(1024)), thirty(record(30 * 1024)) {}
    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::string one, thirty;
    Handler handler;
};

// Made on the first call and then shared by the benchmarks. They call it before their loops, so
// building the configuration and the records is not timed.
Setup &setup()
{
    static Setup made;
    return made;
}

const std::string &text(const benchmark::State &state)
{
    // An argument of 1 selects the 1 KB record and any other value the 30 KB one, so a further
    // size needs a case here as well as an Arg below.
    return state.range(0) == 1 ? setup().one : setup().thirty;
}

// The baseline for BM_ParseAndConstruct: the same text and the same parse call, so the difference
// between the two is the cost of constructing the message.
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
    // A fixed time instead of the clock: 2024-01-02 03:04:05 UTC, half an hour after the record's
    // second attempt and a day before its maxdelivertime. The record thus stands in the same
    // relation to `now` whenever the benchmark runs.
    double now = 1704164645.0;
    for (auto _ : state)
    {
        // Every message gets a freshly parsed value, so the parse belongs inside the loop and its
        // time is part of the result.
        auto message = std::make_shared<Email::Message>(&made.handler, made.config->rabbit(), made.config->email(), now,
                                                        Norvander::JSON::parse(source.c_str(), source.size()), 1, 0);
        benchmark::DoNotOptimize(message.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

/// A newsletter: 1 KB of text, 3 KB of HTML, a handful of variables in each of the six templates.
std::string newsletter()
{
    std::string text, html;
    while (text.size() < 1024)
        text += "Dear {$name}, this week at {$company}: the new offers for {$city}.\r\n";
    while (html.size() < 3072)
        html += "<p style=\"margin:0\">Dear <b>{$name}</b>, this week at {$company}: offers for {$city}.</p>\r\n";
    // Both filled parts end in a line break, which the boundary lines after them rely on: a MIME
    // delimiter must begin at the start of a line.
    return "From: {$company} <news@example.org>\r\n"
           "To: {$name} <{$recipient}>\r\n"
           "Subject: {$name}, this week at {$company}\r\n"
           "List-Unsubscribe: <https://example.org/u/{$id}>\r\n"
           "Message-ID: <n@example.org>\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/alternative; boundary=\"b\"\r\n"
           "\r\n"
           "--b\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "\r\n" +
           text +
           "--b\r\n"
           "Content-Type: text/html; charset=utf-8\r\n"
           "\r\n" +
           html + "--b--\r\n";
}

struct Newsletter
{
    // The constructor's body reads `mime`, and the message is built with the handler and
    // configuration of setup(). Because setup() finishes first, its static object is destroyed
    // after this one, so the message goes before the things it was given.
    Newsletter()
        : mime(newsletter()),
          message(std::make_shared<Email::Message>(
              &setup().handler, setup().config->rabbit(), setup().config->email(), 1704164645.0,
              Norvander::JSON::parse(R"({"envelope": "bounces@example.org", "recipient": "ann@example.net",
                                         "data": {"name": "Ann", "company": "Example", "city": "Utrecht",
                                                  "id": 7781}})"),
              1, 0))
    {
        // the six texts as the personalisation finds them
        Email::Personalized parsed(mime.data(), mime.size());
        // No message has been applied to `parsed`, so the texts still have their placeholders.
        // They are stored as strings of their own because `parsed` ends with this constructor.
        const auto &header = parsed.object()->header;
        for (const char *name : {"from", "to", "list-unsubscribe"})
            texts.push_back(header.get(name).string());
        texts.push_back(parsed.subject());
        texts.emplace_back(parsed.html());
        texts.emplace_back(parsed.text());
    }
    std::string mime;
    std::shared_ptr<Email::Message> message;
    std::vector<std::string> texts;
};

Newsletter &newsletterSetup()
{
    static Newsletter made;
    return made;
}

void BM_Personalize(benchmark::State &state)
{
    auto &made = newsletterSetup();
    for (auto _ : state)
    {
        // Parsed again in each pass, so that initialize() always starts from unfilled templates.
        // The result therefore includes the parse that BM_ParseMimeAlone measures.
        Email::Personalized mime(made.mime.data(), made.mime.size());
        mime.initialize(made.message);
        benchmark::DoNotOptimize(mime.html());
    }
}

void BM_TemplatesAlone(benchmark::State &state)
{
    auto &made = newsletterSetup();
    for (auto _ : state)
    {
        // One set of variables per pass, shared by the six texts, as they all belong to one
        // message.
        Email::Variables variables(made.message.get());
        for (const auto &text : made.texts)
        {
            // Compiled inside the loop on purpose: the templates are part of the message text, so
            // personalising can't start from compiled ones either.
            const Tessarin::Template compiled(Tessarin::Buffer(text, 1));
            auto result = compiled.process(variables, compiled.encoding());
            benchmark::DoNotOptimize(result.data());
        }
    }
}

void BM_ParseMimeAlone(benchmark::State &state)
{
    auto &made = newsletterSetup();
    for (auto _ : state)
    {
        Norvander::Mime::Object object(made.mime.data(), made.mime.size());
        // Passing the object's address makes it visible outside the loop, so the compiler can't
        // leave out the parse.
        benchmark::DoNotOptimize(&object);
    }
}

} // namespace

// microseconds per message, side by side
BENCHMARK(BM_Personalize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TemplatesAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseMimeAlone)->Unit(benchmark::kMicrosecond);

// the argument: the record's size in KB
BENCHMARK(BM_Parse)->Arg(1)->Arg(30);
BENCHMARK(BM_ParseAndConstruct)->Arg(1)->Arg(30);

BENCHMARK_MAIN();
