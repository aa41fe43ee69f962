#include "amqp/address.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

using ConfigTest::Build;

TEST(ConfigBroker, Defaults)
{
    Build build;
    auto config = build();
    const auto &rabbit = config->rabbit();
    ASSERT_EQ(rabbit.addresses().size(), 1u);
    EXPECT_EQ(rabbit.index(), 0u);
    EXPECT_EQ(rabbit.address().hostname(), "localhost");
    EXPECT_FALSE(rabbit.address().secure());
    EXPECT_EQ(rabbit.address().vhost(), "/");
    EXPECT_EQ(rabbit.address().login().user(), AMQP::Address::defaultLogin().user());
    EXPECT_TRUE(rabbit.verify());
    EXPECT_FALSE(rabbit.persistent());
    EXPECT_TRUE(rabbit.encoding().identity());
    EXPECT_EQ(rabbit.exchange(), "");
    EXPECT_EQ(rabbit.outbox(), "outbox");
    EXPECT_EQ(rabbit.queue(), "outbox");
    EXPECT_EQ(rabbit.retries(), "retries");
    EXPECT_EQ(rabbit.inbox(), "outbox");
    EXPECT_EQ(rabbit.local(), "outbox");
    EXPECT_EQ(rabbit.dsn(), "outbox");
    for (const auto *name :
         {&rabbit.reports(), &rabbit.refused(), &rabbit.success(), &rabbit.failure(), &rabbit.unroutable()})
        EXPECT_EQ(*name, "");
    EXPECT_EQ(rabbit.qos(), 1000);
    EXPECT_EQ(rabbit.minqos(), 100);
    EXPECT_EQ(rabbit.flush(), 1000);
    EXPECT_EQ(rabbit.throttle(), 100);
    EXPECT_EQ(rabbit.consumers(), 1);
    EXPECT_EQ(rabbit.publishers(), 1);
    EXPECT_EQ(rabbit.maxPriority(), 0);
    EXPECT_TRUE(rabbit.durable());
    EXPECT_FALSE(rabbit.lazy());
    EXPECT_TRUE(rabbit.declare());
    // unset: each kind of queue takes its own default
    EXPECT_EQ(rabbit.type(), "");
    EXPECT_EQ(rabbit.log().name(), "send");
    EXPECT_STREQ(rabbit.log().binary(), build.dir().path("send.bin").c_str());
    EXPECT_EQ(
        std::string(rabbit.log().format().data(), rabbit.log().format().size()).rfind("[{$date}] {$result.state}:", 0),
        0u);

    const auto &delayed = config->delayed();
    EXPECT_EQ(delayed.exchange(), "");
    EXPECT_EQ(delayed.routingKey(), "");
    EXPECT_EQ(delayed.replyTo(), "");
    EXPECT_EQ(delayed.queues(), 11);
    EXPECT_TRUE(delayed.durable());
    EXPECT_FALSE(delayed.lazy());
    EXPECT_TRUE(delayed.declare());
    EXPECT_EQ(delayed.type(), "quorum");

    const auto &temporary = config->temporary();
    EXPECT_EQ(temporary.exchange(), "kestrom");
    EXPECT_EQ(temporary.type(), "quorum");
    EXPECT_TRUE(temporary.declare());
    EXPECT_TRUE(temporary.durable());
    EXPECT_EQ(temporary.expires(), 3600);

    const auto &cluster = config->cluster();
    ASSERT_EQ(cluster.addresses().size(), 1u);
    EXPECT_EQ(cluster.address().str(), rabbit.address().str());
    EXPECT_EQ(cluster.exchange(), "cluster");
    EXPECT_EQ(cluster.timeout(), 1);
    EXPECT_TRUE(cluster.verify());
}

