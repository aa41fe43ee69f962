#include "rabbitmq/connection.h"

#include "config/file.h"
#include "config/rabbit.h"
#include "email/message.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "log/attempts.h"
#include "log/received.h"
#include "rabbitmq/consumer.h"
#include "rabbitmq/publishers.h"
#include "threads/context.h"
#include "threads/pool.h"

#include <algorithm>
#include <cstdint>

namespace RabbitMQ
{

Connection::Connection(Bare, Norvander::Event::Loop *loop, ExtendedHandler *handler, Threads::Pool *pool,
                       const Config::File &config)
    : _handler(handler), _rabbit(&config.rabbit()), _relay(loop), _wakeup(nullptr, this), _pool(pool),
      _window(config.rabbit().qos())
{
    std::lock_guard lock(_mutex);
    _wakeup.start(loop->loop());
}

Connection::Connection(Norvander::Event::Loop *loop, ExtendedHandler *handler, Log::Files &files, Threads::Pool *pool,
                       Storage::Connection *storage, const Config::File &config,
                       const std::shared_ptr<const Rewrites::Settings> &rewrites)
    : Connection(Bare{}, loop, handler, pool, config)
{
    _attempts = std::make_unique<Log::Attempts>(files, config.rabbit().log());
    _received = std::make_unique<Log::Received>(files, config.receivedLog());
    _owned = std::make_unique<Publishers>(this, _relay, storage, _attempts.get(), _received.get(), config, rewrites);
    _publishers = _owned.get();
    const long count = std::max(config.rabbit().consumers(), 1L);
    for (long i = 0; i < count; ++i)
    {
        _consumers.emplace_back(this, handler, *_publishers, _relay, config.rabbit(), config.email(), rewrites);
        started();
    }
}

Connection::~Connection()
{
    if (_state != stopped)
    {
        _state = stopped;
        for (auto &consumer : _consumers)
            consumer.change(Consumer::close);
    }
    for (auto &consumer : _consumers)
        consumer.join();
    std::vector<Consumed> waiting;
    {
        std::lock_guard lock(_mutex);
        waiting.swap(_list);
        _wakeup.stop();
    }
    // released unfinished: each rejects its delivery with requeue through its own handler
    waiting.clear();
    // The publishers stop before the log writers go, and these before the publishers' temporary queues and the
    // consumers: a queued attempt holds its message until it is written, and a message settles through the queue
    // or consumer it came from.
    if (_owned) _owned->stop();
    _received.reset();
    _attempts.reset();
    _publishers = nullptr;
    _owned.reset();
    _consumers.clear();
    _relay.stop();
}

void Connection::resume()
{
    if (_state != paused) return;
    _state = consuming;
    for (auto &consumer : _consumers)
        consumer.change(Consumer::consume);
}

void Connection::pause()
{
    if (_state != consuming) return;
    _state = paused;
    for (auto &consumer : _consumers)
        consumer.change(Consumer::pause);
}

void Connection::stop()
{
    if (_state == stopped) return;
    _state = stopped;
    for (auto &consumer : _consumers)
        consumer.change(Consumer::close);
    // A consumer closes once what it handed out is settled, which includes what waits in a parking queue for its
    // declaration: those go back now, and no parking queue waits for its turn of the pace any more.
    if (_publishers != nullptr) _publishers->end();
}

void Connection::reserve(int count)
{
    _reserved.fetch_add(count);
    std::lock_guard lock(_mutex);
    wake();
}

void Connection::emit(Threads::Worker *worker)
{
    _pool->get()->transfer(worker);
}

void Connection::emit(RabbitMQ::Handler *handler, std::shared_ptr<Email::Message> &&message)
{
    std::lock_guard lock(_mutex);
    _list.emplace_back(handler, std::move(message));
    wake();
}

void Connection::report(const char *message)
{
    std::lock_guard lock(_mutex);
    _error = message;
    wake();
}

void Connection::finish()
{
    std::lock_guard lock(_mutex);
    if (_running.fetch_sub(1) == 1) wake();
}

void Connection::remove(RabbitMQ::Handler *handler)
{
    std::vector<Consumed> taken;
    {
        std::lock_guard lock(_mutex);
        auto keep = std::stable_partition(_list.begin(), _list.end(),
                                          [handler](const Consumed &record) { return record.handler != handler; });
        taken.assign(std::make_move_iterator(keep), std::make_move_iterator(_list.end()));
        _list.erase(keep, _list.end());
    }
    // outside the lock: a reschedule publishes through the message's own handler
    for (auto &record : taken)
        record.message->reschedule();
}

void Connection::prefetch()
{
    // in 64 bits: consumers times qos outgrows 32 bits long before either does
    const int64_t consumers = std::max<int64_t>(_rabbit->consumers(), 1);
    const int64_t minimum = _rabbit->minqos();
    const int64_t wanted = (consumers * _rabbit->qos() - _reserved.load()) / consumers;
    if (wanted == _window) return;
    if (_window != minimum && wanted < minimum)
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "[Memory] Possibly exceeding message limit, try reducing the capacity's maxqueue or raising "
               "rabbitmq-qos.";
    _window = static_cast<long>(std::max(wanted, minimum));
    for (auto &consumer : _consumers)
        consumer.qos(static_cast<unsigned long>(_window));
}

void Connection::onSynchronize()
{
    prefetch();
    std::vector<Consumed> records;
    long running;
    {
        std::unique_lock lock(_mutex);
        if (!_error.empty())
        {
            // the records wait on and the text stays: every later wake-up reports it again
            const std::string error = _error;
            lock.unlock();
            _handler->onError(this, error.c_str());
            return;
        }
        records.swap(_list);
        running = _running.load();
    }
    for (auto &record : records)
        pass(record);
    records.clear();
    if (running != 0) return;
    {
        std::lock_guard lock(_mutex);
        _wakeup.stop();
    }
    _handler->onClosed(this);
}

void Connection::pass(Consumed &record)
{
    // not consuming: released unfinished, the broker delivers it again later
    if (_state != consuming) return record.message.reset();
    Email::Message &message = *record.message;
    if (message.recipient.valid() && message.attempt - message.consumed >= 1.0) return message.reschedule();
    record.handler->onReceived(this, record.message);
}

} // namespace RabbitMQ
