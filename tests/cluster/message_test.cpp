// The node message an instance announces, and how the reading rules treat what arrives.
#include "cluster/message.h"
#include "cluster/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using ClusterTest::Value;

std::vector<std::string> names(const Value &value)
{
    std::vector<std::string> result;
    value.members([&](const char *name, const Value &) { result.emplace_back(name); });
    return result;
}

/// The JSON text of a member as the serialiser writes it inside the message.
std::string jsonText(const Value &member)
{
    Value wrapper(fjson_type_array);
    wrapper.append(member);
    std::string text = wrapper.str();
    return text.substr(2, text.size() - 4);
}

struct Announced
{
    const char *shows;
    std::vector<std::string> arguments;
    std::vector<const char *> mtas;
    /// The whole message after "id", as JSON text of the members in order.
    std::vector<std::pair<const char *, const char *>> members;
};

TEST(ClusterMessage, TheNodeMessageAnnouncesNoSecret)
{
    Tests::Clock loop(double(Tests::Settings::now));
    ClusterTest::Mtas mtas(&loop, {"192.0.2.7", "2001:db8::7"});
    ConfigTest::Build build;
    const Announced rows[] = {
        {"logins and passwords stay home; a capital scheme is secure; no port, no member",
         {"--rabbitmq-address=amqp://kestrom:s3cret@broker.test:5673/mail?heartbeat=5", "--rabbitmq-verify=false",
          "--rabbitmq-exchange=ex", "--rabbitmq-outbox=out", "--rabbitmq-queue=q", "--www-url=HTTPS://console.test/",
          "--database=mysql://settings:dbpass@db.test:3307/kestrom",
          "--storage-address=mongodb://store:stpass@store.test/bodies"},
         {},
         {{"ips", "{ }"},
          {"amqp", "\"amqp:\\/\\/broker.test:5673\\/mail?heartbeat=5\""},
          {"verify", "false"},
          {"exchange", "\"ex\""},
          {"routingkey", "\"out\""},
          {"outbox", "\"q\""},
          {"url", "\"HTTPS:\\/\\/console.test\\/\""},
          {"close", "true"},
          {"database", "\"mysql:\\/\\/settings@db.test:3307\\/kestrom\""},
          {"storage", "\"mongodb:\\/\\/store@store.test\\/bodies\""},
          {"hello", "false"},
          {"host", "\"console.test\""},
          {"secure", "true"}}},
        {"the defaults, an explicit console port and two MTAs",
         {"--rabbitmq-address=amqps://127.0.0.1/", "--www-url=http://console.test:8080/x",
          "--database=mysql://db.test/kestrom"},
         {"192.0.2.7", "2001:db8::7"},
         {{"ips", "{ \"192.0.2.7\": \"mta.test\", \"2001:db8::7\": \"mta.test\" }"},
          {"amqp", "\"amqps:\\/\\/127.0.0.1:5671\\/\""},
          {"verify", "true"},
          {"exchange", "\"\""},
          {"routingkey", "\"outbox\""},
          {"outbox", "\"outbox\""},
          {"url", "\"http:\\/\\/console.test:8080\\/x\""},
          {"close", "true"},
          {"database", "\"mysql:\\/\\/db.test\\/kestrom\""},
          {"storage", "null"},
          {"hello", "false"},
          {"host", "\"console.test\""},
          {"secure", "false"},
          {"port", "8080"}}},
        {"no console", {}, {}, {}},
        {"a console URL that does not parse names no host and no port", {"--www-url=http://bad host:8080/"}, {}, {}},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.shows);
        mtas.set(row.mtas);
        auto config = build(row.arguments);
        Cluster::Message message("node-1", *config, *mtas, true, false);
        if (row.members.empty())
        {
            EXPECT_EQ(message["url"].str(), row.arguments.empty() ? "" : row.arguments[0].substr(10));
            EXPECT_EQ(message["host"].type(), fjson_type_null);
            EXPECT_FALSE(message["secure"].boolean());
            EXPECT_FALSE(message.contains("port"));
            continue;
        }
        std::vector<std::string> expected = {"id"};
        for (const auto &[name, json] : row.members)
            expected.emplace_back(name);
        EXPECT_EQ(names(message), expected);
        EXPECT_EQ(message["id"].str(), "node-1");
        for (const auto &[name, json] : row.members)
            EXPECT_EQ(jsonText(message[name]), json) << name;
    }
}

TEST(ClusterMessage, TheTruthAndTextOfReceivedMembers)
{
    struct Row
    {
        const char *json;
        bool truth;
        const char *text;
    };
    const Row rows[] = {
        {"true", true, "true"},   {"false", false, "false"}, {"\"false\"", true, "false"},
        {"\"\"", true, ""},       {"0.7", false, "0.7"},     {"-2.5", true, "-2.5"},
        {"0", false, "0"},        {"{}", false, "{ }"},      {"[1]", false, "[ 1 ]"},
        {"null", false, nullptr},
    };
    for (const auto &row : rows)
    {
        Value value = Norvander::JSON::parse((std::string("[") + row.json + "]").c_str()).get(0);
        EXPECT_EQ(Cluster::truth(value), row.truth) << row.json;
        auto text = Cluster::text(value);
        EXPECT_EQ(text.has_value(), row.text != nullptr) << row.json;
        if (text && row.text)
        {
            EXPECT_EQ(*text, row.text) << row.json;
        }
    }
    EXPECT_FALSE(Cluster::truth(Value()));
}

} // namespace
