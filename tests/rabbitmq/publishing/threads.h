#pragma once
// Recording doubles for the publisher threads: the hub that hears their failures, the message handler and the
// callers, all safe to call from any thread, with bounded waits for the test's thread.
#include "email/handler.h"
#include "rabbitmq/parent.h"
#include "rabbitmq/publishoperation.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace PublishingTest
{

/// What all doubles share: one lock and one condition for the test's waits.
class Recording
{
public:
    /// Waits until the condition holds (checked under the lock), at most `seconds`.
    bool wait(const std::function<bool()> &condition, double seconds = 20.0)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), condition);
    }
    template <typename Function> void record(Function &&function)
    {
        {
            std::lock_guard lock(mutex);
            function();
        }
        changed.notify_all();
    }
    template <typename T> T read(const T &value)
    {
        std::lock_guard lock(mutex);
        return value;
    }

    std::mutex mutex;
    std::condition_variable changed;
};

class Hub : public RabbitMQ::Parent, public Recording
{
public:
    void reserve(int) override {}
    void emit(Threads::Worker *) override {}
    void emit(RabbitMQ::Handler *, std::shared_ptr<Email::Message> &&) override {}
    void report(const char *message) override
    {
        record([&] { reports.push_back(message); });
    }
    void finish() override {}

    std::vector<std::string> reports;
};

class Settled : public Email::Handler, public Recording
{
public:
    void ack(unsigned long tag) override
    {
        record([&] { acks.push_back(tag); });
    }
    void reject(unsigned long tag) override
    {
        record([&] { rejects.push_back(tag); });
    }
    bool outbox() const override { return true; }
    void onJob(Threads::Worker *) override {}
    void toOutbox(const std::shared_ptr<Email::Message> &, bool, long) override {}
    void toDeliveryStatusNotifications(const char *, const Norvander::JSON::Value &) override {}
    void toFailures(const std::shared_ptr<Email::Message> &) override {}
    void toSuccess(const std::shared_ptr<Email::Message> &) override {}

    std::vector<unsigned long> acks, rejects;
};

/// The caller of publications: the routing keys (or record names) of what was published and what failed.
class Callers : public RabbitMQ::Caller, public Recording
{
public:
    void onPublished(RabbitMQ::PublishOperation *operation) override
    {
        auto text = name(operation);
        record([&] { published.push_back(text); });
    }
    void onFailed(RabbitMQ::PublishOperation *operation) override
    {
        auto text = name(operation);
        record([&] { failed.push_back(text); });
    }
    size_t settled()
    {
        std::lock_guard lock(mutex);
        return published.size() + failed.size();
    }

    std::vector<std::string> published, failed;

private:
    static std::string name(RabbitMQ::PublishOperation *operation)
    {
        auto name = operation->json()["name"];
        return name.type() == fjson_type_string ? name.str() : operation->routingkey();
    }
};

/// A temporary queue's part: counts what it parked.
class Parker : public RabbitMQ::LastOperation::Parent, public Recording
{
public:
    void onCompleted(RabbitMQ::Operation *) override
    {
        record([&] { ++completed; });
    }
    void onProcessed(const std::shared_ptr<const Email::Message> &) override {}
    void onProcessed(const Norvander::JSON::Value &) override {}

    int completed = 0;
};

} // namespace PublishingTest
