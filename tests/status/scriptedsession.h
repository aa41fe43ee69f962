#pragma once
// An SMTP worker and a scripted outgoing session for the tests of the pipes: the worker context hands jobs, the
// session's callbacks and the reports over under a mutex, pumped on the test's thread or run on a thread of its own;
// the session reports what its script says, always later on the worker's loop.
#include "foundation/event/watcher.h"
#include "foundation/json/value.h"
#include "smtp/answer.h"
#include "smtp/credentials.h"
#include "smtp/features.h"
#include "status/base/deliverable.h"
#include "status/clock.h"
#include "status/pipes/smtpsender.h"
#include "status/pipes/smtpsession.h"
#include "threads/context.h"
#include "threads/reportable.h"

#include <ev.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tests
{

/**
 * An SMTP worker for the pipes: work for the worker (jobs and the session's scripted callbacks) and reports for the
 * main loop each go through a queue under a mutex. Manual, the test's thread pumps both; threaded, a thread of its
 * own runs the worker's loop and the test's thread takes the reports as they come.
 */
class Worker final : public Threads::Context, private Norvander::Event::SyncHandler
{
public:
    /// The worker loop's clock stands at `time`.
    Worker(const Config::SMTP &smtp, double time, bool threaded) : _smtp(smtp), _clock(time), _wake(&_clock, this)
    {
        if (threaded) _thread = std::thread([this] { ev_run(_clock.loop(), 0); });
    }
    ~Worker()
    {
        if (!_thread.joinable()) return;
        post([this] { _wake.stop(); });
        _thread.join();
    }

    void transfer(Threads::Worker *worker) override
    {
        ++transfers;
        post([this, worker] { worker->process(this); });
    }
    void report(Status::Reportable *reportable) override
    {
        {
            std::lock_guard lock(_mutex);
            ++reports;
            _reports.push_back(reportable);
        }
        _arrived.notify_one();
    }
    void assign(const std::shared_ptr<Database::Snapshot> &) override {}
    Norvander::Event::Loop *loop() const override { return &_clock; }
    Storage::Client *storage() const override { return nullptr; }
    Norvander::Responsive::Resources *resources() const override { return nullptr; }
    DKIM::Cache *dkim() const override { return nullptr; }
    const Config::SMTP &smtp() const override { return _smtp; }

    /// Runs on the worker.
    void post(std::function<void()> work)
    {
        {
            std::lock_guard lock(_mutex);
            _work.push_back(std::move(work));
        }
        if (_thread.joinable()) _wake.synchronize();
    }

    /// Manual: worker work and main-loop reports (and the main loop's idle turns) until nothing is left.
    void pump(Tests::Clock &main)
    {
        for (;;)
        {
            main.spin();
            auto work = take(_work);
            auto reports = take(_reports);
            if (work.empty() && reports.empty()) return;
            for (auto &item : work)
                item();
            for (auto *reportable : reports)
                reportable->report();
        }
    }

    /// Threaded: handles reports on the test's thread until `done` holds; false after ten seconds without it.
    bool until(Tests::Clock &main, const std::function<bool()> &done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            std::deque<Status::Reportable *> reports;
            {
                std::unique_lock lock(_mutex);
                if (!_arrived.wait_until(lock, deadline, [this] { return !_reports.empty(); })) return false;
                reports.swap(_reports);
            }
            for (auto *reportable : reports)
                reportable->report();
            main.spin();
        }
        return true;
    }

    size_t transfers = 0;
    size_t reports = 0;

private:
    void onSynchronize() override
    {
        for (auto &item : take(_work))
            item();
    }

    template <typename T> std::deque<T> take(std::deque<T> &queue)
    {
        std::lock_guard lock(_mutex);
        std::deque<T> taken;
        taken.swap(queue);
        return taken;
    }

    const Config::SMTP &_smtp;
    mutable Tests::Clock _clock;
    Norvander::Event::SyncWatcher _wake;
    std::mutex _mutex;
    std::condition_variable _arrived;
    std::deque<std::function<void()>> _work;
    std::deque<Status::Reportable *> _reports;
    std::thread _thread;
};

