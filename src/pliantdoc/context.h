#pragma once
#include "foundation/event/watcher.h"
#include "responsive/downloader.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Log
{
class Downloads;
}

namespace Pliantdoc
{

/// The callers waiting for one download, in the order they asked.
class Callbacks
{
public:
    virtual ~Callbacks() = default;
    std::vector<Norvander::Responsive::ResourceCallback> callbacks;
};

/// A measured image size and when it was last asked for (the loop's clock, whole seconds).
class Dimension : public Norvander::Responsive::Dimension
{
public:
    Dimension(uint64_t width, uint64_t height, int64_t used)
        : Norvander::Responsive::Dimension(width, height), used(used)
    {
    }
    int64_t used;
};

/**
 * The resources of the document thread: one download per URL at a time however
 * many callers ask, one download log record per download started, and the sizes
 * of measured images kept while they are used. Lives and answers on the document
 * thread only. Pending downloads and sizes are keyed by the URL text itself.
 */
class Context : public Norvander::Responsive::Downloader, private Norvander::Event::TimerHandler
{
public:
    /// `tick`: seconds between expiry passes; a size not asked for during one pass is dropped by the next.
    Context(Norvander::Browse::Context *client, Norvander::Event::Loop *loop, Log::Downloads *log, double tick = 600);
    ~Context() override;

    void get(const char *url, const Norvander::Responsive::ResourceCallback &callback) override;
    void dimension(const char *src, const Norvander::Responsive::DimensionCallback &callback) override;
    /// The size of an image by its canonical URL text.
    void size(const std::string &url, const Norvander::Responsive::DimensionCallback &callback);

    size_t pending() const { return _pending.size(); }
    size_t cached() const { return _sizes.size(); }

private:
    void onExpired() override;
    int64_t now() const;

    Norvander::Event::Loop *_loop;
    std::unordered_map<std::string, std::shared_ptr<Callbacks>> _pending;
    std::unordered_map<std::string, Dimension> _sizes;
    Log::Downloads *_log;
    double _tick;
    Norvander::Event::TimerWatcher _timer;
};

} // namespace Pliantdoc
