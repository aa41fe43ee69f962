/*
 * The HTTP client against real peers on loopback: a private nginx (plain, TLS
 * with a test CA, a wrong host name and a self-signed certificate), the test
 * proxies, and a scripted server for the responses nginx does not give.
 */
#include "browse/context.h"
#include "browse/downloader.h"
#include "browse/file.h"
#include "browse/header.h"
#include "browse/httpconnection.h"
#include "browse/postdata.h"
#include "browse/url.h"
#include "dns/resolver/config.h"
#include "dns/resolver/context.h"
#include "dns/resolver/libev.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"

#include "../fixtures/httpscripted.h"
#include "../fixtures/nginxservers.h"
#include "../fixtures/proxyservers.h"

#include <gtest/gtest.h>

#include <ev.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvander;
using namespace Norvander::Browse;
using Fixtures::NginxServers;

namespace
{

/// Where the scripted server of the binary listens.
struct Scripted
{
    static constexpr const char *base = "http://127.0.0.73:8090";
    static void ensure() { Fixtures::HttpScripted::ensure("127.0.0.73", 8090); }
};

/// What a downloader was told.
struct Result : public Downloader
{
    bool done = false;
    int status = -1;
    std::string message;
    File file;
    std::function<void()> then;

    void onDownloaded(const File &downloaded) override
    {
        done = true;
        status = static_cast<int>(downloaded.code());
        file = downloaded;
        if (then) then();
    }
    void onFailed(int code, const char *text) override
    {
        done = true;
        status = code;
        message = text;
        if (then) then();
    }
    std::string body() const { return file.valid() ? std::string(file.body(), file.size()) : ""; }
};

/// A caller of connect(): sends one request and records what happens.
struct Probe : public Handler
{
    std::string method = "GET";
    std::string path = "/hello.txt";
    std::vector<std::string> headers;
    std::vector<std::string> events;
    std::vector<size_t> chunks;
    std::string body;
    int verdict = -1;
    bool secureName = false;
    bool secureChain = false;
    bool done = false;
    std::function<void(const std::string &)> on;

    void record(const std::string &event)
    {
        events.push_back(event);
        if (on) on(event);
    }
    void onFailed(const char *message) override
    {
        done = true;
        record(std::string("failed:") + message);
    }
    void onExpired(Connection *) override
    {
        done = true;
        record("expired");
    }
    void onAvailable(Connection *connection) override
    {
        if (auto *tls = dynamic_cast<HttpsConnection *>(connection)) verdict = tls->verdict();
        secureName = connection->secure(true);
        secureChain = connection->secure(false);
        record("available");
        // the callback may have aborted the request, and with it the connection
        if (done) return;
        connection->request(method.c_str(), path.c_str());
        for (const std::string &line : headers)
            connection->header(line.data(), line.size());
        connection->emptyline();
    }
    void onHeader(Connection *, const Header &header) override { record("header:" + std::to_string(header.code())); }
    void onChunk(Connection *, size_t size) override { chunks.push_back(size); }
    void onReceived(Connection *, const char *data, size_t size) override { body.append(data, size); }
    void onCompleted(Connection *) override
    {
        done = true;
        record("completed");
    }
    void onError(Connection *, const char *message) override
    {
        done = true;
        record(std::string("error:") + message);
    }
    void onLost(Connection *) override
    {
        done = true;
        record("lost");
    }
    void onClosed(Connection *) override { record("closed"); }
    void onAborted() override
    {
        done = true;
        record("aborted");
    }
};

/// An in-memory response cache that answers from the next loop pass.
struct MemoryCache : public Cache, public Event::TimerHandler
{
    explicit MemoryCache(Event::Loop *loop) : loop(loop), timer(nullptr, 0.0, 0.0, this) {}

    struct Lookup : public Operation
    {
        MemoryCache *cache;
        std::string key;
        Fetcher *fetcher;
        void abort() override
        {
            cache->pending.erase(std::find(cache->pending.begin(), cache->pending.end(), this));
            delete this;
        }
    };

