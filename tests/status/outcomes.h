#pragma once
// Where the outcomes of the delivery-state tests' messages go: the queue and the last result of each.
#include "email/handler.h"
#include "email/message.h"
#include "foundation/event/loop.h"
#include "threads/context.h"
#include "threads/reportable.h"
#include "threads/worker.h"

#include <ev.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tests
{

/// An SMTP worker on the test's own thread, without a message store or documents: a job runs at once, its loop
/// turns once (a loader's first step), and what it reported comes back to the main loop's side right after.
class InlineWorker : public Threads::Context
{
public:
    void transfer(Threads::Worker *job) override { job->process(this); }
    void report(Status::Reportable *reportable) override { _reported.push_back(reportable); }
    void assign(const std::shared_ptr<Database::Snapshot> &) override {}
    Norvander::Event::Loop *loop() const override { return &_loop; }
    Storage::Client *storage() const override { return nullptr; }
    Norvander::Responsive::Resources *resources() const override { return nullptr; }
    DKIM::Cache *dkim() const override { return nullptr; }
    const Config::SMTP &smtp() const override { throw std::logic_error("no SMTP section on the inline worker"); }

    void run(Threads::Worker *job)
    {
        transfer(job);
        ev_run(_loop.loop(), EVRUN_NOWAIT);
        for (Status::Reportable *reportable : std::exchange(_reported, {}))
            reportable->report();
    }

private:
    mutable Norvander::Event::ThreadLoop _loop;
    std::vector<Status::Reportable *> _reported;
};

/// Where the messages' outcomes went.
class Outcomes : public Email::Handler
{
public:
    void ack(unsigned long) override {}
    void reject(unsigned long) override {}
    bool outbox() const override { return true; }
    bool gone() const override { return lost; }
    /// A job (a validator, a delivery report) runs on the inline worker, and its report comes back at once.
    void onJob(Threads::Worker *job) override
    {
        if (_worker == nullptr) _worker = std::make_unique<InlineWorker>();
        _worker->run(job);
    }
    void toOutbox(const std::shared_ptr<Email::Message> &message, bool, long) override { keep("outbox", message); }
    void toDeliveryStatusNotifications(const char *, const Norvander::JSON::Value &) override {}
    void toFailures(const std::shared_ptr<Email::Message> &message) override { keep("failure", message); }
    void toSuccess(const std::shared_ptr<Email::Message> &message) override { keep("success", message); }

    /// "failure: Missing destination address (5.1.0)": the queue and the last result's description and status.
    std::vector<std::string> published;
    /// The channel that gave out the messages is gone.
    bool lost = false;

private:
    std::unique_ptr<InlineWorker> _worker;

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
