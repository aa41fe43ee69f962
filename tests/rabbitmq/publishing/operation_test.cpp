// Publish operations on a plain reliable channel of the private broker, read back by a plain consumer:
// the body, the properties and the headers of both forms, and how each kind of loss ends an operation.
#include "../../email/message.h"
#include "../../foundation/filter/child.h"
#include "amqp/array.h"
#include "amqp/flags.h"
#include "amqp/numericfield.h"
#include "amqp/stringfield.h"
#include "config/file.h"
#include "email/message.h"
#include "rabbitmq/publishing/peer.h"

#include <gtest/gtest.h>

#include <ev.h>

namespace
{

using PublishingTest::Asker;
using PublishingTest::Owner;
using PublishingTest::Peer;

/// The plain JSON text that a record is published as.
std::string text(const Norvander::JSON::Value &json)
{
    struct Collect : Norvander::JSON::Processor
    {
        std::string out;
        size_t process(const char *data, size_t size) override
        {
            out.append(data, size);
            return size;
        }
    } collect;
    char buffer[256];
    json.dumpto(collect, buffer, sizeof buffer);
    return collect.out;
}

struct Operation : ::testing::Test
{
    std::unique_ptr<Config::File> config = EmailTest::configuration();
    EmailTest::Recorder recorder;
    Owner owner;
    Asker asker;
    std::string none;

