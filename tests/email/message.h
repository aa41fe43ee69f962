#pragma once
// Builds outgoing messages for the message tests and records what they hand to their handler.
#include "../config/helpers.h"
#include "email/handler.h"
#include "email/message.h"
#include "foundation/json/value.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace EmailTest
{

class Recorder : public Email::Handler
{
public:
    struct Publication
    {
        std::string where; // "outbox", "success", "failure"
        bool retry = false;
        long delay = 0;
        std::string record; // the record's text at the moment of publication
        std::shared_ptr<Email::Message> message;
    };

    virtual ~Recorder() = default;

    // a message settles on whichever thread lets go of it last (a log writer's, for one)
    void ack(unsigned long tag) override
    {
        std::lock_guard lock(settling);
        acks.push_back(tag);
    }
    void reject(unsigned long tag) override
    {
        std::lock_guard lock(settling);
        rejects.push_back(tag);
    }
    bool outbox() const override { return true; }
    bool gone() const override { return lost; }
    void onJob(Threads::Worker *job) override
    {
        ++jobs;
        work.push_back(job);
    }
    void toOutbox(const std::shared_ptr<Email::Message> &message, bool retry, long delay) override
    {
        publications.push_back({"outbox", retry, delay, message->record.value().str(), message});
    }
    void toDeliveryStatusNotifications(const char *key, const Norvander::JSON::Value &record) override
    {
        ++notifications;
        notices.push_back({key == nullptr ? "(null)" : key, record.str()});
        order.push_back("dsn");
    }
    void toFailures(const std::shared_ptr<Email::Message> &message) override
    {
        publications.push_back({"failure", false, 0, message->record.value().str(), message});
        order.push_back("failure");
    }
    void toSuccess(const std::shared_ptr<Email::Message> &message) override
    {
        publications.push_back({"success", false, 0, message->record.value().str(), message});
        order.push_back("success");
    }

    /// Lets go of the messages, so that their destructors run.
    void release()
    {
        for (auto &publication : publications)
            publication.message.reset();
    }

    std::vector<unsigned long> acks, rejects;
    std::mutex settling;
    std::vector<Publication> publications;
    /// The dsn routing key and the text of each notification record.
    std::vector<std::pair<std::string, std::string>> notices;
    /// "dsn", "success" and "failure" in the order they came.
    std::vector<std::string> order;
    /// The jobs handed over, not run.
    std::vector<Threads::Worker *> work;
    int jobs = 0, notifications = 0;
    /// The channel that gave the messages out is gone (set before they are used).
    bool lost = false;
};

inline std::unique_ptr<Config::File> configuration(const std::vector<std::string> &extra = {})
{
    static ConfigTest::Build build;
    return build(extra);
}

/// 2024-01-02 03:04:05 UTC.
constexpr double now = 1704164645.0;

inline std::shared_ptr<Email::Message> message(Recorder &recorder, const Config::File &config, const char *record,
                                               double consumed = now, unsigned long tag = 7)
{
    return std::make_shared<Email::Message>(&recorder, config.rabbit(), config.email(), consumed,
                                            Norvander::JSON::parse(record), tag, 0);
}

} // namespace EmailTest
