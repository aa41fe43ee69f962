#include "rabbitmq/publishers.h"

#include "config/file.h"

namespace RabbitMQ
{

Publishers::Publishers(Parent *hub, Watchers &relay, Storage::Connection *store, Log::Attempts *attempts,
                       Log::Received *received, const Config::File &config,
                       const std::shared_ptr<const Rewrites::Settings> &rewrites)
    : _count(static_cast<size_t>(std::max(1L, config.rabbit().publishers()))),
      _outboxes(config.rabbit(), config.delayed()), _statistics(&_outboxes, relay)
{
    _statistics.start();
    for (size_t i = 0; i < _count; ++i)
        _publishers.push_back(std::make_unique<Publisher>(hub, _outboxes, &_statistics, relay, store, attempts,
                                                          received, config.rabbit(), config.temporary(), config.email(),
                                                          rewrites));
}

Publishers::~Publishers()
{
    stop();
    // the publishers first: their last retries still count
    _publishers.clear();
}

void Publishers::stop()
{
    // asked all first: their graces run side by side
    for (auto &publisher : _publishers)
        publisher->ask();
    for (auto &publisher : _publishers)
        publisher->stop();
    // A message parked into one publisher's queue may have come from another's.
    for (auto &publisher : _publishers)
        publisher->abandon();
}

void Publishers::end()
{
    for (auto &publisher : _publishers)
        publisher->end();
}

Publisher &Publishers::next()
{
    uint64_t turn = ++_turn;
    return *_publishers.at(turn % _count);
}

void Publishers::assign(const std::shared_ptr<const Rewrites::Settings> &rewrites)
{
    for (auto &publisher : _publishers)
        publisher->assign(rewrites);
}

} // namespace RabbitMQ