TEST(ConfigBroker, DerivedValuesAndClamps)
{
    Build build;
    using Read = std::function<std::string(const Config::File &)>;
    auto number = [](auto read) { return Read([read](const Config::File &c) { return std::to_string(read(c)); }); };
    const Read types = [](const Config::File &c) { return c.temporary().type() + "," + c.delayed().type(); };
    struct Case
    {
        std::vector<std::string> args;
        Read read;
        std::string expected;
    } cases[] = {
        // the parking exchange: unset, set, set empty
        {{}, [](auto &c) { return c.temporary().exchange(); }, "kestrom"},
        {{"--rabbitmq-exchange=main"}, [](auto &c) { return c.temporary().exchange(); }, "main"},
        {{"--rabbitmq-exchange="}, [](auto &c) { return c.temporary().exchange(); }, ""},
        {{"--rabbitmq-exchange=main", "--temporary-exchange=park"},
         [](auto &c) { return c.temporary().exchange(); },
         "park"},
        // the queue types: quorum where the queues are durable and, for the parking queues, without priorities
        {{"--rabbitmq-type=classic"}, types, "classic,classic"},
        {{"--rabbitmq-durable=false"}, types, "classic,classic"},
        {{"--delayed-durable=false"}, types, "quorum,classic"},
        {{"--rabbitmq-maxpriority=5"}, types, "classic,quorum"},
        {{"--rabbitmq-maxpriority=256"}, types, "quorum,quorum"},
        {{"--rabbitmq-maxpriority=5", "--temporary-type=quorum", "--delayed-type=classic"}, types, "quorum,classic"},
        {{"--rabbitmq-durable=false"},
         number([](auto &c) { return c.temporary().durable() + 2 * c.delayed().durable(); }),
         "0"},
        {{"--rabbitmq-durable=false", "--delayed-durable=yes"},
         number([](auto &c) { return c.delayed().durable(); }),
         "1"},
        {{"--rabbitmq-declare=no"},
         number([](auto &c) { return c.temporary().declare() + 2 * c.delayed().declare(); }),
         "0"},
        {{"--rabbitmq-lazy=on"}, number([](auto &c) { return c.delayed().lazy(); }), "1"},
        {{"--rabbitmq-exchange=main"}, [](auto &c) { return c.delayed().exchange(); }, "main"},
        {{"--rabbitmq-exchange=main", "--delayed-exchange="}, [](auto &c) { return c.delayed().exchange(); }, ""},
        {{"--temporary-expires=60s"}, number([](auto &c) { return c.temporary().expires(); }), "60"},
        {{"--temporary-expires=soon"}, number([](auto &c) { return c.temporary().expires(); }), "3600"},
        {{"--temporary-expires=2147483648"}, number([](auto &c) { return c.temporary().expires(); }), "3600"},
        {{"--temporary-expires=-5"}, number([](auto &c) { return c.temporary().expires(); }), "-5"},
        // queue names follow each other
        {{"--rabbitmq-outbox=out"},
         [](auto &c)
         { return c.rabbit().queue() + "," + c.rabbit().inbox() + "," + c.rabbit().local() + "," + c.rabbit().dsn(); },
         "out,out,out,out"},
        {{"--rabbitmq-inbox=in"}, [](auto &c) { return c.rabbit().inbox() + "," + c.rabbit().local(); }, "in,in"},
        {{"--rabbitmq-inbox="}, [](auto &c) { return c.rabbit().inbox() + "," + c.rabbit().local(); }, ","},
        // prefetch and throttling
        {{"--max-messages=50"}, number([](auto &c) { return c.rabbit().qos() * 1000 + c.rabbit().minqos(); }), "50050"},
        {{"--max-messages=50", "--rabbitmq-qos=70"}, number([](auto &c) { return c.rabbit().qos(); }), "70"},
        {{"--rabbitmq-qos=0"}, number([](auto &c) { return c.rabbit().qos() * 1000 + c.rabbit().minqos(); }), "1001"},
        {{"--rabbitmq-minqos=0"}, number([](auto &c) { return c.rabbit().minqos(); }), "1"},
        {{"--rabbitmq-flush=0"}, number([](auto &c) { return c.rabbit().flush(); }), "1"},
        {{"--rabbitmq-throttle=0"}, number([](auto &c) { return c.rabbit().throttle(); }), "0"},
        {{"--rabbitmq-consumers=0", "--rabbitmq-publishers=0"},
         number([](auto &c) { return c.rabbit().consumers() + c.rabbit().publishers(); }),
         "2"},
        {{"--rabbitmq-maxpriority=10"}, number([](auto &c) { return c.rabbit().maxPriority(); }), "10"},
        {{"--rabbitmq-maxpriority=266"}, number([](auto &c) { return c.rabbit().maxPriority(); }), "10"},
        {{"--rabbitmq-maxpriority=-1"}, number([](auto &c) { return c.rabbit().maxPriority(); }), "255"},
        {{"--rabbitmq-encoding=GZip"}, number([](auto &c) { return c.rabbit().encoding().gzip(); }), "1"},
        // the cluster follows the broker unless told otherwise
        {{"--rabbitmq-address=amqp://u:p@a/"}, [](auto &c) { return c.cluster().address().str(); }, "amqp://u:p@a/"},
        {{"--rabbitmq-address=amqp://u:p@a/", "--cluster-address=amqps://v:q@b/"},
         [](auto &c) { return c.cluster().address().str(); },
         "amqps://v:q@b:5671/"},
        {{"--rabbitmq-verify=false"},
         number([](auto &c) { return c.cluster().verify() + 2 * c.rabbit().verify(); }),
         "0"},
        {{"--rabbitmq-verify=false", "--cluster-verify=true"},
         number([](auto &c) { return c.cluster().verify(); }),
         "1"},
        {{"--cluster-timeout=5"}, number([](auto &c) { return c.cluster().timeout(); }), "5"},
        {{"--rabbitmq-exchange=main", "--rabbitmq-unroutable=lost"},
         [](auto &c) { return c.rabbit().unroutable(); },
         "lost"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.args.empty() ? "defaults" : c.args.back());
        EXPECT_EQ(c.read(*build(c.args)), c.expected);
    }
}