    Operation *load(const std::string &key, Fetcher *fetcher) override
    {
        auto *lookup = new Lookup;
        lookup->cache = this;
        lookup->key = key;
        lookup->fetcher = fetcher;
        pending.push_back(lookup);
        timer.start(loop->loop());
        return lookup;
    }
    void store(const std::string &key, const char *data, size_t size, long ttl, Storer *storer) override
    {
        entries[key] = std::string(data, size);
        ttls[key] = ttl;
        storer->onStored(key);
    }
    void onExpired() override
    {
        auto answering = std::move(pending);
        pending.clear();
        for (Lookup *lookup : answering)
        {
            auto found = entries.find(lookup->key);
            std::unique_ptr<Lookup> owned(lookup);
            if (found == entries.end())
                lookup->fetcher->onNotFound(lookup->key);
            else
                lookup->fetcher->onFound(lookup->key, found->second.data(), found->second.size());
        }
    }

    Event::Loop *loop;
    Event::TimerWatcher timer;
    std::vector<Lookup *> pending;
    std::map<std::string, std::string> entries;
    std::map<std::string, long> ttls;
};

class Loop : public Event::ThreadLoop
{
};

class Client : public ::testing::Test
{
protected:
    void SetUp() override
    {
        directory = NginxServers::ensure();
        Scripted::ensure();
        hosts = directory + "/hosts";
        std::ofstream(hosts) << "127.0.0.72 multi.test\n127.0.0.71 multi.test\n127.0.0.71 www.example.com\n";
        binding = std::make_unique<DNS::LibEv>(loop.loop());
        auto config = std::make_shared<DNS::Config>();
        config->hosts().load(hosts.c_str());
        config->addNameserver(DNS::Ip("127.0.0.79"));
        config->timeout(0.2);
        config->attempts(1);
        resolver = std::make_unique<DNS::Context>(binding.get(), config);
        context = std::make_unique<Context>(&loop, DNS::Ip("0.0.0.0"), *resolver, &cache);
        context->tls().set_CAfile((directory + "/ca.pem").c_str());
    }

    void TearDown() override
    {
        context.reset();
        run([] { return false; }, 0.2);
        resolver.reset();
    }

    /// Runs the loop until the condition holds or the seconds have passed.
    bool run(const std::function<bool()> &condition, double seconds = 10.0)
    {
        struct Tick : Event::TimerHandler
        {
        } tick;
        Event::TimerWatcher timer(&loop, 0.01, 0.01, &tick);
        double end = ev_time() + seconds;
        while (!condition() && ev_time() < end)
            ev_run(loop.loop(), EVRUN_ONCE);
        return condition();
    }

    Result download(const std::string &url, size_t redirects = 5, bool verified = false)
    {
        Result result;
        context->download(Url(url), &result, redirects, verified);
        EXPECT_TRUE(run([&] { return result.done; })) << url;
        return result;
    }

    /// nginx's count of accepted connections, read without this client.
    static long accepts()
    {
        File status(Url("http://127.0.0.71:8080/status"));
        std::string text(status.body(), status.size());
        long accepted = -1;
        sscanf(text.c_str() + text.find('\n', text.find("requests")) + 1, "%ld", &accepted);
        return accepted;
    }

    std::string plain(const char *path) const { return std::string("http://127.0.0.71:8080") + path; }

