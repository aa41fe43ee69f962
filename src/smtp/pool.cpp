#include "smtp/pool.h"

#include "config/file.h"
#include "global/log.h"
#include "pliantdoc/thread.h"
#include "plugin/exports.h"
#include "plugin/list.h"
#include "rabbitmq/connection.h"
#include "smtp/context.h"

#include <algorithm>

namespace Smtp
{

Pool::Pool(Norvander::Event::MainLoop *loop, Smtp::Connections *connections, Log::Files *files,
           Storage::Connection *storage, RabbitMQ::Connection *broker, const Config::File &config,
           const std::shared_ptr<Database::Snapshot> &snapshot, const Status::MtaData &mtas, Pliantdoc::Parent *parent,
           Web::Pool *spies)
    : Master(loop, mtas, config.smtp(), connections, broker),
      _server(std::make_unique<Smtp::Server>(loop, mtas, config.smtp(), config.identifier())), _files(files),
      _parent(parent)
{
    Master::server(_server.get());
    Master::spies(spies);
    // the sessions publish every received record through the broker's own publishers; without them every message
    // would be answered as one that failed to be stored
    if (broker != nullptr) _server->publishers(broker->publishers());
    if (files != nullptr)
        _documents = std::make_unique<Pliantdoc::Thread>(loop, *files, config.download(), config.downloadLog(),
                                                         static_cast<Pliantdoc::Parent *>(this));
    // a plugin that cannot be loaded stops the start, before any worker runs
    _plugins = std::make_unique<Plugin::List>(config.plugins());
    // the functions plugins call stay in any program that has a pool
    (void)Plugin::exported();
    const size_t count = static_cast<size_t>(std::max(1L, config.smtp().threads()));
    _contexts.reserve(count);
    for (size_t index = 0; index < count; ++index)
        _contexts.push_back(
            std::make_unique<Smtp::Context>(this, loop, snapshot, storage, _documents.get(), _plugins.get()));
}

Pool::~Pool()
{
    // All are asked first, so they wind down together and none is freed while
    // another may still hand it work (a pause from the connection counter).
    for (auto &context : _contexts)
        context->halt();
    for (auto &context : _contexts)
        context->join();
    for (auto &context : _contexts)
        context.reset();
    _contexts.clear();
    // the workers' context hooks have run: the plugins may clean up
    _plugins.reset();
    _documents.reset();
}

void Pool::onError(Pliantdoc::Cache *cache, const char *message)
{
    if (_parent != nullptr) return _parent->onError(cache, message);
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::critical) << "Download cache error: " << message;
}

Smtp::Context *Pool::get()
{
    return _contexts[_counter.fetch_add(1, std::memory_order_relaxed) % _contexts.size()].get();
}

void Pool::assign(const std::shared_ptr<Database::Snapshot> &snapshot)
{
    for (auto &context : _contexts)
        context->assign(snapshot);
}

void Pool::join()
{
    for (auto &context : _contexts)
        context->halt();
    for (auto &context : _contexts)
        context->join();
    // each round settles one hand-over in each direction; a closed pipe needs two
    for (int round = 0; round < 16; ++round)
    {
        bool more = drain();
        for (auto &context : _contexts)
            more = context->finish() || more;
        if (!more) return;
    }
}

void Pool::stop()
{
    for (auto &context : _contexts)
        context->stop();
}

void Pool::pause()
{
    for (auto &context : _contexts)
        context->pause();
}

void Pool::resume()
{
    for (auto &context : _contexts)
        context->resume();
}

void Pool::onModified(const std::string &path)
{
    (void)path;
    for (auto &context : _contexts)
        context->transfer(this);
}

void Pool::process(Threads::Context *context)
{
    // Only ever handed to its own workers.
    static_cast<Smtp::Context *>(context)->refresh();
}

} // namespace Smtp