/// What the scripted sessions do and what they were asked; the calls are read only once the worker reported.
struct Script
{
    /// What a session does with a message; by default the server accepts it and the session goes on.
    std::function<void(Smtp::Sender *, Worker *)> send;
    bool connects = true;
    bool starttls = false;
    bool dsn = true;
    uint64_t bytes = 0;
    std::mutex mutex;
    std::vector<std::string> calls;

    void record(std::string call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> taken()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

inline Smtp::Features features(const Script &script)
{
    static const Smtp::Credentials none(nullptr, nullptr);
    Smtp::Features result(none);
    std::string lines[] = {"250-mx.one.test", script.starttls ? "250-STARTTLS" : "250-SIZE 1000", "250 DSN"};
    for (size_t i = 0; i < 3; ++i)
        if (i < 2 || script.dsn) result.parse(Smtp::Answer(lines[i].data(), lines[i].size()));
    return result;
}

/// A reply of one line, as the client hands it over.
struct Reply
{
    explicit Reply(std::string text) : line(std::move(text)), answer(line.data(), line.size())
    {
        multiline.add(&answer);
    }
    std::string line;
    Smtp::Answer answer;
    Smtp::Multiline multiline;
};

/// A session that reports what its script says, always later on its worker's loop and never after it is deleted.
class Session : public Smtp::Session
{
public:
    Session(Worker *worker, Smtp::Sender *sender, Script *script)
        : _worker(worker), _sender(sender), _script(script), _alive(std::make_shared<bool>(true))
    {
        script->record("create");
        if (script->connects) later([this] { _sender->onConnected(nullptr, features(*_script)); });
    }
    ~Session() override { *_alive = false; }

    bool send(const Email::Deliverable &) override
    {
        _script->record("send");
        ++_messages;
        later(
            [this]
            {
                _bytes += 100;
                if (_script->send) return _script->send(_sender, _worker);
                Reply reply("250 2.0.0 Ok: queued as 4F2A");
                _sender->onConfirmedDelivery(nullptr, reply.multiline);
                _sender->onReusable(nullptr);
            });
        return true;
    }
    void reset() override
    {
        _script->record("reset");
        later([this] { _sender->onReset(nullptr); });
    }
    void close() override
    {
        _script->record("close");
        later([this] { _sender->onClosed(nullptr); });
    }
    void idle() override { _script->record("idle"); }
    void idle(double seconds) override { _script->record("idle(" + std::to_string(static_cast<int>(seconds)) + ")"); }
    uint64_t messages() const override { return _messages; }
    uint64_t bytes() const override { return _bytes + _script->bytes; }
    uint64_t dataBytes() const override { return 0; }
    const Norvander::JSON::Value &authentication() const override { return _none; }
    const std::string &greeting() const override { return _greeting; }
    bool secure() const override { return false; }

private:
    void later(std::function<void()> work)
    {
        _worker->post(
            [alive = _alive, work = std::move(work)]
            {
                if (*alive) work();
            });
    }

    Worker *_worker;
    Smtp::Sender *_sender;
    Script *_script;
    std::shared_ptr<bool> _alive;
    uint64_t _messages = 0;
    uint64_t _bytes = 0;
    Norvander::JSON::Value _none;
    std::string _greeting = "mx.one.test";
};

class Factory : public Smtp::Session::Factory
{
public:
    std::unique_ptr<Smtp::Session> create(Threads::Context *context, const Config::SMTP &,
                                          Smtp::Sender *sender) const override
    {
        return std::make_unique<Session>(static_cast<Worker *>(context), sender, script);
    }
    Script *script = nullptr;
};

inline Factory &factory()
{
    static Factory made;
    return made;
}

} // namespace Tests