    std::string directory;
    std::string hosts;
    Loop loop;
    MemoryCache cache{&loop};
    std::unique_ptr<DNS::LibEv> binding;
    std::unique_ptr<DNS::Context> resolver;
    std::unique_ptr<Context> context;
};

TEST_F(Client, PlainAndBlockingDownloads)
{
    Result result = download(plain("/hello.txt"));
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body(), "hello world\n");
    EXPECT_EQ(result.file.name(), "hello.txt");
    EXPECT_EQ(result.file.contentType(), "text/plain");
    EXPECT_EQ(download(plain("/named")).file.name(), "report.csv");
    Result missing = download(plain("/missing"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.message, "download failed");

    File blocking(Url(plain("/large.txt")));
    EXPECT_EQ(blocking.size(), 100000u);
    try
    {
        File absent(Url(plain("/absent")));
        ADD_FAILURE() << "a 404 did not throw";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "download failed");
    }
    PostData form;
    form.add("a", "b");
    EXPECT_EQ(std::string(File(Url(plain("/post")), std::move(form)).body(), 12), "hello world\n");
}

TEST_F(Client, CertificateVerdicts)
{
    struct Case
    {
        unsigned short port;
        int verdict;
        bool name, chain;
    };
    for (const Case &c : {Case{NginxServers::verified, 3, true, true}, Case{NginxServers::wrongName, 2, false, true},
                          Case{NginxServers::selfSigned, 0, false, false}})
    {
        Probe probe;
        Url url("https://www.example.com:" + std::to_string(c.port) + "/hello.txt");
        context->connect(url, &probe);
        ASSERT_TRUE(run([&] { return probe.done; })) << c.port;
        EXPECT_EQ(probe.verdict, c.verdict) << c.port;
        EXPECT_EQ(probe.secureName, c.name) << c.port;
        EXPECT_EQ(probe.secureChain, c.chain) << c.port;
        // plain downloads go ahead whatever the certificate
        EXPECT_EQ(probe.body, "hello world\n") << c.port;
    }
    // requests with credentials insist on a verified peer
    EXPECT_EQ(download("https://www.example.com:8443/hello.txt", 0, true).status, 200);
    EXPECT_EQ(download("https://127.0.0.71:8444/hello.txt", 0, true).message, "peer certificate not verified");
    EXPECT_EQ(download("https://127.0.0.71:8445/hello.txt", 0, true).message, "peer certificate not verified");
    EXPECT_EQ(download(plain("/hello.txt"), 0, true).message, "peer certificate not verified");
}

TEST_F(Client, KeepAliveReuseAndLimits)
{
    long before = accepts();
    std::vector<Result> results(3);
    for (Result &result : results)
        context->download(Url(plain("/hello.txt")), &result, 0);
    // past the cache lookups, two connect and the third waits
    ASSERT_TRUE(run([&] { return context->connections(Dns::Hostname("127.0.0.71")) == 2; }));
    EXPECT_EQ(context->queue(), 1u);
    ASSERT_TRUE(run([&] { return results[0].done && results[1].done && results[2].done; }));
    for (Result &result : results)
        EXPECT_EQ(result.body(), "hello world\n");
    EXPECT_EQ(accepts() - before - 1, 2);

    // idle keep time 0: a finished connection is closed when nothing waits
    before = accepts();
    download(plain("/hello.txt"));
    download(plain("/hello.txt"));
    EXPECT_EQ(accepts() - before - 1, 2);

    // kept idle, the next request gets the connection at once (a queue takes the setting when it is made)
    context->idleKeep = 5.0;
    ASSERT_TRUE(run(
        [&]
        {
            size_t queues = 0;
            context->stats([&](const Stats &) { ++queues; });
            return queues == 0;
        }));
    before = accepts();
    download(plain("/hello.txt"));
    Probe probe;
    context->connect(Url(plain("/hello.txt")), &probe);
    EXPECT_EQ(probe.events, std::vector<std::string>{"available"});
    ASSERT_TRUE(run([&] { return probe.done; }));
    EXPECT_EQ(accepts() - before - 1, 1);

    context->perHost = 1;
    std::vector<Result> serial(4);
    for (Result &result : serial)
        context->download(Url(plain("/hello.txt")), &result, 0);
    size_t most = 0;
    ASSERT_TRUE(run(
        [&]
        {
            most = std::max(most, context->connections());
            return serial[3].done;
        }));
    EXPECT_EQ(most, 1u);
    for (Result &result : serial)
        EXPECT_EQ(result.body(), "hello world\n");
}

