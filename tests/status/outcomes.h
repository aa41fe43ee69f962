#pragma once
// Where the outcomes of the delivery-state tests' messages go: the queue and the last result of each.
#include "email/handler.h"
#include "email/message.h"
#include "threads/reportable.h"
#include "threads/worker.h"

#include <memory>
#include <string>
#include <vector>

namespace Tests
{

/// Where the messages' outcomes went.
class Outcomes : public Email::Handler
{
public:
    void ack(unsigned long) override {}
    void reject(unsigned long) override {}
    int type() const override { return 0; }
    /// No worker runs here: a job (a validator) goes back to the main loop at once.
    void onJob(Threads::Worker *job) override
    {
        if (auto *reportable = dynamic_cast<Status::Reportable *>(job)) reportable->report();
    }
    void toOutbox(const std::shared_ptr<Email::Message> &message, bool, long) override { keep("outbox", message); }
    void toDeliveryStatusNotifications(const char *, const Norvander::JSON::Value &) override {}
    void toFailures(const std::shared_ptr<Email::Message> &message) override { keep("failure", message); }
    void toSuccess(const std::shared_ptr<Email::Message> &message) override { keep("success", message); }

    /// "failure: Missing destination address (5.1.0)": the queue and the last result's description and status.
    std::vector<std::string> published;

private:
    void keep(const char *where, const std::shared_ptr<Email::Message> &message)
    {
        Norvander::JSON::Value results = message->record.value()["results"];
        std::string text = where;
        if (results.type() == fjson_type_array && results.size() > 0)
        {
            Norvander::JSON::Value last = results.get(static_cast<int>(results.size() - 1));
            text += std::string(": ") + (last["description"].c_str() ? last["description"].c_str() : "null") + " (" +
                    (last["status"].c_str() ? last["status"].c_str() : "") + ")";
            if (last["code"].type() != fjson_type_null) text += std::string(" ") + last["code"].c_str();
        }
        published.push_back(text);
    }
};

} // namespace Tests
