// Local-delivery rules: matching on SQLite and the private PostgreSQL, and the
// queues their loading declares on the private broker.
#include "local/fixture.h"

#include "fixtures/freeports.h"
#include "fixtures/rabbitmq.h"

#include "amqp/exchangetype.h"
#include "amqp/tcpchannel.h"
#include "database/rabbit.h"
#include "local/addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using LocalTest::Settings;

namespace
{

class Addresses : public Settings
{
protected:
    void rule(const char *type, const char *incoming, const char *routingkey, const char *queue = "0")
    {
        insert("locals", "type, incoming, routingkey, queue", {type, incoming, routingkey, queue});
    }

    /// The routing key of the first rule that matches, or "-".
    static std::string first(const Local::Addresses &group, const char *address)
    {
        for (const auto &rule : group.addresses())
            if (rule.matches(address)) return rule.routingkey();
        return "-";
    }

    /// A broker connection as a load opens it, to a port where nothing listens.
    std::unique_ptr<Config::File> unreachable()
    {
        return build(
            {"--database=sqlite://" + build.dir().path("s.sqlite"),
             "--rabbitmq-address=amqp://guest:guest@127.0.0.1:" + std::to_string(Fixtures::freePorts(1)[0]) + "/"});
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, Addresses, testing::ValuesIn(LocalTest::engines), LocalTest::name);

} // namespace

TEST_P(Addresses, RulesOfEveryTypeMatchTheWholeAddressInRowOrder)
{
    rule("exact", "Exact@Example.COM", "exact");
    rule("fnmatch", "*@fn.example", "fnmatch");
    rule("substr", "sub.example", "substr");
    rule("regex", "re[0-9]+@rx\\.example", "regex");
    rule("Regex", "upper@case.example", "unknown");
    rule("", "Plain@Empty.Example", "empty");
    rule("exact", "exact@example.com", "second");
    exec("update locals set routingkey = 'exact1' where routingkey = 'exact'");

    auto file = unreachable();
    Database::Rabbit rabbit(file->rabbit());
    Local::Addresses group(*db, rabbit);
    rabbit.run();
    ASSERT_EQ(group.addresses().size(), 7u);
    EXPECT_EQ(group.addresses()[3].type(), Local::Address::regex);
    EXPECT_EQ(group.addresses()[4].type(), Local::Address::exact) << "types are compared with their case";

    const struct
    {
        const char *address;
        const char *expected;
    } cases[] = {
        {"exact@example.com", "exact1"},
        {"exact@example.com.other", "-"},
        {"anyone@FN.Example", "fnmatch"},
        {"x@sub.fn.example", "-"},
        {"a@b@fn.example", "fnmatch"},
        {"someone@mail.sub.example", "substr"},
        {"sub.example.fan@else.example", "substr"},
        {"SUB.EXAMPLE@else.example", "substr"},
        {"RE12@RX.example", "regex"},
        {"re12@rx.example.net", "-"},
        {"xre12@rx.example", "-"},
        {"upper@case.example", "unknown"},
        {"plain@empty.example", "empty"},
        {"nobody@nowhere.example", "-"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(first(group, c.address), c.expected) << c.address;
}

// The SMTP server tests every RCPT TO against the rules: a peer's long address must not make a backtracking
// expression throw out of the session; the rule does not match and the next one is tried.
TEST_P(Addresses, AnExpressionTooComplexForTheAddressDoesNotMatch)
{
    rule("regex", "(\\w+\\.?)*@example\\.com", "regex");
    rule("substr", "@example.org", "next");
    auto file = unreachable();
    Database::Rabbit rabbit(file->rabbit());
    Local::Addresses group(*db, rabbit);
    rabbit.run();
    EXPECT_EQ(first(group, "some.one@example.com"), "regex");
    const std::string address = std::string(40, 'a') + "@example.org";
    EXPECT_NO_THROW(EXPECT_EQ(first(group, address.c_str()), "next"));
}

TEST_P(Addresses, AnInvalidExpressionFailsTheGroup)
{
    rule("exact", "fine@example.com", "fine");
    rule("regex", "broken(@example\\.com", "broken");
    auto file = unreachable();
    Database::Rabbit rabbit(file->rabbit());
    EXPECT_THROW(Local::Addresses(*db, rabbit), std::runtime_error);
    rabbit.run();
}

namespace
{

class AddressQueues : public Addresses
{
protected:
    void SetUp() override
    {
        Addresses::SetUp();
        ASSERT_EQ(broker.error, "");
    }

    std::unique_ptr<Config::File> config(const std::vector<std::string> &extra)
    {
        std::vector<std::string> arguments = {
            "--database=sqlite://" + build.dir().path("s.sqlite"),
            "--rabbitmq-address=amqp://guest:guest@127.0.0.1:" + std::to_string(broker.port) + "/",
            "--rabbitmq-exchange=" + exchange};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return build(arguments);
    }

    /// Loads the rules, the way a load does: the broker work goes out at the end.
    size_t load(const Config::File &file)
    {
        Database::Rabbit rabbit(file.rabbit());
        {
            AMQP::TcpChannel channel(&rabbit.connection());
            channel.declareExchange(exchange, AMQP::direct);
        }
        Local::Addresses group(*db, rabbit);
        rabbit.run();
        return group.addresses().size();
    }

    bool listed(const std::string &what, const std::string &pattern) const
    {
        return broker.ctl(what + " | grep -qE '" + pattern + "'") == 0;
    }

    const Fixtures::RabbitMQ &broker = Fixtures::RabbitMQ::instance();
    std::string exchange = std::string("kestrom-locals-") + GetParam().name;
};

INSTANTIATE_TEST_SUITE_P(Engines, AddressQueues, testing::ValuesIn(LocalTest::engines), LocalTest::name);

} // namespace

TEST_P(AddressQueues, RulesWithAQueueDeclareItAndBindItUnderItsKey)
{
    std::string plain = exchange + "-plain", none = exchange + "-none", tuned = exchange + "-tuned";
    rule("exact", "a@example.com", plain.c_str(), "1");
    rule("exact", "b@example.com", none.c_str(), "0");
    rule("exact", "c@example.com", "", "1");
    EXPECT_EQ(load(*config({})), 3u);
    EXPECT_TRUE(listed("list_queues name durable arguments", "^" + plain + "\ttrue\t\\[\\]$"));
    EXPECT_FALSE(listed("list_queues name", "^" + none + "$"));
    EXPECT_TRUE(listed("list_bindings source_name destination_name routing_key",
                       "^" + exchange + "\t" + plain + "\t" + plain + "$"));

    exec("delete from locals");
    rule("exact", "d@example.com", tuned.c_str(), "1");
    EXPECT_EQ(load(*config({"--rabbitmq-maxpriority=7", "--rabbitmq-lazy=true"})), 1u);
    EXPECT_TRUE(listed("list_queues name durable arguments", "^" + tuned + "\ttrue\t.*x-max-priority\",7}"));
    EXPECT_TRUE(listed("list_queues name durable arguments", "^" + tuned + "\ttrue\t.*x-queue-mode.*lazy"));
    EXPECT_TRUE(listed("list_bindings source_name destination_name routing_key",
                       "^" + exchange + "\t" + tuned + "\t" + tuned + "$"));
}

TEST_P(AddressQueues, RulesLoadWithoutABroker)
{
    rule("exact", "a@example.com", "kestrom-locals-unreachable", "1");
    auto file = unreachable();
    Database::Rabbit rabbit(file->rabbit());
    Local::Addresses group(*db, rabbit);
    rabbit.run();
    ASSERT_EQ(group.addresses().size(), 1u);
    EXPECT_TRUE(group.addresses()[0].matches("A@example.com"));
    EXPECT_FALSE(listed("list_queues name", "^kestrom-locals-unreachable$"));
}