TEST_F(Client, PoolLimitDefersConnections)
{
    context->limit = 1;
    Probe first, second;
    first.on = [&](const std::string &event)
    {
        if (event == "available")
        {
            EXPECT_EQ(context->deferred(), 1u);
        }
    };
    context->connect(Url(plain("/hello.txt")), &first);
    context->connect(Url("https://127.0.0.71:8443/hello.txt"), &second);
    ASSERT_TRUE(run([&] { return first.done && second.done; }));
    EXPECT_EQ(first.body, "hello world\n");
    EXPECT_EQ(second.body, "hello world\n");
    EXPECT_EQ(second.verdict, 2);
    EXPECT_EQ(context->deferred(), 0u);
}

TEST_F(Client, AddressesFailoverAndFilter)
{
    // the first address of the name refuses: the second one serves
    EXPECT_EQ(download("http://multi.test:8080/hello.txt").body(), "hello world\n");
    EXPECT_EQ(download("http://127.0.0.72:8080/hello.txt").message, "Connect failure");
    EXPECT_EQ(download("http://nothing.test/hello.txt").message, "IP lookup error");
    EXPECT_EQ(download("ftp://127.0.0.71/hello.txt").message, "Protocol not supported");

    const char *black = "127.0.0.0/8";
    const char *white = "127.0.0.71:8080";
    context->blacklist = IpAddresses(black, strlen(black));
    context->whitelist = IpAddresses(white, strlen(white));
    EXPECT_EQ(download(plain("/hello.txt")).status, 200);
    EXPECT_EQ(download("https://127.0.0.71:8443/hello.txt").message, "IP blacklisted");
    const char *port = "127.0.0.71:8443";
    context->blacklist = IpAddresses(port, strlen(port));
    context->whitelist = IpAddresses();
    EXPECT_EQ(download(plain("/hello.txt")).status, 200);
    EXPECT_EQ(download("https://127.0.0.71:8443/hello.txt").message, "IP blacklisted");
}

TEST_F(Client, Redirects)
{
    EXPECT_EQ(download(plain("/r3"), 3).body(), "hello world\n");
    Result spent = download(plain("/r3"), 2);
    EXPECT_EQ(spent.status, 302);
    EXPECT_EQ(spent.message, "download failed");
    EXPECT_EQ(download(plain("/relative"), 1).body(), "hello world\n");
    Result posted;
    PostData form;
    form.add("field", "value");
    context->download(Url(plain("/post")), std::move(form), &posted, 1);
    ASSERT_TRUE(run([&] { return posted.done; }));
    EXPECT_EQ(posted.body(), "hello world\n");
}

TEST_F(Client, Proxies)
{
    Fixtures::ProxyServers::ensure();
    ASSERT_TRUE(context->proxy("http://127.0.44.1:8888"));
    EXPECT_EQ(download("http://127.0.44.1:9003/via").status, 200);
    EXPECT_EQ(download(plain("/hello.txt")).message, "request failed");
    ASSERT_TRUE(context->proxy("socks://127.0.44.1:1080"));
    EXPECT_EQ(download(plain("/hello.txt")).body(), "hello world\n");
    EXPECT_EQ(download("https://www.example.com:8443/hello.txt", 0, true).body(), "hello world\n");
    ASSERT_TRUE(context->proxy("haproxy://127.0.44.1:8444"));
    Result relayed = download("http://127.0.44.1:9002/via");
    EXPECT_EQ(relayed.body(), "via 127.0.44.1\n");
    EXPECT_FALSE(context->proxy("gopher://127.0.44.1"));
}