TEST(ConfigBroker, AddressListsAndTheIndexInUse)
{
    Build build;
    auto config =
        build({"--rabbitmq-address=amqp://u:p@a/, amqps://u:p@b/,amqp://u:p@c/x", "--cluster-address=amqp://u:p@d/"});
    EXPECT_EQ(config->rabbit().addresses().size(), 3u);
    EXPECT_EQ(config->rabbit().address().hostname(), "a");
    config->rabbit(2);
    EXPECT_EQ(config->rabbit().index(), 2u);
    EXPECT_EQ(config->rabbit().address().hostname(), "c");
    EXPECT_EQ(config->rabbit().address().vhost(), "x");
    EXPECT_THROW(config->rabbit(3), std::out_of_range);
    EXPECT_EQ(config->rabbit().index(), 2u);
    EXPECT_EQ(config->cluster().index(), 0u);
    EXPECT_THROW(config->cluster(1), std::out_of_range);
    config->cluster(0);
    EXPECT_EQ(config->cluster().address().hostname(), "d");
}

TEST(ConfigBroker, RefusalsOfTheBrokerAndTheLogs)
{
    Build build;
    const std::string scheme = "AMQP address should start with \"amqp://\" or \"amqps://\"";
    const std::string missing = std::string(strerror(ENOENT)) + " (";
    struct Case
    {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"--rabbitmq-outbox="}, "no outbox available"},
        {{"--rabbitmq-unroutable=lost"}, "rabbitmq-exchange needs to be set to capture unroutable messages"},
        {{"--rabbitmq-exchange=", "--rabbitmq-unroutable=lost"},
         "rabbitmq-exchange needs to be set to capture unroutable messages"},
        {{"--rabbitmq-exchange=cluster"}, "cluster-exchange may not be the same as rabbitmq-exchange"},
        {{"--cluster-exchange="}, "cluster-exchange may not be the same as rabbitmq-exchange"},
        {{"--rabbitmq-exchange=main", "--cluster-exchange=main"},
         "cluster-exchange may not be the same as rabbitmq-exchange"},
        {{"--rabbitmq-encoding=deflate"}, "unknown encoding deflate"},
        {{"--rabbitmq-encoding=gzip2"}, "unknown encoding gzip2"},
        {{"--rabbitmq-address=localhost"}, "rabbitmq-address: " + scheme},
        {{"--rabbitmq-address="}, "rabbitmq-address: " + scheme},
        {{"--rabbitmq-address=amqp://u:p@a/, AMQP://u:p@b/"}, "rabbitmq-address: " + scheme},
        {{"--cluster-address=amqp://u:p@a/,amqpx://b/"}, "accepted"},
        {{"--cluster-address=http://a/"}, "cluster-address: " + scheme},
        {{"--send-bin-log=" + build.dir().path("www.bin")}, "logfile already in use"},
        {{"--received-bin-log=" + build.dir().path("./download.bin")}, "logfile already in use"},
        // text files may be shared: the writers share them by path
        {{"--received-log=" + build.dir().path("send.log")}, "accepted"},
        {{"--send-log=" + build.dir().path("none/send.log")}, missing + build.dir().path("none/send.log") + ")"},
        {{"--www-bin-log="}, missing + ")"},
        {{"--download-bin-log=" + build.dir().path("none/d.bin")}, missing + build.dir().path("none/d.bin") + ")"},
        {{"--download-log-format=<{$url"}, "download-log-format is not a valid TESSARIN template"},
        {{"--www-log-format={if $a}x"}, "www-log-format is not a valid TESSARIN template"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(build.failure(c.args), c.expected);
    }
}

TEST(ConfigBroker, LogsTakeTheirKeysAndDefaults)
{
    Build build;
    auto config =
        build({"--download-log-format=<{$url}>", "--user=nobody", "--received-log=" + build.dir().path("./r.txt")});
    const auto &download = config->downloadLog();
    EXPECT_EQ(download.name(), "download");
    EXPECT_EQ(std::string(download.format().data(), download.format().size()), "<{$url}>");
    EXPECT_EQ(download.user(), "nobody");
    EXPECT_STREQ(config->receivedLog().text(), build.dir().path("r.txt").c_str());
    auto received = std::string(config->receivedLog().format().data(), config->receivedLog().format().size());
    EXPECT_EQ(received, "[{$date}]{if $json.message_id} {$json.message_id} {/if}<{$json.envelope}> <{$json.recipient}> "
                        "[{$json.connection.remote_ip}] [{$json.connection.local_ip}]");
    EXPECT_EQ(std::string(config->web().log().format().data(), config->web().log().format().size()),
              "{$ip} [{$date}] ({$authentication}) {$request}");
    EXPECT_STREQ(config->web().log().binary(), build.dir().path("www.bin").c_str());
}