    RabbitMQ::PublishOperation *json(Peer &peer, const Config::File &file, const Norvander::JSON::Value &record,
                                     const std::string &queue, const std::string &replyto = "")
    {
        static std::string stored;
        stored = replyto;
        return new RabbitMQ::PublishOperation(&owner, record, peer.reliable(), file.rabbit(), none, queue.c_str(),
                                              stored, 0, &asker);
    }
    RabbitMQ::PublishOperation *message(Peer &peer, const Config::File &file,
                                        const std::shared_ptr<Email::Message> &message, const std::string &queue,
                                        bool requeue = false, const std::string &exchange = "")
    {
        static std::string stored;
        stored = exchange;
        return new RabbitMQ::PublishOperation(&owner, message, peer.reliable(), file.rabbit(), stored, queue.c_str(),
                                              none, 0, &asker, requeue);
    }
};

TEST_F(Operation, JsonRecordIsItsExactTextWithoutMessageProperties)
{
    Peer peer;
    peer.queue("op-json");
    auto record = Norvander::JSON::parse(R"({"name": "in", "mime": "Subject: x\r\n\r\nbody", "n": [1, 2.5, null]})");
    json(peer, *config, record, "op-json", "answers")->execute();
    ASSERT_TRUE(peer.until([&] { return owner.completed == 1; }));
    ASSERT_TRUE(peer.until([&] { return peer.of("op-json").size() == 1; }));
    auto delivery = peer.of("op-json")[0];
    EXPECT_EQ(delivery.body, text(record));
    EXPECT_EQ(delivery.meta.contentType(), "application/json");
    EXPECT_EQ(delivery.meta.contentEncoding(), "identity");
    EXPECT_EQ(delivery.meta.replyTo(), "answers");
    EXPECT_FALSE(delivery.meta.hasPriority());
    EXPECT_FALSE(delivery.meta.hasTimestamp());
    EXPECT_FALSE(delivery.meta.hasHeaders());
    EXPECT_FALSE(delivery.meta.hasDeliveryMode());
    EXPECT_FALSE(delivery.meta.hasExpiration() || delivery.meta.hasMessageID() || delivery.meta.hasCorrelationID() ||
                 delivery.meta.hasTypeName() || delivery.meta.hasUserID() || delivery.meta.hasAppID());
    EXPECT_EQ(asker.published, std::vector<std::string>{"in"});
    EXPECT_EQ(owner.processed, std::vector<std::string>{"in"});
}

TEST_F(Operation, PersistentAndGzip)
{
    auto file = EmailTest::configuration({"--rabbitmq-persistent=true", "--rabbitmq-encoding=GZIP"});
    Peer peer;
    peer.queue("op-gzip");
    // the second body comes from the thread's compressor after its first stream was finished
    std::vector<Norvander::JSON::Value> records{
        Norvander::JSON::parse(R"({"name": "zipped", "text": "äöü \u0001 and a longer text text text"})"),
        Norvander::JSON::parse(R"({"name": "again", "n": [1, 2, 3]})")};
    for (const auto &record : records)
        json(peer, *file, record, "op-gzip")->execute();
    ASSERT_TRUE(peer.until([&] { return peer.of("op-gzip").size() == 2 && owner.completed == 2; }));
    for (size_t i = 0; i < records.size(); ++i)
    {
        auto delivery = peer.of("op-gzip")[i];
        EXPECT_EQ(delivery.meta.contentEncoding(), "gzip");
        EXPECT_EQ(delivery.meta.deliveryMode(), 2);
        auto inflated =
            Child::run({"/usr/bin/python3", "-c",
                        "import gzip, sys; sys.stdout.buffer.write(gzip.decompress(sys.stdin.buffer.read()))"},
                       delivery.body);
        EXPECT_EQ(inflated.status, 0);
        EXPECT_EQ(inflated.text, text(records[i]));
    }
}

TEST_F(Operation, MessagePropertiesAndHeaders)
{
    auto relayed = EmailTest::configuration({"--smarthost=relay.example"});
    struct Case
    {
        const char *what;
        const Config::File *file;
        const char *members;
        unsigned char consumed;
        int priority;
        std::string domain;            // "" : no header
        std::vector<std::string> tags; // empty: no header
    } cases[] = {
        {"text priority", config.get(), R"("priority": "7")", 0, 7, "example.org", {}},
        {"true", config.get(), R"("priority": true)", 0, 1, "example.org", {}},
        {"fraction", config.get(), R"("priority": 2.9)", 0, 2, "example.org", {}},
        {"low 8 bits", config.get(), R"("priority": 300)", 0, 44, "example.org", {}},
        {"no digits", config.get(), R"("priority": "high")", 0, 0, "example.org", {}},
        {"null", config.get(), R"("priority": null)", 9, 0, "example.org", {}},
        {"consumed priority", config.get(), R"("x": 1)", 9, 9, "example.org", {}},
        {"empty tags", config.get(), R"("tags": [])", 0, 0, "example.org", {}},
        {"tags as texts", config.get(), R"("tags": ["a", 5, null])", 0, 0, "example.org", {"a", "5", "null"}},
        {"smarthost", config.get(), R"("smarthost": {"hostname": "mx.relay.test"})", 0, 0, "mx.relay.test", {}},
        {"empty smarthost", config.get(), R"("smarthost": {"hostname": ""})", 0, 0, "example.org", {}},
        {"configured", relayed.get(), R"("x": 1)", 0, 0, "relay.example", {}},
        {"own before configured", relayed.get(), R"("smarthost": {"hostname": "own.test"})", 0, 0, "own.test", {}},
        {"idn", config.get(), R"("recipient": "b@bücher.example")", 0, 0, "bücher.example", {}},
        {"no recipient", config.get(), R"("recipient": null)", 0, 0, "", {}},
    };
    Peer peer;
    peer.queue("op-message");
    int sent = 0;
    for (const auto &row : cases)
    {
        std::string record =
            std::string(R"({"recipient": "a@example.org", "envelope": "s@example.net", )") + row.members + "}";
        auto made = std::make_shared<Email::Message>(&recorder, row.file->rabbit(), row.file->email(), EmailTest::now,
                                                     Norvander::JSON::parse(record.c_str()), 1, row.consumed);
        made->attempt = EmailTest::now + 30.7;
        message(peer, *row.file, made, "op-message")->execute();
        ++sent;
        ASSERT_TRUE(peer.until(
            [&] { return static_cast<int>(peer.of("op-message").size()) == sent && owner.completed == sent; }))
            << row.what;
        auto delivery = peer.of("op-message").back();
        EXPECT_EQ(delivery.body, text(made->record.value())) << row.what;
        EXPECT_TRUE(delivery.meta.hasPriority()) << row.what;
        EXPECT_EQ(delivery.meta.priority(), row.priority) << row.what;
        EXPECT_EQ(delivery.meta.timestamp(), static_cast<uint64_t>(EmailTest::now) + 30) << row.what;
        EXPECT_FALSE(delivery.meta.hasDeliveryMode()) << row.what;
        const AMQP::Table &headers = delivery.meta.headers();
        if (row.domain.empty())
            EXPECT_EQ(headers.get("domain").typeID(), AMQP::Table().get("domain").typeID()) << row.what;
        else
        {
            EXPECT_EQ(headers.get("domain").typeID(), 'S') << row.what;
            EXPECT_EQ(static_cast<const std::string &>(headers.get("domain")), row.domain) << row.what;
        }
        if (row.tags.empty())
            EXPECT_FALSE(headers.get("tags").isArray()) << row.what;
        else
        {
            const AMQP::Array &tags = headers.get("tags");
            std::vector<std::string> texts;
            for (uint32_t i = 0; i < tags.count(); ++i)
            {
                EXPECT_EQ(tags.get(static_cast<uint8_t>(i)).typeID(), 'S');
                texts.push_back(static_cast<const std::string &>(tags.get(static_cast<uint8_t>(i))));
            }
            EXPECT_EQ(texts, row.tags) << row.what;
        }
    }
    recorder.release();
}

TEST_F(Operation, StoredKeyReplacesTheMimeAndAFailedStoreKeepsIt)
{
    Peer peer;
    peer.queue("op-store");
    auto first = Norvander::JSON::parse(R"({"name": "a", "mime": "M", "body": "B", "key": "old"})");
    auto second = Norvander::JSON::parse(R"({"name": "b", "mime": "M"})");
    json(peer, *config, first, "op-store")->onStored("k-1");
    json(peer, *config, second, "op-store")->onError();
    ASSERT_TRUE(peer.until([&] { return peer.of("op-store").size() == 2 && owner.completed == 2; }));
    EXPECT_EQ(peer.of("op-store")[0].body, R"({"name":"a","key":"k-1"})");
    EXPECT_EQ(first["key"].str(), "k-1");
    EXPECT_EQ(peer.of("op-store")[1].body, R"({"name":"b","mime":"M"})");
}

TEST_F(Operation, NackedRetryIsRequeuedAndNackedResultIsNot)
{
    Peer peer;
    AMQP::Table full;
    full.set("x-max-length", AMQP::ULongLong(0));
    full.set("x-overflow", AMQP::LongString("reject-publish"));
    peer.queue("op-full", full);
    auto retry = EmailTest::message(recorder, *config, R"({"recipient": "a@example.org"})", EmailTest::now, 11);
    auto result = EmailTest::message(recorder, *config, R"({"recipient": "b@example.org"})", EmailTest::now, 12);
    retry->processed = result->processed = true;
    message(peer, *config, retry, "op-full", true)->execute();
    message(peer, *config, result, "op-full", false)->execute();
    retry.reset();
    result.reset();
    ASSERT_TRUE(peer.until([&] { return owner.completed == 2; }));
    EXPECT_EQ(asker.failed, (std::vector<std::string>{"op-full", "op-full"}));
    EXPECT_EQ(recorder.rejects, std::vector<unsigned long>{11});
    EXPECT_EQ(recorder.acks, std::vector<unsigned long>{12});
    EXPECT_EQ(owner.processed, (std::vector<std::string>{"message", "message"}));
    EXPECT_EQ(peer.failure(), "");
}

TEST_F(Operation, ConfirmSettlesTheDeliveryWhileTheMessageIsStillHeldAndALossWaitsForTheRelease)
{
    // the references kept here stand for the attempt log, which writes after the confirmation
    Peer peer;
    peer.queue("op-settle");
    AMQP::Table full;
    full.set("x-max-length", AMQP::ULongLong(0));
    full.set("x-overflow", AMQP::LongString("reject-publish"));
    peer.queue("op-settle-full", full);
    auto retry = EmailTest::message(recorder, *config, R"({"recipient": "a@example.org"})", EmailTest::now, 31);
    auto result = EmailTest::message(recorder, *config, R"({"recipient": "b@example.org"})", EmailTest::now, 32);
    auto lost = EmailTest::message(recorder, *config, R"({"recipient": "c@example.org"})", EmailTest::now, 33);
    auto json = EmailTest::message(recorder, *config, R"({"recipient": "d@example.org"})", EmailTest::now, 34);
    retry->processed = result->processed = lost->processed = json->processed = true;
    message(peer, *config, retry, "op-settle", true)->execute();
    message(peer, *config, result, "op-settle", true)->execute();
    message(peer, *config, lost, "op-settle-full", true)->execute();
    // a publication that takes nothing over (no requeue) leaves the settlement to the release
    message(peer, *config, json, "op-settle", false)->execute();
    ASSERT_TRUE(peer.until([&] { return owner.completed == 4; }));
    EXPECT_EQ(recorder.acks, (std::vector<unsigned long>{31, 32}));
    EXPECT_TRUE(recorder.rejects.empty());
    retry.reset();
    result.reset();
    lost.reset();
    json.reset();
    EXPECT_EQ(recorder.acks, (std::vector<unsigned long>{31, 32, 34}));
    EXPECT_EQ(recorder.rejects, std::vector<unsigned long>{33});
}

TEST_F(Operation, ChannelErrorFailsEveryUnconfirmedInOrderAndLaterOnesAtOnce)
{
    Peer peer(2);
    peer.queue("op-error");
    std::string missing = "no-such-exchange";
    auto first = new RabbitMQ::PublishOperation(&owner, Norvander::JSON::parse(R"({"name": "first"})"), peer.reliable(),
                                                config->rabbit(), missing, "op-error", none, 0, &asker);
    first->execute();
    // the throttle holds the third and fourth back: they fail with the channel too
    for (const char *name : {"second", "third", "fourth"})
        json(peer, *config, Norvander::JSON::parse((std::string(R"({"name": ")") + name + "\"}").c_str()), "op-error")
            ->execute();
    ASSERT_TRUE(peer.until([&] { return owner.completed == 4; }));
    EXPECT_NE(peer.failure().find("NOT_FOUND"), std::string::npos) << peer.failure();
    EXPECT_EQ(asker.failed, (std::vector<std::string>{"first", "second", "third", "fourth"}));
    EXPECT_EQ(owner.processed, (std::vector<std::string>{"first", "second", "third", "fourth"}));

    // the channel is gone: refused at once, reported before execute returns
    json(peer, *config, Norvander::JSON::parse(R"({"name": "late"})"), "op-error")->execute();
    EXPECT_EQ(owner.completed, 5);
    EXPECT_EQ(asker.failed.back(), "late");
    EXPECT_TRUE(asker.published.empty());
}

TEST_F(Operation, OperationThatNeverRunsReportsLost)
{
    Peer peer;
    auto retry = EmailTest::message(recorder, *config, R"({"recipient": "a@example.org"})", EmailTest::now, 21);
    retry->processed = true;
    message(peer, *config, retry, "never", true)->fail();
    retry.reset();
    EXPECT_EQ(asker.failed, std::vector<std::string>{"never"});
    EXPECT_EQ(owner.completed, 1);
    EXPECT_EQ(recorder.rejects, std::vector<unsigned long>{21});
}

} // namespace