TEST_F(Client, Cache)
{
    std::string url = plain("/cached");
    EXPECT_EQ(download(url).body(), "hello world\n");
    ASSERT_EQ(cache.entries.count(url), 1u);
    EXPECT_EQ(cache.ttls[url], 31536000);
    long before = accepts();
    Result cached = download(url);
    EXPECT_EQ(cached.body(), "hello world\n");
    EXPECT_EQ(accepts() - before - 1, 0);

    // a stale copy with an entity tag is revalidated, and a 304 delivers it
    std::string etag = std::string(Scripted::base) + "/etag";
    EXPECT_EQ(download(etag).body(), "cached");
    ASSERT_EQ(cache.entries.count(etag), 1u);
    Result revalidated = download(etag);
    EXPECT_EQ(revalidated.body(), "cached");
    EXPECT_EQ(revalidated.status, 200);

    download(plain("/private"));
    EXPECT_EQ(cache.entries.count(plain("/private")), 0u);
    EXPECT_EQ(download("https://127.0.0.71:8444/hello.txt").body(), "hello world\n");
    EXPECT_EQ(cache.entries.count("https://127.0.0.71:8444/hello.txt"), 0u);
    EXPECT_EQ(download("https://www.example.com:8443/hello.txt").body(), "hello world\n");
    EXPECT_EQ(cache.entries.count("https://www.example.com:8443/hello.txt"), 1u);
}

TEST_F(Client, ScriptedResponses)
{
    struct Case
    {
        const char *path;
        std::string body;
        std::vector<std::string> events;
    };
    const std::vector<Case> table = {
        {"/chunked", "hello, world", {"available", "header:200", "completed"}},
        {"/nolength", "part one, part two", {"available", "header:200", "completed"}},
        {"/close", "until close", {"available", "header:200", "completed"}},
        {"/empty204", "", {"available", "header:204", "completed"}},
        {"/interim", "ok", {"available", "header:100", "header:200", "completed"}},
        // chunks win over a length beside them, and what follows them is no response of this connection
        {"/bothframings", "HELLO", {"available", "header:200", "completed"}},
        // a coding other than chunked leaves the close to end the body, whatever the length says
        {"/codedlength", "okmore", {"available", "header:200", "completed"}},
        {"/widelength", "ok", {"available", "header:200", "lost"}},
        {"/cutclose", "abc", {"available", "header:200", "lost"}},
        {"/badchunk", "hello", {"available", "header:200", "error:expected chunk delimiter: XY"}},
        {"/hugechunk", "", {"available", "header:200", "error:chunk size too large: 10000000000000000"}},
        {"/badhead", "", {"available", "error:header parse failure: whitespace missing (HTTP/1.1 204)"}},
        {"/hugehead", "", {"available", "error:header parse failure: response head too large"}},
        {"/emptyhead", "", {"available", "error:header parse failure: Unrecognized HTTP header ()"}},
    };
    for (const Case &c : table)
    {
        Probe probe;
        probe.path = c.path;
        context->connect(Url(std::string(Scripted::base) + c.path), &probe);
        ASSERT_TRUE(run([&] { return probe.done; })) << c.path;
        EXPECT_EQ(probe.body, c.body) << c.path;
        EXPECT_EQ(probe.events, c.events) << c.path;
        if (std::string(c.path) == "/chunked")
        {
            EXPECT_EQ(probe.chunks, (std::vector<size_t>{5, 7, 0}));
        }
    }
    // a response without a length is not followed by another request on its connection
    EXPECT_EQ(context->connections(), 0u);

    Probe head;
    head.method = "HEAD";
    head.path = "/etag";
    context->connect(Url(std::string(Scripted::base) + "/etag"), &head);
    ASSERT_TRUE(run([&] { return head.done; }));
    EXPECT_EQ(head.events, (std::vector<std::string>{"available", "header:200", "completed"}));

    // an interim head before the final one is no failed download
    Result interim = download(std::string(Scripted::base) + "/interim");
    EXPECT_EQ(interim.status, 200);
    EXPECT_EQ(interim.body(), "ok");
}

