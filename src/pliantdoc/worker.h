#pragma once
/*
 * The document thread "responsive" (namespace `Pliantdoc`): `Thread` with its loop, download log, resolver, HTTP
 * client (configured lists plus the internal ranges, proxy, User-Agent), optional `Cache` in the key-value store
 * (connection on the main loop, `Parent::onError` there; lifetimes capped by `download-ttl`) and `Context` (one
 * download per URL text at a time, one download log record per download, image sizes by URL text kept while used
 * within the tick); `Worker`, the `Resources` of one SMTP worker, whose tasks (`DownloadTask`, `DimensionTask`) go
 * to the thread and whose results come back through its `Box`, dropped unrun once the worker is gone.
 *
 * It links: responsive, nosql, log, config, browse, dns, html, foundation_event, foundation_toolbox.
 */
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "responsive/resources.h"

#include <memory>

namespace Pliantdoc
{

class Box;
class Thread;

/**
 * The resources of one SMTP worker: each request becomes a task for the
 * document thread, and its callback runs on this worker's loop when the answer
 * comes back. Made, used and destroyed on the worker's thread, before the
 * Thread is destroyed; answers still on their way are dropped. The wake-up
 * does not keep the worker's loop alive. Callbacks must not throw.
 */
class Worker : public Norvander::Responsive::Resources, private Norvander::Event::SyncHandler
{
public:
    Worker(Thread *thread, Norvander::Event::Loop *loop);
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;
    ~Worker() override;

    void get(const char *url, const Norvander::Responsive::ResourceCallback &callback) override;
    /// An http or https image is measured (and its size kept) on the document thread; any other on this one.
    void dimension(const char *src, const Norvander::Responsive::DimensionCallback &callback) override;

private:
    void onSynchronize() override;

    Thread *_thread;
    Norvander::Event::Loop *_loop;
    Norvander::Event::SyncWatcher _wakeup;
    std::shared_ptr<Box> _box;
};

} // namespace Pliantdoc