TEST_F(Client, BytesPastAResponseAreNotTheNextOne)
{
    // the second request waits for the first one's connection
    context->perHost = 1;
    Probe first, second;
    first.path = "/excess";
    second.path = "/echo";
    context->connect(Url(std::string(Scripted::base) + "/excess"), &first);
    context->connect(Url(std::string(Scripted::base) + "/echo"), &second);
    ASSERT_TRUE(run([&] { return first.done && second.done; }));
    EXPECT_EQ(first.body, "ok");
    EXPECT_EQ(first.events, (std::vector<std::string>{"available", "header:200", "completed"}));
    EXPECT_EQ(second.body.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << second.body;
}

TEST_F(Client, AResponseWithBothFramingsEndsItsConnection)
{
    // the unasked response behind it must reach neither the waiting download nor the connection it takes
    context->perHost = 1;
    Result first, second;
    context->download(Url(std::string(Scripted::base) + "/bothframings"), &first, 0);
    context->download(Url(std::string(Scripted::base) + "/echo"), &second, 0);
    ASSERT_TRUE(run([&] { return first.done && second.done; }));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body(), "HELLO");
    EXPECT_EQ(second.body().rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << second.body();
    EXPECT_TRUE(run([&] { return context->connections() == 0; }));
}

TEST_F(Client, BodyLimitHoldsForEveryFraming)
{
    struct Case
    {
        const char *path;
        uint64_t limit;
        int status;
        const char *message;
    };
    const Case table[] = {
        // the size line of a 64 GiB chunk fails it before any of its data is kept
        {"/widechunk", 1024 * 1024, 0, "body too large"},
        // chunks count together: 5 fit, the next 7 do not
        {"/chunked", 8, 0, "body too large"},
        {"/chunked", 12, 200, ""},
        {"/widelength", 1024, 0, "body too large"},
    };
    for (const Case &c : table)
    {
        context->bodyLimit = c.limit;
        Result result = download(std::string(Scripted::base) + c.path, 0);
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_EQ(result.message, c.message) << c.path;
    }
}

TEST_F(Client, AbortedRequestsOpenNoConnectionForTheNextOnes)
{
    // aborted together, the running ones first: the waiting ones behind them must not connect one by one
    struct Limits
    {
        uint64_t perHost;
        size_t pool;
    };
    for (Limits limits : {Limits{2, 10}, Limits{10, 2}})
    {
        context->perHost = limits.perHost;
        context->limit = limits.pool;
        long before = accepts();
        std::vector<Result> results(20);
        std::vector<Operation *> operations;
        for (Result &result : results)
            operations.push_back(context->download(Url(plain("/hello.txt")), &result, 0));
        ASSERT_TRUE(run([&] { return context->queue() + context->deferred() == 18; }));
        for (Operation *operation : operations)
            operation->abort();
        ASSERT_TRUE(run(
            [&]
            {
                size_t queues = 0;
                context->stats([&](const Stats &) { ++queues; });
                return queues == 0 && context->live() == 0;
            }));
        EXPECT_EQ(accepts() - before - 1, 2) << limits.perHost;
        for (const Result &result : results)
            EXPECT_FALSE(result.done);
    }
}

TEST_F(Client, RequestHeads)
{
    Probe probe;
    probe.path = "echo";
    context->connect(Url(std::string(Scripted::base) + "/echo"), &probe);
    ASSERT_TRUE(run([&] { return probe.done; }));
    EXPECT_EQ(probe.body, "GET /echo HTTP/1.1\r\nHost: 127.0.0.73:8090\r\nUser-Agent: Norvander Http Client\r\n\r\n");

    Probe own;
    own.path = "/echo";
    own.headers = {"HOST: example.org", "user-agent: probe"};
    context->connect(Url(std::string(Scripted::base) + "/echo"), &own);
    ASSERT_TRUE(run([&] { return own.done; }));
    EXPECT_EQ(own.body, "GET /echo HTTP/1.1\r\nHOST: example.org\r\nuser-agent: probe\r\n\r\n");

    Probe fixed;
    fixed.path = "";
    context->headers().append("X-Fixed", 7, "1", 1);
    context->connect(Url(plain("/")), &fixed);
    ASSERT_TRUE(run([&] { return fixed.done; }));
    EXPECT_EQ(fixed.events.back(), "completed");
}

TEST_F(Client, Timeout)
{
    context->timeout = 0.5;
    EXPECT_EQ(download(std::string(Scripted::base) + "/slow").message, "timeout");
}

TEST_F(Client, AbortsInEveryState)
{
    auto aborted = [&](Probe &probe, Operation *operation)
    {
        operation->abort();
        EXPECT_EQ(probe.events, std::vector<std::string>{"aborted"});
        run([] { return false; }, 0.3);
        EXPECT_EQ(probe.events, std::vector<std::string>{"aborted"});
    };
    {
        Probe probe;
        aborted(probe, context->connect(Url("ftp://127.0.0.71/"), &probe));
    }
    {
        Probe probe;
        aborted(probe, context->connect(Url("http://multi.test:8080/hello.txt"), &probe));
    }
    {
        Probe probe;
        aborted(probe, context->connect(Url(plain("/hello.txt")), &probe));
    }
    {
        // waiting in its host queue behind the limit
        context->perHost = 1;
        Probe first, second;
        context->connect(Url(plain("/hello.txt")), &first);
        aborted(second, context->connect(Url(plain("/hello.txt")), &second));
        ASSERT_TRUE(run([&] { return first.done; }));
        context->perHost = 2;
    }
    {
        // deferred by the pool's connection limit
        context->limit = 1;
        Probe first, second;
        context->connect(Url(plain("/hello.txt")), &first);
        aborted(second, context->connect(Url("http://multi.test:8080/hello.txt"), &second));
        ASSERT_TRUE(run([&] { return first.done; }));
        context->limit = 10;
    }
    for (const char *when : {"available", "header:200"})
    {
        Probe probe;
        Operation *operation = context->connect(Url(plain("/large.txt")), &probe);
        probe.path = "/large.txt";
        probe.on = [&](const std::string &event)
        {
            if (event == when) operation->abort();
        };
        ASSERT_TRUE(run([&] { return probe.done; })) << when;
        EXPECT_EQ(probe.events.back(), "aborted") << when;
    }
    {
        // the handle still stands while the handler hears of the completion
        Probe probe;
        Operation *operation = context->connect(Url(plain("/hello.txt")), &probe);
        probe.on = [&](const std::string &event)
        {
            if (event == "completed") operation->abort();
        };
        ASSERT_TRUE(run([&] { return probe.done; }));
        run([] { return false; }, 0.2);
        EXPECT_EQ(probe.events.back(), "completed");
        EXPECT_EQ(context->connections(), 0u);
    }
    for (double after : {0.0, 0.002, 0.02})
    {
        // downloads: in the cache lookup, connecting, reading, following a redirect
        Result result;
        Operation *operation = context->download(Url(plain("/r3")), &result, 3);
        run([] { return false; }, after);
        if (!result.done) operation->abort();
        run([] { return false; }, 0.2);
    }
    {
        // the context goes while requests wait for their lookups, and for the pool
        context->limit = 1;
        Probe running, waiting, deferred;
        context->connect(Url(plain("/hello.txt")), &running);
        context->connect(Url(plain("/hello.txt")), &deferred);
        context->connect(Url("http://multi.test:8080/hello.txt"), &waiting);
        context.reset();
        EXPECT_EQ(waiting.events, std::vector<std::string>{"failed:operation cancelled"});
        EXPECT_EQ(deferred.events, std::vector<std::string>{"failed:operation cancelled"});
        // the connection already under way finishes on its own
        ASSERT_TRUE(run([&] { return running.done; }));
        EXPECT_EQ(running.body, "hello world\n");
    }
}

} // namespace
